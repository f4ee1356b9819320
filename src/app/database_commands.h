#pragma once

#include "data/programs.h"

#include <QString>
#include <functional>

class QWidget;
class TKWMain;
class TKWQuery;

// Where backups go: the folder in the setting `valueName` (KWFastData),
// offered or chosen as the operator decides; with a trailing "/", or empty.
QString AskBackupFolder(const QString& valueName, bool ask, QWidget* owner = nullptr);
// The folder part of `folder` when it exists (with "/"), else empty after
// saying so; `mayChooseAgain` offers the folder chooser instead.
QString CheckBackupFolder(const QString& valueName, const QString& folder, bool mayChooseAgain,
                          QWidget* owner = nullptr);

// The main window's commands over the whole database: backup and restore.
// `closeRecords` closes every record set of the window, `reload` reads the
// list again.
class DatabaseCommands
{
public:
    DatabaseCommands(QWidget* owner, TKWMain* frame, std::function<void()> closeRecords,
                     std::function<void()> reload);
    // "数据备份" and the tool bar's "备份".
    void Backup();
    // At start, unless the setting "不自动数据备份" says so: "是否备份数据".
    void BackupAtStart();
    // "数据恢复".
    void Restore();
    // "数据修复": administrators only, the repair window.
    void Repair();
    // "批删除F8": every listed record with its attachments' rows and files.
    void DeleteListed(TKWQuery& records, QWidget* list);

private:
    // Checks shared by both commands; false when refused (said why).
    bool mayRun(ProgramId id);
    // Archive of the database folder, packing, the documents; the messages.
    void backupInto(const QString& folder, bool stopAfterPackFailure);

    QWidget* m_owner;
    TKWMain* m_frame;
    std::function<void()> m_closeRecords;
    std::function<void()> m_reload;
};
