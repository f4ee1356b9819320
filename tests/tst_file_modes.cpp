#include "app/logon_failures.h"
#include "data/connection.h"
#include "data/helpers.h"
#include "maintenance/backup_archive.h"
#include "maintenance/database_backup.h"
#include "model/attachment_files.h"
#include "platform/config.h"

#include <QDir>
#include <QFile>
#include <QRandomGenerator>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QtTest>
#include <sys/stat.h>

// Who may read what the program makes: the database, its copies, backups
// and attachments are the owner's alone whatever the umask, unless they are
// made in a folder the operator shared with his group; an existing folder
// keeps the rights the operator gave it.
class FileModesTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void init() { m_umask = ::umask(0); }
    void cleanup() { ::umask(m_umask); }
    void modesFollowTheFolder_data();
    void modesFollowTheFolder();
    void settingsAndLogonLogAreTheOwners_data();
    void settingsAndLogonLogAreTheOwners();

private:
    mode_t m_umask = 022;
};

namespace {

int modeOf(const QString& path)
{
    struct stat info = {};
    if (::stat(QFile::encodeName(path).constData(), &info) != 0)
        return -1;
    return int(info.st_mode & 07777);
}

void writeFile(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

} // namespace

void FileModesTest::modesFollowTheFolder_data()
{
    QTest::addColumn<int>("mask");
    QTest::addColumn<int>("place"); // the operator's folder; -1: the program makes it
    QTest::addColumn<int>("folders");
    QTest::addColumn<int>("files");
    QTest::newRow("new installation, umask 000") << 0 << -1 << 0700 << 0600;
    QTest::newRow("new installation, umask 022") << 022 << -1 << 0700 << 0600;
    QTest::newRow("folder all may read (a home)") << 0 << 0755 << 0700 << 0600;
    QTest::newRow("folder the group may only read") << 0 << 0750 << 0700 << 0600;
    QTest::newRow("shared with the group, umask 077") << 077 << 02770 << 02770 << 0660;
    QTest::newRow("shared, others may read") << 0 << 0775 << 0775 << 0664;
    QTest::newRow("public with sticky bit (/tmp)") << 0 << 01777 << 0700 << 0600;
}

void FileModesTest::modesFollowTheFolder()
{
    QFETCH(int, mask);
    QFETCH(int, place);
    QFETCH(int, folders);
    QFETCH(int, files);
    ::umask(mode_t(mask));
    QTemporaryDir root;
    // A home folder every local user may look into.
    const QString home = root.filePath(QStringLiteral("home"));
    QVERIFY(QDir().mkdir(home));
    QVERIFY(::chmod(QFile::encodeName(home).constData(), 0755) == 0);
    const QString dataPath = home + QStringLiteral("/KWFast");
    if (place >= 0) {
        QVERIFY(QDir().mkdir(dataPath));
        QVERIFY(::chmod(QFile::encodeName(dataPath).constData(), mode_t(place)) == 0);
    }
    const int placeMode = place >= 0 ? place : folders;
    const QString dbPath = dataPath + QStringLiteral("/data");

    // The database folder and file.
    QStringList created;
    QCOMPARE(InstallDatabase(dbPath, &created), QString());
    const QString database = SqliteFilePath(dbPath);
    QCOMPARE(created.last(), database);
    QCOMPARE(modeOf(dataPath), placeMode);
    QCOMPARE(modeOf(dbPath), folders);
    QCOMPARE(modeOf(database), files);
    // A courier picture, which does not pack.
    QByteArray picture(60000, Qt::Uninitialized);
    QRandomGenerator(7).fillRange(reinterpret_cast<quint32*>(picture.data()), picture.size() / 4);
    writeFile(dbPath + QStringLiteral("/240101090000"), picture);

    // The copy kept aside before an upgrade.
    const QString aside = database + QStringLiteral(".before-upgrade-1-20240305-101010");
    QCOMPARE(CopySqliteDatabase(database, aside), QString());
    QCOMPARE(modeOf(aside), files);

    // A backup in volumes beside the database folder, and restores from it.
    const QString archiveName = dataPath + QStringLiteral("/kw.bak");
    TKWBackupFile archive;
    archive.MaxSize = 40000;
    int volumes = 1;
    archive.OnNeedDisk = [&volumes](int disk, bool&) { volumes = disk; };
    QString failure;
    QVERIFY2(BackupDatabaseFolder(archive, dbPath, archiveName, &failure), qPrintable(failure));
    QVERIFY(volumes >= 2);
    for (int v = 1; v <= volumes; ++v)
        QCOMPARE(modeOf(v == 1 ? archiveName : TKWBackupFile::VolumeName(archiveName, v)), files);
    QString kept;
    QVERIFY2(RestoreDatabaseFolder(archive, archiveName, dbPath, &failure, &kept),
             qPrintable(failure));
    QVERIFY(kept.contains(QStringLiteral(".before-restore-")));
    const QString restored = dataPath + QStringLiteral("/restored");
    QVERIFY2(RestoreDatabaseFolder(archive, archiveName, restored, &failure), qPrintable(failure));
    for (const QString& folder : {dbPath, restored}) {
        QCOMPARE(modeOf(folder), folders);
        for (const QString& file : QDir(folder).entryList(QDir::Files | QDir::Hidden))
            QVERIFY2(modeOf(QDir(folder).filePath(file)) == files, qPrintable(file));
    }
    QCOMPARE(modeOf(SqliteFilePath(kept)), files);

    // Attachments, and their copy at a backup.
    const AttachmentFiles attachments = AttachmentFiles::InDataPath(dataPath);
    QVERIFY(attachments.ensureFolder());
    QCOMPARE(modeOf(attachments.folder()), folders);
    const QString chosen = root.filePath(QStringLiteral("scan.pdf"));
    writeFile(chosen, "%PDF-1.4");
    QVERIFY(::chmod(QFile::encodeName(chosen).constData(), 0644) == 0);
    QVERIFY(attachments.storeNew(chosen, QStringLiteral("A240305101010")));
    QCOMPARE(modeOf(attachments.storedPath(QStringLiteral("A240305101010"))), files);
    const QString copied = dataPath + QStringLiteral("/电子文档备份文件");
    QVERIFY(CopyFiles(attachments.folder(), copied));
    QCOMPARE(modeOf(copied), folders);
    QCOMPARE(modeOf(copied + QStringLiteral("/A240305101010")), files);

    // A viewing copy is the process's own, wherever the attachments are.
    const QString viewed =
        attachments.viewingCopy(QStringLiteral("A240305101010"), QStringLiteral("scan.pdf"));
    QVERIFY(!viewed.isEmpty());
    QCOMPARE(modeOf(QFileInfo(viewed).absolutePath()), 0700);
    QCOMPARE(modeOf(viewed), 0600);

    // The operator's folder keeps what he gave it.
    QCOMPARE(modeOf(dataPath), placeMode);
}

void FileModesTest::settingsAndLogonLogAreTheOwners_data()
{
    QTest::addColumn<int>("mask");
    QTest::addColumn<int>("before"); // the files an older version left; -1: none
    QTest::newRow("first start, umask 022") << 022 << -1;
    QTest::newRow("first start, umask 000") << 0 << -1;
    QTest::newRow("left readable by all") << 022 << 0644;
    QTest::newRow("left writable by the group") << 0 << 0660;
}

// The settings name the database and its server; the logon log holds what
// was typed as a user ID, at times a passcode. Whatever the umask, both are
// their owner's alone, as is the folder made for them.
void FileModesTest::settingsAndLogonLogAreTheOwners()
{
    QFETCH(int, mask);
    QFETCH(int, before);
    ::umask(mode_t(mask));
    QTemporaryDir root;
    const QString home = root.filePath(QStringLiteral("config/kwsoftware"));
    const QByteArray previous = qgetenv("KWFAST_HOME");
    qputenv("KWFAST_HOME", QFile::encodeName(home));
    const auto restore = qScopeGuard([&] { qputenv("KWFAST_HOME", previous); });
    const QString ini = config::IniPath();
    const QString log = LogonFailureLogPath();
    if (before >= 0) {
        QVERIFY(QDir().mkpath(home));
        for (const QString& file : {ini, log}) {
            writeFile(file, QByteArray());
            QVERIFY(::chmod(QFile::encodeName(file).constData(), mode_t(before)) == 0);
        }
    }

    QVERIFY(config::WriteValue(QStringLiteral("KWfastImes"), QStringLiteral("拼音")));
    config::Alias alias;
    alias.path = root.filePath(QStringLiteral("data"));
    QVERIFY(config::WriteAlias(QStringLiteral("fastLink"), alias));
    LogLogonFailure(QStringLiteral("typed-passcode"));

    QCOMPARE(modeOf(ini), 0600);
    QCOMPARE(modeOf(log), 0600);
    if (before < 0)
        QCOMPARE(modeOf(home), 0700);
    QString value;
    QVERIFY(config::ReadValue(QStringLiteral("KWfastImes"), value));
    QCOMPARE(value, QStringLiteral("拼音"));
    QCOMPARE(config::ReadAlias(QStringLiteral("fastLink")).path, alias.path);
}

QTEST_MAIN(FileModesTest)
#include "tst_file_modes.moc"
