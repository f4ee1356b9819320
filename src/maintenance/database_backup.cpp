#include "maintenance/database_backup.h"

#include "data/connection.h"

#include <QDir>
#include <QFileInfo>
#include <QLockFile>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>

namespace {

// SQLite's own copy of a live database, taken inside one read transaction.
QString snapshot(const QString& live, const QString& copy)
{
    const QString name = QStringLiteral("kwfast-snapshot");
    QString failure;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
        db.setDatabaseName(live);
        db.setConnectOptions(QStringLiteral("QSQLITE_OPEN_READONLY;QSQLITE_BUSY_TIMEOUT=10000"));
        if (!db.open()) {
            failure = db.lastError().text();
        } else {
            QSqlQuery query(db);
            QString quoted = copy;
            quoted.replace(QLatin1Char('\''), QStringLiteral("''"));
            if (!query.exec(QStringLiteral("VACUUM INTO '%1'").arg(quoted)))
                failure = query.lastError().text();
        }
        db.close();
    }
    QSqlDatabase::removeDatabase(name);
    return failure;
}

bool isSqliteSideFile(const QString& fileName)
{
    return fileName.endsWith(QLatin1String("-journal")) ||
           fileName.endsWith(QLatin1String("-wal")) || fileName.endsWith(QLatin1String("-shm")) ||
           fileName == QLatin1String("kwfast.running");
}

} // namespace

QString DatabaseInUseLockPath(const QString& folder)
{
    return QDir(folder).filePath(QStringLiteral("kwfast.running"));
}

bool BackupDatabaseFolder(TKWBackupFile& archive, const QString& folder, const QString& archiveName,
                          QString* failure)
{
    const QDir dir(folder);
    if (!dir.exists()) {
        *failure = QStringLiteral("没有找到数据库文件夹: ") + folder;
        return false;
    }
    QTemporaryDir work;
    const QString live = SqliteFilePath(folder);
    const QString archivePath = QFileInfo(archiveName).absoluteFilePath();
    QList<TKWBackupFile::Source> files;
    for (const QFileInfo& file :
         dir.entryInfoList(QDir::Files | QDir::Hidden | QDir::System, QDir::Name)) {
        if (isSqliteSideFile(file.fileName()) || file.absoluteFilePath() == archivePath)
            continue;
        QString readFrom = file.absoluteFilePath();
        if (readFrom == QFileInfo(live).absoluteFilePath()) {
            readFrom = work.filePath(file.fileName());
            if (const QString error = snapshot(live, readFrom); !error.isEmpty()) {
                *failure = QStringLiteral("数据库文件不能读取: ") + error;
                return false;
            }
        }
        files << TKWBackupFile::Source{file.absoluteFilePath(), readFrom};
    }
    if (archive.Backup(files, archivePath))
        return true;
    *failure = TKWBackupFile::ErrorText(archive.ErrorCode());
    if (failure->isEmpty())
        *failure = QStringLiteral("备份已停止");
    return false;
}

bool RestoreDatabaseFolder(TKWBackupFile& archive, const QString& archiveName,
                           const QString& folder, QString* failure)
{
    if (!QFileInfo::exists(archiveName)) {
        *failure = QStringLiteral("没有找到备份文件: ") + archiveName;
        return false;
    }
    const QString target = QFileInfo(folder).absoluteFilePath();
    QLockFile inUse(DatabaseInUseLockPath(target));
    if (QFileInfo::exists(target) && !inUse.tryLock(0)) {
        *failure = QStringLiteral("程序正在使用这个数据库，请先退出程序再恢复: ") + target;
        return false;
    }
    const QString staging = target + QStringLiteral(".restoring");
    QDir(staging).removeRecursively();
    if (!archive.Restore(archiveName, staging)) {
        QDir(staging).removeRecursively();
        *failure = TKWBackupFile::ErrorText(archive.ErrorCode());
        if (failure->isEmpty())
            *failure = QStringLiteral("恢复已停止");
        return false;
    }
    // The old folder goes aside, the restored one takes its place; the lock
    // goes first, as it lives in the folder that moves.
    inUse.unlock();
    const QString old = target + QStringLiteral(".replaced");
    QDir(old).removeRecursively();
    const bool hadFolder = QFileInfo::exists(target);
    if (hadFolder && !QDir().rename(target, old)) {
        QDir(staging).removeRecursively();
        *failure = QStringLiteral("不能替换数据库文件夹: ") + target;
        return false;
    }
    if (!QDir().rename(staging, target)) {
        if (hadFolder)
            QDir().rename(old, target);
        QDir(staging).removeRecursively();
        *failure = QStringLiteral("不能替换数据库文件夹: ") + target;
        return false;
    }
    QDir(old).removeRecursively();
    return true;
}
