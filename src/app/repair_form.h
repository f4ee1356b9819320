#pragma once

#include <QDialog>
#include <functional>

class QLabel;
class QProgressBar;

// "数据修复管理窗口": copies the database folder aside, then rebuilds every
// table and lists those that could not be rebuilt whole.
class TDataRebuildForm : public QDialog
{
    Q_OBJECT
public:
    // `closeRecords` closes every record set of the main window.
    TDataRebuildForm(std::function<void()> closeRecords, QWidget* parent = nullptr);

    // "修复": the copy first; only when it was made, the rebuild.
    void Repair();

private:
    bool backUpFirst();
    void rebuild();
    void showProgress(bool shown);

    std::function<void()> m_closeRecords;
    QLabel* m_warning;
    QLabel* m_progressCaption;
    QProgressBar* m_progress;
};
