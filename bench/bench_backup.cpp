// Backs up and restores a database folder (a 100 000-record database and
// 20 MB of pictures) and, for scale, compresses and decompresses the same
// bytes with `gzip -1` / `gunzip`. Last line:
// backup_ratio=<ours MB/s ÷ gzip -1 MB/s> restore_ratio=<ours ÷ gunzip>
#include "bench_setup.h"

#include "data/helpers.h"
#include "maintenance/backup_archive.h"
#include "maintenance/database_backup.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QProcess>
#include <QRandomGenerator>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <cstdio>

namespace {

// Fills a fresh bench database with 100 000 generated rows plus twenty files of random bytes,
// closes the session, then times BackupDatabaseFolder and RestoreDatabaseFolder on that folder,
// and times gzip -1 and gunzip on the same bytes through the shell. fillRecords inserts through
// the connection named kDatabaseName inside one transaction. Each row's values derive from its
// index in fixed cycles, for example names repeat every 997 rows and house numbers every 300. The
// database is opened before filling and the session closed before the folder is measured. A ratio
// above 1 means our step took less time than its gzip counterpart.
void fillRecords(int rows)
{
    QSqlDatabase db = QSqlDatabase::database(kDatabaseName);
    db.transaction();
    QSqlQuery insert(db);
    insert.prepare(QStringLiteral(
        "INSERT INTO KW_CLIENT_TABLE(CLIENT_RECORD_ID,CLIENT_ORDER_ID,CLIENT_NAME,CLIENT_ADD,"
        "CLIENT_PHONE,FAST_NAME,FAST_MONEY,STATUS,CREATE_DATE) VALUES(?,?,?,?,?,?,?,?,?)"));
    for (int i = 0; i < rows; ++i) {
        // The index padded to 11 digits, so row 42 becomes B00000000042.
        insert.addBindValue(QStringLiteral("B%1").arg(i, 11, 10, QLatin1Char('0')));
        insert.addBindValue(QStringLiteral("2024%1").arg(i, 6, 10, QLatin1Char('0')));
        insert.addBindValue(QStringLiteral("收件人%1").arg(i % 997));
        insert.addBindValue(
            QStringLiteral("北京市海淀区中关村大街%1号院%2楼").arg(i % 300).arg(i % 17));
        insert.addBindValue(QStringLiteral("139%1").arg(i, 8, 10, QLatin1Char('0')));
        insert.addBindValue(i % 3 ? QStringLiteral("顺丰速运") : QStringLiteral("圆通速递"));
        insert.addBindValue(10.0 + i % 20);
        insert.addBindValue(i % 4 ? QStringLiteral("已打单") : QStringLiteral("未打单"));
        insert.addBindValue(QStringLiteral("2024-03-05"));
        insert.exec();
    }
    db.commit();
}

double seconds(const QElapsedTimer& timer)
{
    return timer.nsecsElapsed() / 1e9;
}

// Runs `command` through the shell; its wall time in seconds.
double shell(const QString& command)
{
    QElapsedTimer timer;
    timer.start();
    QProcess::execute(QStringLiteral("/bin/sh"), {QStringLiteral("-c"), command});
    return seconds(timer);
}

} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QTemporaryDir home;
    if (!OpenBenchDatabase(home, false))
        return 1;
    const QString folder = home.filePath(QStringLiteral("data"));
    fillRecords(100000);
    QRandomGenerator random(7);
    for (int i = 0; i < 20; ++i) { // 20 pictures of 1 MB: JPEG data does not shrink
        // Bytes come from a generator seeded with 7, so every run writes the same pictures.
        QByteArray picture(1 << 20, '\0');
        for (char& b : picture)
            b = char(random.bounded(256));
        QFile file(
            QDir(folder).filePath(QStringLiteral("2401010900%1").arg(i, 2, 10, QLatin1Char('0'))));
        file.open(QIODevice::WriteOnly);
        file.write(picture);
    }
    CloseSession();
    // Only regular files directly inside the folder count. MB here means 10^6 bytes.
    qint64 bytes = 0;
    for (const QFileInfo& f : QDir(folder).entryInfoList(QDir::Files))
        bytes += f.size();
    const double mb = bytes / 1e6;
    std::printf("folder: %.1f MB\n", mb);

    TKWBackupFile archive;
    QString failure;
    const QString archiveName = home.filePath(QStringLiteral("backup.bak"));
    QElapsedTimer timer;
    timer.start();
    // The backup time includes writing the archive file.
    if (!BackupDatabaseFolder(archive, folder, archiveName, &failure)) {
        std::fprintf(stderr, "backup: %s\n", qPrintable(failure));
        return 1;
    }
    const double backup = seconds(timer);
    timer.start();
    if (!RestoreDatabaseFolder(archive, archiveName, home.filePath(QStringLiteral("restored")),
                               &failure)) {
        std::fprintf(stderr, "restore: %s\n", qPrintable(failure));
        return 1;
    }
    const double restore = seconds(timer);
    std::printf("ours: backup %.2f s (%.1f MB/s), archive %.1f MB; restore %.2f s (%.1f MB/s)\n",
                backup, mb / backup, QFileInfo(archiveName).size() / 1e6, restore, mb / restore);

    const QString data = QDir(folder).absolutePath();
    const QString gz = home.filePath(QStringLiteral("all.gz"));
    // The shell start-up and cat are inside the timed span. All files are joined into one gzip
    // stream.
    const double gzip = shell(QStringLiteral("cat '%1'/* | gzip -1 > '%2'").arg(data, gz));
    // Output goes to /dev/null, so no write of the restored bytes is timed.
    const double gunzip = shell(QStringLiteral("gunzip -c '%1' > /dev/null").arg(gz));
    std::printf("gzip -1: %.2f s (%.1f MB/s); gunzip: %.2f s (%.1f MB/s)\n", gzip, mb / gzip,
                gunzip, mb / gunzip);
    // gzip time divided by ours: 2.00 means our backup took half as long.
    std::printf("backup_ratio=%.2f restore_ratio=%.2f\n", gzip / backup, gunzip / restore);
    return 0;
}
