#include "app/database_commands.h"

#include "app/repair_form.h"
#include "controls/small_dialogs.h"
#include "data/connection.h"
#include "data/errors.h"
#include "data/helpers.h"
#include "data/programs.h"
#include "data/record_set.h"
#include "frame/main_frame.h"
#include "maintenance/backup_archive.h"
#include "maintenance/database_backup.h"
#include "maintenance/pack_tables.h"
#include "model/database_session.h"
#include "model/settings.h"
#include "platform/clock.h"
#include "platform/config.h"
#include "platform/prompts.h"
#include "records/record_deletion.h"
#include "session/app_globals.h"

#include <QDir>
#include <QFileInfo>

namespace {

QString withSlash(QString folder)
{
    while (folder.size() > 1 && folder.endsWith(QLatin1Char('/')))
        folder.chop(1);
    return folder == QLatin1String("/") ? folder : folder + QLatin1Char('/');
}

QString chooseFolder(QWidget* owner, const QString& start)
{
    TOpenDirDialog dialog;
    dialog.Type = TOpenDirDialog::DialogType::Save;
    dialog.Directory = start;
    return dialog.Execute(owner) ? dialog.Directory : QString();
}

// The archive keeps its progress in the wait window, whose "停止" stops it.
void follow(TKWBackupFile& archive, TKWWaitWindow& wait)
{
    archive.OnProgress = [&wait](const QString&, int percent, bool& go) {
        wait.SetPosition(percent);
        if (wait.Cancelled())
            go = false;
    };
}

// A folder inside the database folder would be replaced by a restore, with
// the backups in it.
bool refuseInsideDatabase(const QString& folder)
{
    if (!IsInsideFolder(folder, AppGlobals.DBPath))
        return false;
    ShowMsg(QStringLiteral("备份文件不能保存在数据库文件夹中:") + folder +
            QStringLiteral("\n\r请选择其它的保存数据备份文件的路径"));
    return true;
}

// The company's name as part of a file name: no folder separators.
QString fileNamePart(QString name)
{
    for (QChar& c : name)
        if (c == QLatin1Char('/') || c == QLatin1Char('\\') || c == QChar(0))
            c = QLatin1Char('_');
    return name;
}

// The engine keeps a server's tables; its own tools back them up.
bool refuseOnServer()
{
    if (!UsesServer())
        return false;
    ShowMsg(QStringLiteral(
        "数据库在 PostgreSQL 服务器上，请用服务器的备份工具（如 pg_dump）备份和恢复；"
        "快递单图片在共享文件夹中，请一并备份"));
    return true;
}

} // namespace

QString AskBackupFolder(const QString& valueName, bool ask, QWidget* owner)
{
    QString stored;
    if (!config::ReadValue(valueName, stored)) {
        ShowMsg(QStringLiteral("数据备份保存位置读取错误"));
        return {};
    }
    if (!stored.isEmpty() && (!ask || AskYesNo(QStringLiteral("是否备份文件保存到:\r") + stored)))
        return withSlash(stored);
    if (!ask)
        ShowMsg(QStringLiteral("必须选择数据备份保存位置"));
    const QString chosen = chooseFolder(owner, stored);
    if (chosen.isEmpty())
        return {};
    config::WriteValue(valueName, chosen);
    return chosen;
}

QString CheckBackupFolder(const QString& valueName, const QString& folder, bool mayChooseAgain,
                          QWidget* owner)
{
    QString cut = folder;
    while (cut.size() > 1 && cut.endsWith(QLatin1Char('/')))
        cut.chop(1);
    if (QFileInfo(cut).isDir())
        return withSlash(cut);
    const QString where =
        QStringLiteral("指定保存数据备份文件的路径是:") + cut + QStringLiteral("\n\r");
    if (!mayChooseAgain) {
        ShowMsg(where + QStringLiteral("此路径不存在,不能保存数据备份文件"));
        return {};
    }
    QString chosen;
    if (AskYesNo(where + QStringLiteral("此路径不存在,是否选择新的保存数据备份文件的路径")))
        chosen = chooseFolder(owner, QString());
    if (chosen.isEmpty()) {
        ShowMsg(QStringLiteral("没有指定新的保存数据备份文件的路径\n\r不能备份数据"));
        return {};
    }
    if (!config::WriteValue(valueName, chosen)) {
        ShowMsg(QStringLiteral("数据备份保存位置读取错误"));
        return {};
    }
    if (QFileInfo(chosen).isDir())
        return withSlash(chosen);
    ShowMsg(QStringLiteral("选择的保存数据备份文件的路径是:") + chosen + QStringLiteral("\n\r") +
            QStringLiteral("此路径不存在,不能保存数据备份文件"));
    return {};
}

DatabaseCommands::DatabaseCommands(QWidget* owner, TKWMain* frame,
                                   std::function<void()> closeRecords, std::function<void()> reload)
    : m_owner(owner), m_frame(frame), m_closeRecords(std::move(closeRecords)),
      m_reload(std::move(reload))
{
}

bool DatabaseCommands::mayRun(ProgramId id)
{
    const QString program = ProgramCaption(id);
    if (m_frame->OpenWindowCount() > 0) {
        ShowMsg(QStringLiteral("请先关闭其它的窗口"));
        return false;
    }
    if (!m_frame->CheckRight(ProgramGroupCaption(id), program, AppGlobals.UserID)) {
        ShowMsg(QStringLiteral("您没有在程序\"%1\"中的权限").arg(program));
        return false;
    }
    return !refuseOnServer();
}

void DatabaseCommands::Backup()
{
    if (!mayRun(ProgramId::Backup))
        return;
    m_frame->BackupRunning = true;
    try {
        m_closeRecords();
        QString folder = AskBackupFolder(QStringLiteral("KWFastData"), true, m_owner);
        if (folder.isEmpty()) {
            ShowMsg(QStringLiteral("没有指定保存备份文件的位置,不能备份数据"));
        } else if (!refuseInsideDatabase(folder)) {
            folder = CheckBackupFolder(QStringLiteral("KWFastData"), folder, false, m_owner);
            if (!folder.isEmpty())
                backupInto(folder, true);
        }
    } catch (...) {
        m_frame->BackupRunning = false;
        m_reload();
        throw;
    }
    m_frame->BackupRunning = false;
    m_reload();
}

void DatabaseCommands::BackupAtStart()
{
    // A server's tables are not a folder of this desk.
    if (UsesServer() || GetSysFlag(QStringLiteral("不自动数据备份")) ||
        !AskYesNo(QStringLiteral("是否备份数据")))
        return;
    QString folder = AskBackupFolder(QStringLiteral("KWFastData"), false, m_owner);
    if (folder.isEmpty()) {
        ShowMsg(QStringLiteral("没有指定保存备份文件的位置,不能备份数据"));
        return;
    }
    if (withSlash(folder) == withSlash(AppGlobals.DBPath))
        folder = withSlash(AppGlobals.DataPath);
    else if (refuseInsideDatabase(folder))
        return;
    folder = CheckBackupFolder(QStringLiteral("KWFastData"), folder, true, m_owner);
    if (folder.isEmpty())
        return;
    m_closeRecords();
    backupInto(folder, false);
}

void DatabaseCommands::backupInto(const QString& folder, bool stopAfterPackFailure)
{
    TKWWaitWindow wait;
    wait.Caption = QStringLiteral("正在备份数据.....");
    wait.ProgressBar1 = true;
    wait.Start();
    wait.SetMax(100);
    const QString stamp = CurrentDateTime().toString(QStringLiteral("yyyy-MM-dd hh.mm"));
    const QString name =
        folder + fileNamePart(AppGlobals.CompanyName) + QStringLiteral("快件记录打印") + stamp;
    // An archive of the same name is replaced only once the new one is whole.
    const QString archiveName = name + QStringLiteral("备份文件");
    TKWBackupFile archive;
    follow(archive, wait);
    archive.OnError = [](int, const QString&) {};
    QString failure;
    if (!BackupDatabaseFolder(archive, AppGlobals.DBPath, archiveName, &failure)) {
        wait.Stop();
        ShowMsg(QStringLiteral("数据备份失败\n") + failure);
        return;
    }
    const QString done = QStringLiteral("数据库成功备份到：") + archiveName;
    try {
        PackAllTables(kDatabaseName);
    } catch (const DatabaseError&) {
        wait.Stop();
        ShowMsg(done + QStringLiteral("\n\r但是数据库整理过程发生错误"));
        if (stopAfterPackFailure)
            return;
    }
    const QString documents = QDir(AppGlobals.DataPath).filePath(QStringLiteral("DataFile"));
    if (!QFileInfo(documents).isDir()) {
        wait.Stop();
        ShowMsg(done);
        return;
    }
    wait.Stop();
    if (!AskYesNo(QStringLiteral("是否备份电子文件"))) {
        ShowMsg(done);
        return;
    }
    wait.Start();
    const bool copied = CopyFiles(documents, name + QStringLiteral("电子文档备份文件"));
    wait.Stop();
    ShowMsg(copied
                ? done
                : done + QStringLiteral("\r\n快件记录打印电子文档需要手工备份,如果要备份快件记录打"
                                        "印电子文档请将软件安装目录下的DataFile目录下的文件复制到"
                                        "其他地方保存起来"));
}

void DatabaseCommands::DeleteListed(TKWQuery& records, QWidget* list)
{
    if (records.IsEmpty()) {
        ShowMsg(QStringLiteral("没有快件记录"));
        return;
    }
    if (!AskYesNo(QStringLiteral("是否开始批量删除")))
        return;
    TKWWaitWindow wait;
    wait.Caption = QStringLiteral("正在删除.....");
    wait.ProgressBar1 = true;
    wait.Start();
    wait.SetMax(records.RecordCount());
    list->setUpdatesEnabled(false);
    // However the run ends, the list shows what the tables hold.
    auto finish = [&] {
        wait.Stop();
        list->setUpdatesEnabled(true);
        m_reload();
    };
    try {
        // Record by record, each with its attachments: a stop or a refusal
        // leaves every record either whole or gone.
        for (int passes = 1; !records.IsEmpty(); ++passes) {
            wait.SetPosition(passes);
            records.First();
            if (!DeleteRecordWithAttachments(records) || wait.Cancelled())
                break;
        }
    } catch (...) {
        finish();
        throw;
    }
    finish();
}

void DatabaseCommands::Repair()
{
    if (!AppGlobals.IsSysUser) {
        ShowMsg(QStringLiteral("您没有在程序\"数据修复\"中的权限"));
        return;
    }
    if (m_frame->OpenWindowCount() > 0) {
        ShowMsg(QStringLiteral("请先关闭其它的窗口"));
        return;
    }
    if (UsesServer()) {
        ShowMsg(QStringLiteral("数据库在 PostgreSQL 服务器上，由服务器维护，不能在这里修复"));
        return;
    }
    TDataRebuildForm repair(m_closeRecords, m_owner);
    repair.exec();
    m_reload();
}

void DatabaseCommands::Restore()
{
    if (!mayRun(ProgramId::Restore))
        return;
    m_frame->BackupRunning = true;
    m_closeRecords();
    // The folder is let go: the restore replaces it as a whole.
    CloseSession();
    try {
        const QString file = CurrentPrompter().openFile(m_owner, QStringLiteral("选择备份文件"),
                                                        AppGlobals.DataPath, QString());
        if (!file.isEmpty() &&
            AskYesNo(
                QStringLiteral("如果进行恢复操作，备份文件以后进行的数据库操作的数据会丢失，\r\n"
                               "是否用文件：\"%1\" 恢复数据库")
                    .arg(file))) {
            TKWWaitWindow wait;
            wait.Caption = QStringLiteral("正在恢复数据.....");
            wait.ProgressBar1 = true;
            wait.Start();
            wait.SetMax(100);
            TKWBackupFile archive;
            follow(archive, wait);
            archive.OnError = [](int, const QString&) {};
            QString failure;
            QString kept;
            const bool restored =
                RestoreDatabaseFolder(archive, file, AppGlobals.DBPath, &failure, &kept);
            wait.Stop();
            if (restored) {
                // What the archive did not hold is in the kept folder, not gone.
                ShowMsg(QStringLiteral("备份的数据库文件已成功恢复,请关闭软件后再打开软件") +
                        (kept.isEmpty() ? QString()
                                        : QStringLiteral("\n\r原来的数据库文件夹保留在:") + kept));
                // No rights check passes until the program starts again.
                AppGlobals.UserID = QStringLiteral("\x01");
                AppGlobals.UserName = QStringLiteral("\x01");
                AppGlobals.IsSysUser = false;
            } else {
                ShowMsg(QStringLiteral("备份的数据库文件恢复失败\n") + failure);
            }
        }
    } catch (...) {
        m_frame->BackupRunning = false;
        OpenSession();
        m_reload();
        throw;
    }
    m_frame->BackupRunning = false;
    OpenSession();
    m_reload();
}
