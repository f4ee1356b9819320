// kwfast-backup: backups of a database folder for cron jobs and scripts.
#include "maintenance/backup_archive.h"
#include "maintenance/database_backup.h"

#include "kwfast_version.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <cstdio>

namespace {

const char* const kUsage =
    "usage: kwfast-backup create DB_FOLDER ARCHIVE [--volume-size BYTES] [--title TEXT] "
    "[--level 0-9]\n"
    "       kwfast-backup restore ARCHIVE DEST_FOLDER\n"
    "       kwfast-backup list ARCHIVE\n"
    "       kwfast-backup --help | --version\n"
    "\n"
    "create   backs up every file of DB_FOLDER (the SQLite database as a consistent copy,\n"
    "         also while the program works on it) into ARCHIVE, which may not lie inside\n"
    "         DB_FOLDER; with --volume-size the archive is cut into volumes ARCHIVE,\n"
    "         ARCHIVE.002, ARCHIVE.003, ...; an existing archive of that name stays as it\n"
    "         was until the new one is complete\n"
    "restore  restores ARCHIVE (and its volumes) into DEST_FOLDER; the folder is replaced\n"
    "         only when the whole archive was read and its database passes SQLite's check;\n"
    "         the replaced folder is kept as DEST_FOLDER.before-restore-DATE-TIME (its\n"
    "         name is printed); refused while the program uses it\n"
    "list     one line per stored file: name, size in bytes, date\n"
    "\n"
    "Exit status 0 on success; otherwise the reason on standard error and 1\n"
    "(2 for a wrong command line).\n";

int usage()
{
    std::fputs(kUsage, stderr);
    return 2;
}

int fail(const QString& message)
{
    std::fprintf(stderr, "kwfast-backup: %s\n", qPrintable(message));
    return 1;
}

// Takes `--name VALUE` out of `args`; false when the value is missing.
bool option(QStringList& args, const char* name, QString& value)
{
    // Only the first occurrence is taken. Example: ["db", "a.kwb", "--level", "5"] leaves ["db",
    // "a.kwb"] and value "5". An absent option leaves value untouched and still returns true.
    const qsizetype at = args.indexOf(QString::fromLatin1(name));
    if (at < 0)
        return true;
    // A trailing "--level" with no value after it returns false, which leads to the usage text.
    if (at + 1 >= args.size())
        return false;
    value = args[at + 1];
    args.remove(at, 2);
    return true;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QStringList args = app.arguments().mid(1);
    // With no arguments the usage goes to standard error with exit 2; --help goes to standard
    // output with exit 0.
    if (args.isEmpty() || args.contains(QStringLiteral("--help")) ||
        args.contains(QStringLiteral("-h"))) {
        std::fputs(kUsage, args.isEmpty() ? stderr : stdout);
        return args.isEmpty() ? 2 : 0;
    }
    if (args.contains(QStringLiteral("--version"))) {
        std::printf("kwfast-backup %s\n", KWFAST_VERSION);
        return 0;
    }
    TKWBackupFile archive;
    // A tool reports by its exit status and standard error, never a box;
    // the volumes of a backup or restore are all in their folder, and one
    // that is not there will not come.
    archive.OnError = [](int, const QString&) {};
    QString missing;
    const QString command = args.takeFirst();
    // For create the archive is the second positional argument, otherwise the first. It is used
    // only to name a missing volume, which create never reports.
    const QString archiveName = args.value(command == QLatin1String("create") ? 1 : 0);
    // On create the handler returns without touching go. On restore and list it records the
    // missing volume's name and sets go to false to stop reading.
    archive.OnNeedDisk = [&](int disk, bool& go) {
        if (command == QLatin1String("create"))
            return;
        missing = QStringLiteral("缺少第%1卷: %2")
                      .arg(disk)
                      .arg(TKWBackupFile::VolumeName(archiveName, disk));
        go = false;
    };
    if (command == QLatin1String("create")) {
        QString size;
        QString title;
        QString level;
        if (!option(args, "--volume-size", size) || !option(args, "--title", title) ||
            !option(args, "--level", level) || args.size() != 2)
            return usage();
        bool ok = true;
        // A volume size that does not parse, or is under 40000 bytes, fails before any work
        // starts.
        if (!size.isEmpty() && ((archive.MaxSize = size.toLongLong(&ok)) < 40000 || !ok))
            return fail(QStringLiteral("--volume-size 至少 40000 字节"));
        // Also rejects a level that is not a number, with the same message.
        if (!level.isEmpty() && ((archive.CompressionLevel = level.toInt(&ok)) > 9 || !ok ||
                                 archive.CompressionLevel < 0))
            return fail(QStringLiteral("--level 应为 0 到 9"));
        archive.BackupTitle = title;
        QString failure;
        if (!BackupDatabaseFolder(archive, args[0], args[1], &failure))
            return fail(failure);
        return 0;
    }
    if (command == QLatin1String("restore")) {
        if (args.size() != 2)
            return usage();
        QString failure;
        QString kept;
        if (!RestoreDatabaseFolder(archive, args[0], args[1], &failure, &kept))
            return fail(missing.isEmpty() ? failure : missing);
        if (!kept.isEmpty())
            std::printf("原来的数据库文件夹保留在: %s\n", qPrintable(kept));
        return 0;
    }
    if (command == QLatin1String("list")) {
        if (args.size() != 1)
            return usage();
        // Checked first, so a wrong path gets a plain message instead of an archive error.
        if (!QFileInfo::exists(args[0]))
            return fail(QStringLiteral("没有找到备份文件: ") + args[0]);
        const QList<TKWBackupFile::Entry> entries = archive.List(args[0]);
        // Checked before ErrorCode, since a missing volume stops List and gives the more useful
        // message.
        if (!missing.isEmpty())
            return fail(missing);
        if (archive.ErrorCode() != TKWBackupFile::NoError)
            return fail(archive.ErrorMessage());
        // One tab-separated line per file, fit for cut or awk in scripts.
        for (const TKWBackupFile::Entry& e : entries)
            std::printf("%s\t%lld\t%s\n", qPrintable(e.name), static_cast<long long>(e.size),
                        qPrintable(e.modified.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"))));
        return 0;
    }
    return usage();
}
