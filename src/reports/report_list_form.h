#pragma once

#include "reports/report_store.h"

#include <QDialog>
#include <optional>

class QLineEdit;

// "报表模板标题录入编辑选择窗口": the title a report is kept under (at most
// 50 characters).
class TReportTitleForm : public QDialog
{
    Q_OBJECT
public:
    TReportTitleForm(const QString& current, QWidget* parent = nullptr);
    QString title() const;

private:
    QLineEdit* m_title;
};

// The title entered, or empty when the window was closed without one.
QString AskReportTitle(const QString& current, QWidget* parent);

// "报表模板资料录入编辑窗口": the window's catalogued reports of one kind;
// titles can be changed and reports deleted (with their files) here. The
// entry chosen with "确定[F3]", or nothing.
std::optional<ReportEntry> ChooseCatalogued(const QString& windowKey, const QString& type,
                                            QWidget* parent);
