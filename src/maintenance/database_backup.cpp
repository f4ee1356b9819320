#include "maintenance/database_backup.h"

#include "data/connection.h"
#include "platform/clock.h"
#include "platform/file_modes.h"

#include <QDir>
#include <QFileInfo>
#include <QLockFile>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>

namespace {

// The database a restore would put in place: it must open and pass SQLite's
// own check. Without one, the archive is taken only for a folder that holds
// none either: a server's shared folder of pictures and templates, whose
// tables the server's own tools restore.
QString checkStaged(const QString& staged, const QString& replaced)
{
    const QString file = SqliteFilePath(staged);
    if (!QFileInfo::exists(file)) {
        const QDir old(replaced);
        if (old.exists() && !old.isEmpty() && !QFileInfo::exists(SqliteFilePath(replaced)))
            return {};
        return QStringLiteral("备份文件中没有数据库文件 kwfast.sqlite，不是本程序的数据库备份");
    }
    const QString name = QStringLiteral("kwfast-restore-check");
    QString result;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
        db.setDatabaseName(file);
        db.setConnectOptions(QStringLiteral("QSQLITE_OPEN_READONLY"));
        QSqlQuery check(db);
        if (!db.open())
            result = db.lastError().text();
        else if (!check.exec(QStringLiteral("PRAGMA quick_check")))
            result = check.lastError().text();
        else if (!check.next() || check.value(0).toString() != QLatin1String("ok"))
            result = check.value(0).toString();
        check.finish();
        db.close();
    }
    QSqlDatabase::removeDatabase(name);
    if (result.isEmpty())
        return {};
    return QStringLiteral("备份文件中的数据库文件已损坏，不能使用（%1）").arg(result.trimmed());
}

// Where the replaced folder is kept: `folder`.before-restore-<date and time>.
QString keptFolderName(const QString& folder)
{
    const QString base = folder + QStringLiteral(".before-restore-") +
                         CurrentDateTime().toString(QStringLiteral("yyyyMMdd-hhmmss"));
    QString name = base;
    for (int n = 2; QFileInfo::exists(name) || QFileInfo(name).isSymLink(); ++n)
        name = base + QLatin1Char('-') + QString::number(n);
    return name;
}

bool isSqliteSideFile(const QString& fileName)
{
    return fileName.endsWith(QLatin1String("-journal")) ||
           fileName.endsWith(QLatin1String("-wal")) || fileName.endsWith(QLatin1String("-shm")) ||
           fileName == QLatin1String("kwfast.running");
}

} // namespace

bool IsInsideFolder(const QString& path, const QString& folder)
{
    auto real = [](const QString& p) {
        // The nearest part that exists, resolved, with what follows it.
        QFileInfo info(p);
        QString rest;
        while (!info.exists() && !info.isRoot() && info.absoluteFilePath() != info.absolutePath()) {
            rest = QLatin1Char('/') + info.fileName() + rest;
            info.setFile(info.absolutePath());
        }
        const QString resolved = info.exists() ? info.canonicalFilePath() : info.absoluteFilePath();
        return QDir::cleanPath(resolved + rest);
    };
    const QString inner = real(path);
    const QString outer = real(folder);
    return inner == outer ||
           inner.startsWith(outer.endsWith(QLatin1Char('/')) ? outer : outer + QLatin1Char('/'));
}

bool BackupDatabaseFolder(TKWBackupFile& archive, const QString& folder, const QString& archiveName,
                          QString* failure)
{
    const QDir dir(folder);
    if (!dir.exists()) {
        *failure = QStringLiteral("没有找到数据库文件夹: ") + folder;
        return false;
    }
    // Its volumes would land among the files being read, and a restore
    // replaces the folder that holds it.
    const QString archivePath = QFileInfo(archiveName).absoluteFilePath();
    if (IsInsideFolder(archivePath, folder)) {
        *failure = QStringLiteral("备份文件不能保存在数据库文件夹中: ") + archivePath;
        return false;
    }
    QList<QFileInfo> found;
    QString badName;
    if (!TKWBackupFile::FolderFiles(folder, found, &badName)) {
        *failure = TKWBackupFile::ErrorText(TKWBackupFile::UnstorableName) +
                   QStringLiteral("（文件名不是有效的 UTF-8）: ") + badName;
        return false;
    }
    QTemporaryDir work;
    const QString live = SqliteFilePath(folder);
    QList<TKWBackupFile::Source> files;
    for (const QFileInfo& file : std::as_const(found)) {
        if (isSqliteSideFile(file.fileName()))
            continue;
        QString readFrom = file.absoluteFilePath();
        if (readFrom == QFileInfo(live).absoluteFilePath()) {
            readFrom = work.filePath(file.fileName());
            if (const QString error = CopySqliteDatabase(live, readFrom); !error.isEmpty()) {
                *failure = QStringLiteral("数据库文件不能读取: ") + error;
                return false;
            }
        }
        files << TKWBackupFile::Source{file.absoluteFilePath(), readFrom};
    }
    if (archive.Backup(files, archivePath))
        return true;
    *failure = archive.ErrorMessage();
    if (failure->isEmpty())
        *failure = QStringLiteral("备份已停止");
    return false;
}

bool RestoreDatabaseFolder(TKWBackupFile& archive, const QString& archiveName,
                           const QString& folder, QString* failure, QString* keptAs)
{
    if (!QFileInfo::exists(archiveName)) {
        *failure = QStringLiteral("没有找到备份文件: ") + archiveName;
        return false;
    }
    // A folder reached through a link is replaced where it really is; the
    // link stays as it was.
    const QFileInfo given(folder);
    if (given.isSymLink() && !given.exists()) {
        *failure = QStringLiteral("数据库文件夹是一个无效的链接: ") + folder;
        return false;
    }
    const QString target = given.exists() ? given.canonicalFilePath() : given.absoluteFilePath();
    if (given.exists() && !given.isDir()) {
        *failure = QStringLiteral("不是一个文件夹: ") + folder;
        return false;
    }
    QLockFile inUse(DatabaseInUseLockPath(target));
    if (QFileInfo::exists(target) && !inUse.tryLock(0)) {
        *failure = QStringLiteral("程序正在使用这个数据库，请先退出程序再恢复: ") + target;
        return false;
    }
    QTemporaryDir staging(target + QStringLiteral(".restoring-XXXXXX"));
    if (!staging.isValid()) {
        *failure = QStringLiteral("不能建立临时文件夹: ") + staging.errorString();
        return false;
    }
    // The restored folder takes the rights of the one it replaces (other
    // desks may read a shared one), or those of a new folder there; its
    // files are made to match them.
    const bool hadFolder = QFileInfo::exists(target);
    if (hadFolder)
        TakeFolderRights(staging.path(), target);
    else
        SetNewFolderMode(staging.path());
    if (!archive.Restore(archiveName, staging.path())) {
        *failure = archive.ErrorMessage();
        if (failure->isEmpty())
            *failure = QStringLiteral("恢复已停止");
        return false;
    }
    if (const QString refused = checkStaged(staging.path(), target); !refused.isEmpty()) {
        *failure = refused;
        return false;
    }
    // The old folder is kept aside and the restored one takes its place; the
    // lock goes first, as it lives in the folder that moves.
    inUse.unlock();
    const QString kept = hadFolder ? keptFolderName(target) : QString();
    if (hadFolder && !QDir().rename(target, kept)) {
        *failure = QStringLiteral("不能替换数据库文件夹: ") + target;
        return false;
    }
    if (!QDir().rename(staging.path(), target)) {
        if (hadFolder)
            QDir().rename(kept, target);
        *failure = QStringLiteral("不能替换数据库文件夹: ") + target;
        return false;
    }
    staging.setAutoRemove(false);
    if (keptAs)
        *keptAs = kept;
    return true;
}
