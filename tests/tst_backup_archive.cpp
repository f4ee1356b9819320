/*
 * Tests the TKWBackupFile archive class, the kwfast-backup command-line tool, and the maintenance
 * helpers RestoreDatabaseFolder and PackAllTables. Most cases build a folder inside a
 * QTemporaryDir, back it up, and then read the archive bytes, restore it or list it, comparing the
 * result with the source. Other cases write archives by hand with the helpers int32 and string.
 * That layout is a length-prefixed title, the total size and the entry count, then for each entry
 * a name, a packed date and an "EC2\0" section of signed piece lengths ending in 0, and a final 0.
 * Tool cases run the built program and check its exit code and messages. Callbacks set on a
 * TKWBackupFile stay set for later calls within the same case.
 */
#include "data/connection.h"
#include "data/helpers.h"
#include "maintenance/backup_archive.h"
#include "maintenance/database_backup.h"
#include "maintenance/pack_tables.h"
#include "scripted_prompter.h"
#include "seam_guards.h"
#include "test_database.h"
#include "tool_run.h"

#include <QDir>
#include <QFile>
#include <QLockFile>
#include <QRandomGenerator>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QtEndian>
#include <QtTest>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

// Each private slot is one QtTest case; a slot ending in _data supplies the rows for the slot of
// the same name without that suffix, which QtTest then runs once per row.
class BackupArchiveTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void roundTrip_data();
    void roundTrip();
    void emptyFolder();
    void volumes();
    void stoppedBackupLeavesNothing();
    void archiveOfAnotherProgram();
    void damagedArchives_data();
    void damagedArchives();
    void toolOnALiveDatabase();
    void toolRefusals_data();
    void toolRefusals();
    void packingShrinksTheFile();
    void fileListAndRestoreModes();
    void stoppedRestoreLeavesTheFolder();
    void volumesOfTwoSets();
    void failedCreateKeepsTheOldArchive();
    void volumesNeverExceedTheSize();
    void restoreChecksTheDatabase_data();
    void restoreChecksTheDatabase();
    void restoreKeepsTheReplacedFolder();
    void namesOutsideGbk();
    void namesLikeResourcePaths();
    void unstorableNames_data();
    void unstorableNames();
    void missingVolumesAndSpecialFiles();
    void mutatedArchivesEndCleanly();
};

namespace {

// Repeats one fixed UTF-8 text until it reaches size bytes, then cuts it to exactly size, so the
// result packs well under zlib; the cut may split a multi-byte character, which does not matter
// for byte comparisons.
QByteArray compressible(int size)
{
    QByteArray bytes;
    while (bytes.size() < size)
        bytes += "北京市海淀区中关村大街27号 13900000000 ";
    return bytes.left(size);
}

// Fills size bytes from a generator seeded with 42, so every call with the same size returns the
// same bytes, which volumesNeverExceedTheSize relies on when it compares a restored file with a
// fresh call; such bytes hardly compress, so the archive stores their pieces raw.
QByteArray randomBytes(int size)
{
    QByteArray bytes(size, '\0');
    QRandomGenerator generator(42);
    for (char& b : bytes)
        b = char(generator.bounded(256));
    return bytes;
}

// QVERIFY and QCOMPARE here return from this helper only, not from the calling test; a failure is
// still recorded by QtTest, and the caller goes on.
void writeFile(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    QCOMPARE(file.write(bytes), bytes.size());
}

QByteArray readFile(const QString& path)
{
    QFile file(path);
    // A file that cannot be opened yields the marker "<missing>" rather than empty bytes, so an
    // absent file never compares equal to an empty one.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

// 0 outside the bytes, so a short archive fails the checks instead of reading past it.
qint32 int32At(const QByteArray& bytes, qsizetype at)
{
    // The second check catches a field that starts inside the bytes but runs past their end, e.g.
    // offset 10 in 12 bytes.
    if (at < 0 || at + 4 > bytes.size())
        return 0;
    // Archive integers are little-endian: the bytes 2C 01 00 00 read as 300.
    return qFromLittleEndian<qint32>(bytes.mid(at, 4).constData());
}

// Inverse of int32At; a negative value such as -300 becomes its two's complement, the form the
// archive uses to mark a raw piece.
QByteArray int32(qint32 value)
{
    QByteArray bytes(4, '\0');
    qToLittleEndian(value, bytes.data());
    return bytes;
}

// Length-prefixed bytes as the archive stores titles and names: string("a.db") is the length 4 as
// an int32, then the four letters, eight bytes in all.
QByteArray string(const QByteArray& text)
{
    return int32(qint32(text.size())) + text;
}

// The signed piece lengths of the first entry's data section.
QList<qint32> firstPieces(const QByteArray& archive)
{
    // For the title "title" the first name's length sits at offset 4 + 5 + 8 = 17.
    qsizetype at = 4 + int32At(archive, 0) + 8; // title, total, count
    at += 4 + int32At(archive, at) + 4;         // path, date
    at += 4;                                    // "EC2\0"
    QList<qint32> pieces;
    // Skips the magnitude of each length, since a raw piece of -16384 still occupies 16384 bytes;
    // an archive cut short reads 0 from int32At, which ends the loop.
    for (qint32 n = int32At(archive, at); n != 0; n = int32At(archive, at)) {
        pieces << n;
        at += 4 + qAbs(n);
    }
    return pieces;
}

// Runs the built kwfast-backup program with args under the bound within(60000), returning the
// ToolRun whose exitCode, out and err the tests read.
ToolRun backupTool(const QStringList& args)
{
    return RunTool(BuiltProgram(QStringLiteral("kwfast-backup")), ToolCall(args).within(60000));
}

} // namespace

void BackupArchiveTest::roundTrip_data()
{
    // For 40000 random bytes, two full pieces of 16384 cannot shrink and go raw as -16384, and the
    // last 40000 - 32768 = 7232 bytes are expected compressed.
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<QList<qint32>>("pieces"); // >0 compressed, <0 raw; 0: any positive
    // An empty file has no pieces: the 0 that ends them follows its "EC2\0" at once.
    QTest::newRow("zero length") << QByteArray() << QList<qint32>{};
    // 16384 bytes are the largest piece, so this content fills exactly one, and its repeated text
    // packs into a positive, compressed length.
    QTest::newRow("one piece of 16 384") << compressible(16384) << QList<qint32>{0};
    // One byte over the piece size starts a second piece: 16384 + 1.
    QTest::newRow("16 385: a second piece of one byte")
        << compressible(16385) << QList<qint32>{0, 0};
    // A short piece that grows a little still fits its room: compressed.
    QTest::newRow("random data stored raw")
        << randomBytes(40000) << QList<qint32>{-16384, -16384, 0};
}

void BackupArchiveTest::roundTrip()
{
    QFETCH(QByteArray, content);
    QFETCH(QList<qint32>, pieces);
    QTemporaryDir dir;
    // The folder, file and archive names hold Chinese characters, spaces and dots, which the round
    // trip must carry unchanged.
    const QString source = dir.filePath(QStringLiteral("数据"));
    QDir().mkpath(source);
    writeFile(source + QStringLiteral("/BX快递单.frf"), content);
    const QString archive = dir.filePath(QStringLiteral("备份 2024-03-05 10.30备份文件"));
    TKWBackupFile backup;
    backup.BackupTitle = QStringLiteral("凯维快件记录打印");
    QVERIFY(backup.Backup(source, archive));

    const QByteArray bytes = readFile(archive);
    // An expected 0 means any compressed length, whose exact value depends on zlib; found lengths
    // are zeroed only where positive, so a raw piece where 0 was expected still fails, and
    // QCOMPARE then also catches a difference in the number of pieces.
    QList<qint32> found = firstPieces(bytes);
    for (int i = 0; i < pieces.size() && i < found.size(); ++i)
        if (pieces[i] == 0 && found[i] > 0)
            found[i] = 0;
    QCOMPARE(found, pieces);
    // The total is the int32 right after the title, at offset 4 plus the title's byte length.
    QCOMPARE(int32At(bytes, 4 + int32At(bytes, 0)), qint32(content.size())); // total

    // Into another folder: the stored file name, its case and its date.
    const QString target = dir.filePath(QStringLiteral("恢复"));
    QVERIFY(backup.Restore(archive, target));
    const QString restored = target + QStringLiteral("/BX快递单.frf");
    QCOMPARE(readFile(restored), content);
    // Stored dates keep seconds in two-second steps, like the packed date in
    // archiveOfAnotherProgram, so both sides are compared halved: epoch seconds 41 and 40 both
    // give 20.
    QCOMPARE(QFileInfo(restored).lastModified().toSecsSinceEpoch() / 2,
             QFileInfo(source + QStringLiteral("/BX快递单.frf")).lastModified().toSecsSinceEpoch() /
                 2);
    // List reads the entries without writing files; one source file gives one entry whose size is
    // the content length, 0 for the empty row.
    const QList<TKWBackupFile::Entry> entries = backup.List(archive);
    QCOMPARE(entries.size(), 1);
    QCOMPARE(entries[0].size, qint64(content.size()));
}

void BackupArchiveTest::emptyFolder()
{
    QTemporaryDir dir;
    QDir().mkpath(dir.filePath(QStringLiteral("empty")));
    TKWBackupFile backup;
    QVERIFY(backup.Backup(dir.filePath(QStringLiteral("empty")),
                          dir.filePath(QStringLiteral("a.bak"))));
    // Title "", total 0, count 0, the end.
    QCOMPARE(readFile(dir.filePath(QStringLiteral("a.bak"))), QByteArray(16, '\0'));
    // An archive without entries still restores successfully.
    QVERIFY(
        backup.Restore(dir.filePath(QStringLiteral("a.bak")), dir.filePath(QStringLiteral("out"))));
}

void BackupArchiveTest::volumes()
{
    QTemporaryDir dir;
    const QString source = dir.filePath(QStringLiteral("data"));
    QDir().mkpath(source);
    // 100000 raw bytes need at least three volumes of 40000, so OnNeedDisk is asked at least for
    // disks 2 and 3.
    const QByteArray big = randomBytes(100000);
    writeFile(source + QStringLiteral("/a.db"), big);
    writeFile(source + QStringLiteral("/b.jpg"), compressible(30000));
    const QString archive = dir.filePath(QStringLiteral("backup.bak"));
    TKWBackupFile backup;
    backup.MaxSize = 40000;
    QList<int> asked;
    // OnNeedDisk gets the number of the volume about to be written; leaving the bool as given lets
    // the backup go on, as the QVERIFY below shows.
    backup.OnNeedDisk = [&asked](int disk, bool&) { asked << disk; };
    QVERIFY(backup.Backup(source, archive));
    // Volumes 2, 3, … each asked for once, none bigger than the limit.
    QVERIFY(asked.size() >= 2);
    for (int i = 0; i < asked.size(); ++i) {
        QCOMPARE(asked[i], i + 2);
        const QFileInfo volume(TKWBackupFile::VolumeName(archive, i + 2));
        QVERIFY2(volume.exists() && volume.size() <= 40000, qPrintable(volume.fileName()));
    }
    QCOMPARE(TKWBackupFile::VolumeName(archive, 2), dir.filePath(QStringLiteral("backup.bak.002")));
    QVERIFY(QFileInfo(archive).size() <= 40000);

    // The recording callback stays set for the restore, so any request for a disk during it would
    // show up in asked.
    asked.clear();
    QVERIFY(backup.Restore(archive, dir.filePath(QStringLiteral("out"))));
    QCOMPARE(asked, QList<int>{}); // every volume was there
    QCOMPARE(readFile(dir.filePath(QStringLiteral("out/a.db"))), big);
    QCOMPARE(readFile(dir.filePath(QStringLiteral("out/b.jpg"))), compressible(30000));
    // value(0) gives a default Entry on an empty list rather than reading out of range; the first
    // entry is a.db with its full size.
    QCOMPARE(backup.List(archive).value(0).size, qint64(big.size()));
}

void BackupArchiveTest::stoppedBackupLeavesNothing()
{
    QTemporaryDir dir;
    const QString source = dir.filePath(QStringLiteral("data"));
    QDir().mkpath(source);
    writeFile(source + QStringLiteral("/a.db"), randomBytes(100000));
    TKWBackupFile backup;
    backup.MaxSize = 40000;
    backup.OnNeedDisk = [](int, bool& go) { go = false; }; // Cancel at the second disk
    // Refusing disk 2 makes Backup fail, and no archive or volume may remain; the source is a
    // folder, so QDir::Files then lists nothing.
    QVERIFY(!backup.Backup(source, dir.filePath(QStringLiteral("backup.bak"))));
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files), QStringList{});
}

// Written as another program of this format writes: lower-cased Windows
// paths, a raw and a compressed piece, a volume break in the middle of a file.
void BackupArchiveTest::archiveOfAnotherProgram()
{
    QTemporaryDir dir;
    const QByteArray first = randomBytes(300);
    const QByteArray second = compressible(5000);
    // The second file is packed with zlib at level 1 into a buffer of compressBound size, then cut
    // to the length compress2 reports, giving a positive piece length the reader must inflate.
    QByteArray packed(compressBound(uLong(second.size())), '\0');
    uLongf packedSize = uLongf(packed.size());
    QCOMPARE(compress2(reinterpret_cast<Bytef*>(packed.data()), &packedSize,
                       reinterpret_cast<const Bytef*>(second.constData()), uLong(second.size()), 1),
             Z_OK);
    packed.resize(int(packedSize));
    // A Windows path with backslashes; only the part after the last backslash becomes the restored
    // name, which the test expects as out/数据.db.
    const QByteArray gbkName =
        QByteArray("c:\\kwfast\\data\\") + QByteArray::fromHex("cafdbedd") + ".db";
    // A DOS date in the high 16 bits and time in the low: year 44 + 1980 = 2024, month 3, day 5,
    // hour 10, minute 30, seconds 0, matching the 2024-03-05 10:30 the last check expects.
    const QByteArray dos = int32(qint32((44u << 9 | 3u << 5 | 5u) << 16 | (10u << 11 | 30u << 5)));
    // Volume one: total 5300 = 300 raw + 5000 unpacked, one entry whose section holds the raw
    // piece of -300, then 0 ends the pieces and the NEXT:DISK002 string sends the reader on in the
    // middle of the file.
    writeFile(dir.filePath(QStringLiteral("old.bak")),
              string("title") + int32(5300) + int32(1) + string(gbkName) + dos +
                  QByteArray("EC2\0", 4) + int32(-300) + first + int32(0) + string("NEXT:DISK002"));
    // The reader finds this volume as old.002 beside old.bak, while VolumeName appends the number;
    // it continues the same file with a new EC2 section, one compressed piece, 0 ending the pieces
    // and 0 ending the archive.
    writeFile(dir.filePath(QStringLiteral("old.002")),
              QByteArray("EC2\0", 4) + int32(qint32(packed.size())) + packed + int32(0) + int32(0));
    TKWBackupFile backup;
    QVERIFY(backup.Restore(dir.filePath(QStringLiteral("old.bak")),
                           dir.filePath(QStringLiteral("out"))));
    const QString restored = dir.filePath(QStringLiteral("out/数据.db"));
    QCOMPARE(readFile(restored), first + second);
    QCOMPARE(QFileInfo(restored).lastModified(), QDateTime(QDate(2024, 3, 5), QTime(10, 30)));
}

void BackupArchiveTest::damagedArchives_data()
{
    QTest::addColumn<QByteArray>("bytes");
    // The rows expect 3 where the bytes end too soon, 6 where a piece does not inflate, and 5 for
    // the other rejected structures.
    QTest::addColumn<int>("code");
    QTest::addColumn<QByteArray>("volume2"); // bad.bak.002 when not empty
    // entry is a name with a zero date, the part before a section; abc is a whole section holding
    // one raw piece of 3 bytes.
    const QByteArray entry = string("a.db") + int32(0);
    const QByteArray abc = QByteArray("EC2\0", 4) + int32(-3) + "abc" + int32(0);
    // Builds an empty title, total 3, the given count and one entry with abc; callers append the
    // int32(0) that ends the archive or further entries, so each row changes only what it tests.
    auto oneFile = [&abc](const QByteArray& name, qint32 count = 1) {
        return string("") + int32(3) + int32(count) + string(name) + int32(0) + abc;
    };
    // Names whose file part is no file: the folder itself would be replaced.
    for (const char* name : {"data/", "c:\\kw\\", ".", "kw/..", "kw\\."})
        QTest::newRow(qPrintable(QStringLiteral("name \"%1\"").arg(QLatin1String(name))))
            << oneFile(name) + int32(0) << 5 << QByteArray();
    // Found by fuzz_backup: written as "a.db", not as the name listed.
    QTest::newRow("a NUL inside a name")
        << oneFile(QByteArray("a.db\0.txt", 9)) + int32(0) << 5 << QByteArray();
    // Entries are restored by the part after the last separator, so "a.db" and "b/a.db" would land
    // on one file; the archive must be refused.
    QTest::newRow("one name twice")
        << oneFile("a.db", 2) + string("b/a.db") + int32(0) + abc + int32(0) << 5 << QByteArray();
    // Count 2 with one entry: the end marker comes where a second name is due.
    QTest::newRow("count above the files") << oneFile("a.db", 2) + int32(0) << 5 << QByteArray();
    // Volumes: only the next one is taken, and its bytes must add up.
    const QByteArray broken = string("") + int32(8) + int32(1) + entry + QByteArray("EC2\0", 4) +
                              int32(-3) + "abc" + int32(0);
    // rest supplies the missing 5 bytes, so 3 + 5 matches the total 8 in broken; in the next three
    // rows only the volume marker is wrong.
    const QByteArray rest = QByteArray("EC2\0", 4) + int32(-5) + "defgh" + int32(0) + int32(0);
    // Each row also writes rest as bad.bak.002, so a reader following the marker without checking
    // its number would find a volume there.
    QTest::newRow("NEXT:DISK to itself") << broken + string("NEXT:DISK001") << 5 << rest;
    QTest::newRow("NEXT:DISK skips one") << broken + string("NEXT:DISK003") << 5 << rest;
    QTest::newRow("NEXT:DISK without digits") << broken + string("NEXT:DISK") << 5 << rest;
    // Here the number is right, but the volume holds 4 bytes: 3 + 4 = 7 falls short of the total
    // 8.
    QTest::newRow("a volume of another set")
        << broken + string("NEXT:DISK002") << 5
        << QByteArray("EC2\0", 4) + int32(-4) + "defg" + int32(0) + int32(0);
    // Bounded memory: no piece beyond 16 384 bytes, no name beyond 64 KB.
    QTest::newRow("a piece too long")
        << string("") + int32(20000) + int32(1) + entry + QByteArray("EC2\0", 4) + int32(-20000) +
               QByteArray(20000, 'x') + int32(0) + int32(0)
        << 5 << QByteArray();
    // The name's 70000 bytes are present but nothing follows them; code 5 rather than the 3 of a
    // cut-short input shows the length is refused before the missing date is reached.
    QTest::newRow("a name too long")
        << string("") + int32(0) + int32(1) + string(QByteArray(70000, 'n')) << 5 << QByteArray();
    // The title claims 5 bytes but only 2 follow.
    QTest::newRow("cut in the header") << QByteArray("\x05\0\0\0ab", 6) << 3 << QByteArray();
    // A section must open with "EC2\0"; "EC3\0" is refused.
    QTest::newRow("section without EC2")
        << string("") + int32(3) + int32(1) + entry + QByteArray("EC3\0", 4) << 5 << QByteArray();
    // -300 announces 300 raw bytes, but only 3 follow.
    QTest::newRow("cut in a piece") << string("") + int32(3) + int32(1) + entry +
                                           QByteArray("EC2\0", 4) + int32(-300) + QByteArray("abc")
                                    << 3 << QByteArray();
    // A positive length marks the piece as compressed, and "abc" is not a zlib stream.
    QTest::newRow("a piece that does not inflate")
        << string("") + int32(3) + int32(1) + entry + QByteArray("EC2\0", 4) + int32(3) +
               QByteArray("abc") + int32(0) + int32(0)
        << 6 << QByteArray();
    // The 0 right after "EC2\0" ends the pieces, but the int32 that ends the archive never comes.
    QTest::newRow("no end") << string("") + int32(3) + int32(1) + entry + QByteArray("EC2\0", 4) +
                                   int32(0)
                            << 3 << QByteArray();
}

void BackupArchiveTest::damagedArchives()
{
    QFETCH(QByteArray, bytes);
    QFETCH(int, code);
    QFETCH(QByteArray, volume2);
    QTemporaryDir dir;
    writeFile(dir.filePath(QStringLiteral("bad.bak")), bytes);
    // An empty volume2 means the row has no second volume on disk.
    if (!volume2.isEmpty())
        writeFile(dir.filePath(QStringLiteral("bad.bak.002")), volume2);
    TKWBackupFile backup;
    QStringList told;
    // Collecting the texts shows the failure is reported exactly once, with ErrorText(code) as its
    // text.
    backup.OnError = [&told](int, const QString& text) { told << text; };
    QVERIFY(!backup.Restore(dir.filePath(QStringLiteral("bad.bak")),
                            dir.filePath(QStringLiteral("out"))));
    QCOMPARE(backup.ErrorCode(), code);
    QCOMPARE(told, QStringList{TKWBackupFile::ErrorText(code)});
    // Without OnError the error box says it.
    ScriptedPrompter prompts;
    // With OnError cleared, the same failure must reach the error box instead, and prompts
    // collects what it says.
    backup.OnError = nullptr;
    backup.Restore(dir.filePath(QStringLiteral("bad.bak")), dir.filePath(QStringLiteral("out")));
    QCOMPARE(prompts.takeTexts(), QStringList{TKWBackupFile::ErrorText(code)});
}

// The backup of a database in use holds what was committed, nothing half
// written; the restore gives a database that opens with those rows.
void BackupArchiveTest::toolOnALiveDatabase()
{
    if (TestDatabase::onServer())
        QSKIP("a server database is backed up by the server's own tools");
    TestDatabase db;
    RunSQL(kDatabaseName,
           QStringLiteral("INSERT INTO KW_CLIENT_TABLE(CLIENT_RECORD_ID,CLIENT_NAME) "
                          "VALUES('1','张三')"));
    // A file named like a time stamp lies beside the database; the list below expects it first,
    // with its size 20000.
    writeFile(db.dbPath() + QStringLiteral("/240101090000"), compressible(20000));
    // The transaction stays open while the tool runs, so the second row is uncommitted; after the
    // rollback the restored copy must hold only the first row.
    QSqlDatabase::database(kDatabaseName).transaction();
    RunSQL(kDatabaseName,
           QStringLiteral("INSERT INTO KW_CLIENT_TABLE(CLIENT_RECORD_ID,CLIENT_NAME) "
                          "VALUES('2','李四')"));
    QTemporaryDir out;
    const QString archive = out.filePath(QStringLiteral("nightly.bak"));
    // The tool is a separate process, working while this connection still holds its open
    // transaction.
    ToolRun run = backupTool({QStringLiteral("create"), db.dbPath(), archive,
                              QStringLiteral("--title"), QStringLiteral("夜间备份")});
    QSqlDatabase::database(kDatabaseName).rollback();
    // An empty err shows the tool printed no warning, beyond merely exiting with 0.
    QCOMPARE(run.err, QString());
    QCOMPARE(run.exitCode, 0);

    run = backupTool({QStringLiteral("list"), archive});
    QCOMPARE(run.exitCode, 0);
    // Each list line starts with the full path and a tab; the photo line also carries its size
    // 20000 and another tab, and exactly two lines mean nothing else was archived.
    const QStringList lines = run.outLines();
    QCOMPARE(lines.size(), 2);
    QVERIFY(lines[0].startsWith(db.dbPath() + QStringLiteral("/240101090000\t20000\t")));
    QVERIFY(lines[1].startsWith(SqliteFilePath(db.dbPath()) + QLatin1Char('\t')));

    const QString restored = out.filePath(QStringLiteral("restored"));
    run = backupTool({QStringLiteral("restore"), archive, restored});
    QCOMPARE(run.exitCode, 0);
    QCOMPARE(readFile(restored + QStringLiteral("/240101090000")), compressible(20000));
    {
        // The scope ends copy and names before removeDatabase, which Qt needs so the connection is
        // no longer in use when it is removed.
        QSqlDatabase copy =
            QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("copy"));
        copy.setDatabaseName(SqliteFilePath(restored));
        QVERIFY(copy.open());
        // Only the committed row may come back.
        QSqlQuery names(QStringLiteral("SELECT CLIENT_NAME FROM KW_CLIENT_TABLE"), copy);
        QStringList found;
        while (names.next())
            found << names.value(0).toString();
        QCOMPARE(found, QStringList{QStringLiteral("张三")});
        copy.close();
    }
    QSqlDatabase::removeDatabase(QStringLiteral("copy"));

    // The program works on its folder: a restore into it waits; the folder stays.
    run = backupTool({QStringLiteral("restore"), archive, db.dbPath()});
    // Restoring into the folder the test database still uses is refused with exit 1, and the
    // database file stays in place.
    QCOMPARE(run.exitCode, 1);
    QVERIFY2(run.err.contains(QStringLiteral("请先退出程序")), qPrintable(run.err));
    QVERIFY(QFileInfo::exists(SqliteFilePath(db.dbPath())));
}

void BackupArchiveTest::toolRefusals_data()
{
    // Each row gives tool arguments, the exit code and text that err must contain; @broken and
    // @target stand for paths the test creates.
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QString>("said");
    // Usage errors exit with 2, refusals of the given paths with 1.
    QTest::newRow("no command") << QStringList{} << 2 << "usage:";
    // pack is not one of create, list and restore, so it is a usage error like a missing command.
    QTest::newRow("unknown command") << QStringList{"pack", "x"} << 2 << "usage:";
    QTest::newRow("missing folder")
        << QStringList{"create", "/nonexistent/kw", "x.bak"} << 1 << "没有找到数据库文件夹";
    QTest::newRow("list a broken archive")
        << QStringList{"list", "@broken"} << 1 << "不能读备份的文件";
    QTest::newRow("restore a broken archive")
        << QStringList{"restore", "@broken", "@target"} << 1 << "不能读备份的文件";
    QTest::newRow("missing archive")
        << QStringList{"list", "/nonexistent.bak"} << 1 << "没有找到备份文件";
    // A restore would replace it with the folder; its volumes would land among the files.
    QTest::newRow("archive inside the folder")
        << QStringList{"create", "@target", "@target/sub/kw.bak"} << 1
        << "备份文件不能保存在数据库文件夹中";
}

void BackupArchiveTest::toolRefusals()
{
    QFETCH(QStringList, args);
    QFETCH(int, exitCode);
    QFETCH(QString, said);
    QTemporaryDir dir;
    const QString broken = dir.filePath(QStringLiteral("broken.bak"));
    // A compressed piece length of 5 followed by only 2 bytes makes the archive end too soon, so
    // both list and restore fail on it.
    writeFile(broken, string("x") + int32(1) + int32(1) + string("a.db") + int32(0) +
                          QByteArray("EC2\0", 4) + int32(5) + "ab");
    const QString target = dir.filePath(QStringLiteral("target"));
    QDir().mkpath(target);
    // A marker file in target that every row must leave unchanged, including rows that never name
    // target.
    writeFile(target + QStringLiteral("/kwfast.sqlite"), "as it was");
    // Placeholders are replaced inside each argument, so "@target/sub/kw.bak" becomes a path under
    // target.
    for (QString& a : args)
        a.replace(QStringLiteral("@broken"), broken).replace(QStringLiteral("@target"), target);
    const ToolRun run = backupTool(args);
    QCOMPARE(run.exitCode, exitCode);
    QVERIFY2(run.err.contains(said), qPrintable(run.err));
    // A failed restore leaves the folder as it was, and no staging folder.
    QCOMPARE(readFile(target + QStringLiteral("/kwfast.sqlite")), QByteArray("as it was"));
    // broken.bak is a file and not listed; a staging folder left by a failed restore would show up
    // here beside target.
    QCOMPARE(QDir(dir.path()).entryList(QDir::Dirs | QDir::NoDotAndDotDot), QStringList{"target"});
}

void BackupArchiveTest::packingShrinksTheFile()
{
    if (TestDatabase::onServer())
        QSKIP("the server reclaims the space of deleted rows itself");
    TestDatabase db;
    QSqlDatabase connection = QSqlDatabase::database(kDatabaseName);
    // One transaction holds the 3000 inserts, each with a 60-character CLIENT_ADD of one repeated
    // CJK character.
    connection.transaction();
    QSqlQuery insert(connection);
    insert.prepare(
        QStringLiteral("INSERT INTO KW_CLIENT_TABLE(CLIENT_RECORD_ID,CLIENT_ADD) VALUES(?,?)"));
    for (int i = 0; i < 3000; ++i) {
        insert.addBindValue(QString::number(i));
        insert.addBindValue(QString(60, QChar(0x5317)));
        insert.exec();
    }
    connection.commit();
    RunSQL(kDatabaseName,
           QStringLiteral("DELETE FROM KW_CLIENT_TABLE WHERE CLIENT_RECORD_ID <> '7'"));
    // Measured after the delete, so only PackAllTables can account for the file dropping below
    // half of this size.
    const qint64 before = QFileInfo(SqliteFilePath(db.dbPath())).size();
    PackAllTables(kDatabaseName);
    const qint64 after = QFileInfo(SqliteFilePath(db.dbPath())).size();
    QVERIFY2(after < before / 2, qPrintable(QStringLiteral("%1 -> %2").arg(before).arg(after)));
    // The one remaining row must survive the pack.
    QCOMPARE(
        GetSQLValue(kDatabaseName, QStringLiteral("SELECT CLIENT_RECORD_ID FROM KW_CLIENT_TABLE")),
        QStringLiteral("7"));
}

void BackupArchiveTest::fileListAndRestoreModes()
{
    QTemporaryDir dir;
    const QString source = dir.filePath(QStringLiteral("data"));
    QDir().mkpath(source);
    writeFile(source + QStringLiteral("/a.db"), "new a");
    writeFile(source + QStringLiteral("/b.db"), "new b");
    const QString archive = dir.filePath(QStringLiteral("ids.bak"));
    TKWBackupFile backup;
    // SaveFileID makes Backup write a name list before the files, which the checks below find.
    backup.SaveFileID = true;
    QVERIFY(backup.Backup(source, archive));
    // The name list goes first, under FILE:LIST, and is never written out.
    const QByteArray bytes = readFile(archive);
    // header is the offset just past title, total and count: 4 + title length + 8.
    const qsizetype header = 4 + int32At(bytes, 0) + 8;
    // The first entry's name begins after its 4-byte length.
    QCOMPARE(bytes.mid(header + 4, 9), QByteArray("FILE:LIST"));
    // The count at header - 4 is 2, the two source files.
    QCOMPARE(int32At(bytes, header - 4), 2); // the count leaves it out
    // List leaves the name list out as well.
    QCOMPARE(backup.List(archive).size(), 2);

    const QString target = dir.filePath(QStringLiteral("target"));
    QDir().mkpath(target);
    writeFile(target + QStringLiteral("/a.db"), "old a");
    // NoOverwrite writes only files the target lacks: old a.db stays, b.db is added.
    backup.Restoring = TKWBackupFile::RestoreMode::NoOverwrite;
    QVERIFY(backup.Restore(archive, target));
    QCOMPARE(readFile(target + QStringLiteral("/a.db")), QByteArray("old a"));
    QCOMPARE(readFile(target + QStringLiteral("/b.db")), QByteArray("new b"));
    QCOMPARE(QDir(target).entryList(QDir::Files), (QStringList{"a.db", "b.db"}));
    // Existing writes only files the target already has: a.db is replaced, and b.db, removed
    // first, is not brought back.
    backup.Restoring = TKWBackupFile::RestoreMode::Existing;
    QFile::remove(target + QStringLiteral("/b.db"));
    QVERIFY(backup.Restore(archive, target));
    QCOMPARE(readFile(target + QStringLiteral("/a.db")), QByteArray("new a"));
    QVERIFY(!QFileInfo::exists(target + QStringLiteral("/b.db")));
}

// Stopped half-way (the stop button), the restore leaves the database
// folder as it was.
void BackupArchiveTest::stoppedRestoreLeavesTheFolder()
{
    QTemporaryDir dir;
    const QString source = dir.filePath(QStringLiteral("data"));
    QDir().mkpath(source);
    // A large raw file, so the restore is still under way when progress reaches 50.
    writeFile(source + QStringLiteral("/kwfast.sqlite"), randomBytes(200000));
    TKWBackupFile backup;
    const QString archive = dir.filePath(QStringLiteral("b.bak"));
    QVERIFY(backup.Backup(source, archive));
    const QString target = dir.filePath(QStringLiteral("live"));
    QDir().mkpath(target);
    writeFile(target + QStringLiteral("/kwfast.sqlite"), "the database as it was");
    // go turns false once percent reaches 50, stopping the restore partway.
    backup.OnProgress = [](const QString&, int percent, bool& go) { go = percent < 50; };
    QString failure;
    // RestoreDatabaseFolder must report the stop as a failure.
    QVERIFY(!RestoreDatabaseFolder(backup, archive, target, &failure));
    QCOMPARE(readFile(target + QStringLiteral("/kwfast.sqlite")),
             QByteArray("the database as it was"));
    // Only data and live remain, so any staging folder of the partial restore is gone.
    QCOMPARE(QDir(dir.path()).entryList(QDir::Dirs | QDir::NoDotAndDotDot),
             (QStringList{"data", "live"}));
}

namespace {

// A small sound SQLite database at `path`.
void makeDatabase(const QString& path, const QString& name)
{
    {
        // The inner scope ends db and q before removeDatabase, so no handle is left on the
        // connection when it is dropped.
        QSqlDatabase db =
            QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("mk"));
        db.setDatabaseName(path);
        QVERIFY(db.open());
        QSqlQuery q(db);
        QVERIFY(q.exec(QStringLiteral("CREATE TABLE KW_CLIENT_TABLE(CLIENT_NAME TEXT)")));
        // name is put into the SQL text with arg; callers pass fixed names without quotes.
        QVERIFY(q.exec(QStringLiteral("INSERT INTO KW_CLIENT_TABLE VALUES('%1')").arg(name)));
        q.finish();
        db.close();
    }
    QSqlDatabase::removeDatabase(QStringLiteral("mk"));
}

QStringList filesIn(const QString& folder)
{
    // Files and hidden files, sorted by name, so two folders compare equal only with the same file
    // names; subfolders are not listed.
    return QDir(folder).entryList(QDir::Files | QDir::Hidden, QDir::Name);
}

} // namespace

// Two sets a day apart have volumes of their own; an archive named like a
// volume neither overwrites itself nor another archive.
void BackupArchiveTest::volumesOfTwoSets()
{
    QTemporaryDir dir;
    const QString source = dir.filePath(QStringLiteral("data"));
    QDir().mkpath(source);
    TKWBackupFile backup;
    backup.MaxSize = 40000;
    // OnNeedDisk does nothing, so every needed volume is written; OnError is silenced for the
    // failure expected at the end.
    backup.OnNeedDisk = [](int, bool&) {};
    backup.OnError = [](int, const QString&) {};
    QByteArray first;
    // Each content is 60000 random bytes plus the archive name, more than MaxSize 40000, so each
    // archive gets a volume 2; the name at the end tells the restored files apart.
    for (const char* name : {"kw.2024-05-01", "kw.2024-05-02", "x.002"}) {
        const QByteArray content = randomBytes(60000) + name;
        if (first.isEmpty())
            first = content;
        writeFile(source + QStringLiteral("/a.db"), content);
        QVERIFY(backup.Backup(source, dir.filePath(QLatin1String(name))));
    }
    // VolumeName appends .002 to the whole name: kw.2024-05-01.002, and x.002.002 for the archive
    // x.002; the dated names never yield kw.002.
    QVERIFY(QFileInfo::exists(dir.filePath(QStringLiteral("kw.2024-05-01.002"))));
    QVERIFY(QFileInfo::exists(dir.filePath(QStringLiteral("x.002.002"))));
    QVERIFY(!QFileInfo::exists(dir.filePath(QStringLiteral("kw.002"))));
    QVERIFY(backup.Restore(dir.filePath(QStringLiteral("kw.2024-05-01")),
                           dir.filePath(QStringLiteral("out"))));
    QCOMPARE(readFile(dir.filePath(QStringLiteral("out/a.db"))), first);
    QVERIFY(
        backup.Restore(dir.filePath(QStringLiteral("x.002")), dir.filePath(QStringLiteral("x"))));
    QVERIFY(readFile(dir.filePath(QStringLiteral("x/a.db"))).endsWith("x.002"));

    // "kw" would need "kw.002" for its second volume: an archive holds that name.
    const QByteArray other = readFile(dir.filePath(QStringLiteral("x.002")));
    // An archive renamed to kw.002 now holds the name that a backup to kw would need for its
    // second volume.
    QVERIFY(QFile::rename(dir.filePath(QStringLiteral("x.002")),
                          dir.filePath(QStringLiteral("kw.002"))));
    // The backup refuses to overwrite it with CannotWriteArchive, keeps kw.002 as it was, and
    // leaves no kw.
    QVERIFY(!backup.Backup(source, dir.filePath(QStringLiteral("kw"))));
    QCOMPARE(backup.ErrorCode(), int(TKWBackupFile::CannotWriteArchive));
    QCOMPARE(readFile(dir.filePath(QStringLiteral("kw.002"))), other);
    QVERIFY(!QFileInfo::exists(dir.filePath(QStringLiteral("kw"))));
}

// A failed backup over an existing archive leaves it whole: while the new
// one is written (a kill would find this) and after it failed.
void BackupArchiveTest::failedCreateKeepsTheOldArchive()
{
    QTemporaryDir dir;
    const QString source = dir.filePath(QStringLiteral("data"));
    QDir().mkpath(source);
    writeFile(source + QStringLiteral("/a.db"), randomBytes(100000));
    const QString archive = dir.filePath(QStringLiteral("kw.bak"));
    TKWBackupFile backup;
    backup.MaxSize = 40000;
    backup.OnNeedDisk = [](int, bool&) {};
    // The first backup spans volumes, so both the archive and its volume 2 are kept for
    // comparison.
    QVERIFY(backup.Backup(source, archive));
    const QByteArray old = readFile(archive);
    const QByteArray oldVolume = readFile(TKWBackupFile::VolumeName(archive, 2));
    const QStringList before = filesIn(dir.path());

    // 90003 new bytes need three volumes of 40000, so disk 3 will be asked for.
    writeFile(source + QStringLiteral("/a.db"), randomBytes(90000) + "new");
    bool untouched = true;
    // At each progress call neither the old archive nor its volume 2 may have changed yet, so the
    // new backup must write elsewhere until it completes.
    backup.OnProgress = [&](const QString&, int, bool&) {
        untouched = untouched && readFile(archive) == old &&
                    readFile(TKWBackupFile::VolumeName(archive, 2)) == oldVolume;
    };
    backup.OnNeedDisk = [](int disk, bool& go) { go = disk < 3; }; // stopped at the third
    QVERIFY(!backup.Backup(source, archive));
    QVERIFY(untouched);
    QCOMPARE(readFile(archive), old);
    QCOMPARE(readFile(TKWBackupFile::VolumeName(archive, 2)), oldVolume);
    QCOMPARE(filesIn(dir.path()), before); // no temporary file left

    // Completed, the new archive replaces the old one.
    backup.OnNeedDisk = [](int, bool&) {};
    backup.OnProgress = nullptr;
    QVERIFY(backup.Backup(source, archive));
    QVERIFY(backup.Restore(archive, dir.filePath(QStringLiteral("out"))));
    QVERIFY(readFile(dir.filePath(QStringLiteral("out/a.db"))).endsWith("new"));
}

// Entries of empty files take room too: many of them, and a file that ends
// just short of the limit, keep every volume within it.
void BackupArchiveTest::volumesNeverExceedTheSize()
{
    QTemporaryDir dir;
    const QString source = dir.filePath(QStringLiteral("data"));
    QDir().mkpath(source);
    // 39000 raw bytes leave under 1000 bytes of room in a 40000-byte volume.
    writeFile(source + QStringLiteral("/0.db"), randomBytes(39000));
    // Each of the 600 empty files has a 100-digit zero-padded name, so each entry costs at least 4
    // + 100 bytes of name and 4 of date, over 64800 bytes in all.
    for (int i = 0; i < 600; ++i)
        writeFile(source + QStringLiteral("/%1").arg(i, 100, 10, QLatin1Char('0')), QByteArray());
    const QString archive = dir.filePath(QStringLiteral("kw.bak"));
    TKWBackupFile backup;
    backup.MaxSize = 40000;
    int volumes = 1;
    // Keeps the last disk asked for, which is the number of volumes when disks are asked in order.
    backup.OnNeedDisk = [&volumes](int disk, bool&) { volumes = disk; };
    QVERIFY(backup.Backup(source, archive));
    // At least 3: the large file nearly fills the first, and 64800 bytes of entries need two more.
    QVERIFY(volumes >= 3);
    for (int v = 1; v <= volumes; ++v) {
        const QFileInfo file(v == 1 ? archive : TKWBackupFile::VolumeName(archive, v));
        QVERIFY2(file.size() <= 40000,
                 qPrintable(QStringLiteral("%1: %2").arg(v).arg(file.size())));
    }
    QVERIFY(backup.Restore(archive, dir.filePath(QStringLiteral("out"))));
    // All 601 names come back, compared with hidden names included.
    QCOMPARE(filesIn(dir.filePath(QStringLiteral("out"))), filesIn(source));
    QCOMPARE(readFile(dir.filePath(QStringLiteral("out/0.db"))), randomBytes(39000));
}

void BackupArchiveTest::restoreChecksTheDatabase_data()
{
    QTest::addColumn<QString>("archived"); // the archive's files, by kind
    QTest::addColumn<QString>("present");  // what the folder holds before
    QTest::addColumn<QString>("refusal");  // empty: restored
    // Parts of the expected err text, one for a folder without a database and one for a damaged
    // database.
    const QString none = QStringLiteral("没有数据库文件");
    const QString damaged = QStringLiteral("已损坏");
    // A photo alone over a folder with a database would leave no database there, so it is refused.
    QTest::newRow("one photo over a database") << "photo"
                                               << "database" << none;
    QTest::newRow("one photo into a new folder") << "photo"
                                                 << "nothing" << none;
    // garbage is compressible text written where the database file goes.
    QTest::newRow("a database that is not one") << "garbage,photo"
                                                << "database" << damaged;
    // cut keeps the first 5000 bytes of a sound database.
    QTest::newRow("a database cut short") << "cut"
                                          << "database" << damaged;
    QTest::newRow("a sound database") << "database,photo"
                                      << "database"
                                      << "";
    QTest::newRow("a sound database into a new folder") << "database"
                                                        << "nothing"
                                                        << "";
    // A server's shared folder: pictures and templates only, the tables are
    // restored with the server's tools.
    QTest::newRow("pictures of a server's folder") << "photo"
                                                   << "photo"
                                                   << "";
}

// The restored folder must hold a database SQLite can use; else the tool
// says why and the folder stays as it was.
void BackupArchiveTest::restoreChecksTheDatabase()
{
    if (TestDatabase::onServer())
        QSKIP("the same on both engines: run once");
    QFETCH(QString, archived);
    QFETCH(QString, present);
    QFETCH(QString, refusal);
    QTemporaryDir dir;
    const QString source = dir.filePath(QStringLiteral("source"));
    QDir().mkpath(source);
    const QString sound = dir.filePath(QStringLiteral("sound.sqlite"));
    makeDatabase(sound, QStringLiteral("备份的"));
    // Each kind in archived adds one file to the source; the database-like kinds write at
    // SqliteFilePath(source).
    for (const QString& kind : archived.split(QLatin1Char(','))) {
        if (kind == QLatin1String("photo"))
            writeFile(source + QStringLiteral("/240101090000"), compressible(3000));
        else if (kind == QLatin1String("garbage"))
            writeFile(SqliteFilePath(source), compressible(9000));
        else if (kind == QLatin1String("cut"))
            writeFile(SqliteFilePath(source), readFile(sound).left(5000));
        else
            QVERIFY(QFile::copy(sound, SqliteFilePath(source)));
    }
    const QString archive = dir.filePath(QStringLiteral("kw.bak"));
    TKWBackupFile backup;
    // Backup succeeds even with garbage or cut; only the tool's restore checks the database.
    QVERIFY(backup.Backup(source, archive));
    const QString target = dir.filePath(QStringLiteral("target"));
    if (present == QLatin1String("database")) {
        QDir().mkpath(target);
        makeDatabase(SqliteFilePath(target), QStringLiteral("原来的"));
    } else if (present == QLatin1String("photo")) {
        QDir().mkpath(target);
        writeFile(target + QStringLiteral("/231231090000"), "old photo");
    }
    // Without a database in target this is "<missing>", and a refused restore must leave it
    // missing.
    const QByteArray before = readFile(SqliteFilePath(target));

    const ToolRun run = backupTool({QStringLiteral("restore"), archive, target});
    if (refusal.isEmpty()) {
        QCOMPARE(run.err, QString());
        QCOMPARE(run.exitCode, 0);
        // Success shows as a file from the archive: the photo when one was archived, else
        // kwfast.sqlite.
        QVERIFY(QFileInfo::exists(target + QStringLiteral("/") +
                                  (archived.contains(QLatin1String("photo"))
                                       ? QStringLiteral("240101090000")
                                       : QStringLiteral("kwfast.sqlite"))));
    } else {
        QCOMPARE(run.exitCode, 1);
        QVERIFY2(run.err.contains(refusal), qPrintable(run.err));
        QCOMPARE(readFile(SqliteFilePath(target)), before);
        // No staging folder may remain, and target must not appear when it did not exist before.
        QCOMPARE(QDir(dir.path()).entryList(QDir::Dirs | QDir::NoDotAndDotDot),
                 present == QLatin1String("nothing") ? QStringList{QStringLiteral("source")}
                                                     : (QStringList{"source", "target"}));
    }
}

// Nothing the archive does not hold is lost: the replaced folder is kept
// under a dated name, also the archive that lay inside it. A folder reached
// through a link is replaced where it is; the link stays.
void BackupArchiveTest::restoreKeepsTheReplacedFolder()
{
    if (TestDatabase::onServer())
        QSKIP("the same on both engines: run once");
    // FixedClock fixes the time used in the kept folder's name, which the expected name spells as
    // 20240502-093015.
    FixedClock clock(QDateTime(QDate(2024, 5, 2), QTime(9, 30, 15)));
    QTemporaryDir dir;
    const QString source = dir.filePath(QStringLiteral("source"));
    QDir().mkpath(source);
    makeDatabase(SqliteFilePath(source), QStringLiteral("备份的"));
    const QString real = dir.filePath(QStringLiteral("real"));
    QDir().mkpath(real + QStringLiteral("/reports"));
    makeDatabase(SqliteFilePath(real), QStringLiteral("原来的"));
    writeFile(real + QStringLiteral("/reports/BX1"), "a template");
    // The archive is written inside the folder it will replace; Backup on the class accepts that,
    // unlike the tool's create.
    const QString archive = real + QStringLiteral("/kw.bak");
    TKWBackupFile backup;
    QVERIFY(backup.Backup(source, archive));
    const QString link = dir.filePath(QStringLiteral("data"));
    // data is a symbolic link to real, and the restore goes through the link.
    QVERIFY(QFile::link(real, link));

    QString failure;
    QString kept;
    QVERIFY2(RestoreDatabaseFolder(backup, archive, link, &failure, &kept), qPrintable(failure));
    // The kept name is the real folder's canonical path, not the link's, plus .before-restore- and
    // the fixed time.
    const QString expected =
        QFileInfo(real).canonicalFilePath() + QStringLiteral(".before-restore-20240502-093015");
    QCOMPARE(kept, expected);
    QVERIFY(QFileInfo(link).isSymLink());
    QCOMPARE(QFileInfo(link).canonicalFilePath(), QFileInfo(real).canonicalFilePath());
    // real now holds only what the archive holds, the database file, while the template and the
    // archive moved to the kept folder.
    QCOMPARE(filesIn(real), QStringList{QStringLiteral("kwfast.sqlite")});
    QCOMPARE(readFile(kept + QStringLiteral("/reports/BX1")), QByteArray("a template"));
    QVERIFY(QFileInfo::exists(kept + QStringLiteral("/kw.bak")));
    QVERIFY(QFileInfo::exists(kept + QStringLiteral("/kwfast.sqlite")));

    // The tool says where the replaced folder went.
    const ToolRun run =
        backupTool({QStringLiteral("restore"), kept + QStringLiteral("/kw.bak"), link});
    // The tool restores from the archive in the kept folder; only the prefix of the new kept name
    // is checked, not its time.
    QCOMPARE(run.exitCode, 0);
    QVERIFY2(
        run.out.contains(QFileInfo(real).canonicalFilePath() + QStringLiteral(".before-restore-")),
        qPrintable(run.out));
    QVERIFY(QFileInfo(link).isSymLink());
    QCOMPARE(filesIn(real), QStringList{QStringLiteral("kwfast.sqlite")});
}

// Names go as GB18030: what GBK holds is stored as before, the rest no
// longer turns into "?".
void BackupArchiveTest::namesOutsideGbk()
{
    QTemporaryDir dir;
    const QString source = dir.filePath(QStringLiteral("data"));
    QDir().mkpath(source);
    // "?.txt" holds a real question mark and must come back as its own file beside the emoji,
    // Korean and Chinese names.
    const QStringList names{QStringLiteral("😀.txt"), QStringLiteral("?.txt"),
                            QStringLiteral("한국.txt"), QStringLiteral("数据.db")};
    // Each file holds its own name in UTF-8, so names swapped on restore would show in the
    // contents.
    for (const QString& name : names)
        writeFile(source + QLatin1Char('/') + name, name.toUtf8());
    const QString archive = dir.filePath(QStringLiteral("kw.bak"));
    TKWBackupFile backup;
    QVERIFY(backup.Backup(source, archive));
    // The GBK-storable name appears as the same bytes that archiveOfAnotherProgram writes for its
    // file name.
    QVERIFY(readFile(archive).contains(QByteArray::fromHex("cafdbedd") + ".db"));
    QVERIFY(backup.Restore(archive, dir.filePath(QStringLiteral("out"))));
    // The same sorted names in both folders, so no name was lost or changed.
    QCOMPARE(filesIn(dir.filePath(QStringLiteral("out"))), filesIn(source));
    for (const QString& name : names)
        QCOMPARE(readFile(dir.filePath(QStringLiteral("out/")) + name), name.toUtf8());
}

// ":" in front is Qt's mark of a resource path, but here an ordinary file
// name: it is restored into the folder like any other.
void BackupArchiveTest::namesLikeResourcePaths()
{
    QTemporaryDir dir;
    const QString source = dir.filePath(QStringLiteral("data"));
    QDir().mkpath(source);
    writeFile(source + QStringLiteral("/:colon.txt"), "colon");
    writeFile(source + QStringLiteral("/kwfast.sqlite"), "tables");
    const QString archive = dir.filePath(QStringLiteral("kw.bak"));
    TKWBackupFile backup;
    QVERIFY(backup.Backup(source, archive));
    const QString out = dir.filePath(QStringLiteral("out"));
    QStringList targets;
    // OnRestoreFile gets each target path by reference; here it only records them, in the order
    // the files are restored.
    backup.OnRestoreFile = [&targets](QString& target, const QDateTime&, bool&) {
        targets << target;
    };
    // ErrorMessage is shown only when the restore fails.
    QVERIFY2(backup.Restore(archive, out), qPrintable(backup.ErrorMessage()));
    // The colon name lands in out like the other file.
    QCOMPARE(targets, (QStringList{out + QStringLiteral("/:colon.txt"),
                                   out + QStringLiteral("/kwfast.sqlite")}));
    QCOMPARE(readFile(out + QStringLiteral("/:colon.txt")), QByteArray("colon"));
    QCOMPARE(filesIn(out), filesIn(source));
}

void BackupArchiveTest::unstorableNames_data()
{
    QTest::addColumn<QByteArray>("name");
    // A backslash separates folders in the archive's Windows-style paths, as
    // archiveOfAnotherProgram shows, so this name cannot be stored as one file name.
    QTest::newRow("a backslash") << QByteArray("back\\slash");
    // The bytes 0xFF and 0xFE never occur in UTF-8, so this name has no exact QString form.
    QTest::newRow("not UTF-8") << QByteArray("bad\xff\xfe.txt");
}

// A name the archive cannot hold fails the backup loudly; nothing is lost
// without a word.
void BackupArchiveTest::unstorableNames()
{
    QFETCH(QByteArray, name);
    QTemporaryDir dir;
    const QString source = dir.filePath(QStringLiteral("data"));
    QDir().mkpath(source);
    // Built from raw bytes and created with POSIX open, since passing through a QString would
    // change bytes that are not UTF-8.
    const QByteArray path = QFile::encodeName(source) + '/' + name;
    const int fd = ::open(path.constData(), O_CREAT | O_WRONLY, 0644);
    QVERIFY(fd >= 0);
    ::close(fd);
    TKWBackupFile backup;
    // OnError is silenced; the code is checked instead.
    backup.OnError = [](int, const QString&) {};
    const QString archive = dir.filePath(QStringLiteral("kw.bak"));
    // The whole backup fails with UnstorableName rather than skipping the file, and no archive is
    // left.
    QVERIFY(!backup.Backup(source, archive));
    QCOMPARE(backup.ErrorCode(), int(TKWBackupFile::UnstorableName));
    QVERIFY(!QFileInfo::exists(archive));
    // The tool refuses the same folder with exit 1 and its own message, again leaving no archive.
    const ToolRun run = backupTool({QStringLiteral("create"), source, archive});
    QCOMPARE(run.exitCode, 1);
    QVERIFY2(run.err.contains(QStringLiteral("文件名不能保存到备份文件中")), qPrintable(run.err));
    QVERIFY(!QFileInfo::exists(archive));
    ::unlink(path.constData()); // a name QDir cannot remove
}

// Nothing waits for ever: a missing volume ends restore and list (the
// window asks, and may be told to stop); FIFOs and devices are not read.
void BackupArchiveTest::missingVolumesAndSpecialFiles()
{
    QTemporaryDir dir;
    const QString source = dir.filePath(QStringLiteral("data"));
    QDir().mkpath(source);
    makeDatabase(SqliteFilePath(source), QStringLiteral("张三"));
    writeFile(source + QStringLiteral("/a.jpg"), randomBytes(100000));
    // Opening a FIFO for reading blocks until a writer appears, so the backup must leave it out.
    QVERIFY(::mkfifo(QFile::encodeName(source + QStringLiteral("/pipe")).constData(), 0644) == 0);
    const QString archive = dir.filePath(QStringLiteral("kw.bak"));
    ToolRun run = backupTool({QStringLiteral("create"), source, archive,
                              QStringLiteral("--volume-size"), QStringLiteral("40000")});
    // With --volume-size 40000 the tool gets the limit MaxSize gives the class, so the 100000
    // random bytes span several volumes.
    QCOMPARE(run.err, QString());
    QCOMPARE(run.exitCode, 0);
    run = backupTool({QStringLiteral("list"), archive});
    QCOMPARE(run.exitCode, 0);
    // Two lines: the database and a.jpg.
    QCOMPARE(run.out.count(QLatin1Char('\n')), 2); // not the FIFO

    // Without volume 2 the set is incomplete.
    QVERIFY(QFile::remove(TKWBackupFile::VolumeName(archive, 2)));
    const QString out = dir.filePath(QStringLiteral("out"));
    // Both list and restore must end with exit 1 and name the missing volume instead of waiting
    // for it.
    for (const QStringList& args : {QStringList{QStringLiteral("list"), archive},
                                    QStringList{QStringLiteral("restore"), archive, out}}) {
        run = backupTool(args);
        QCOMPARE(run.exitCode, 1);
        QVERIFY2(run.err.contains(QStringLiteral("缺少第2卷")), qPrintable(run.err));
    }
    // The window asks for the volume; "否" stops the restore.
    ScriptedPrompter prompts;
    // This object has no OnNeedDisk, so the window asks for the volume; the queued false answers
    // that prompt and stops the restore.
    prompts.answers.enqueue(false);
    TKWBackupFile backup;
    backup.OnError = [](int, const QString&) {};
    QVERIFY(!backup.Restore(archive, dir.filePath(QStringLiteral("out"))));
    // The prompt is the only text shown; the error itself goes to the silent OnError.
    QCOMPARE(prompts.takeTexts(),
             QStringList{QStringLiteral("请插入一个空白的磁盘2并且按《确定》按钮继续。 ?")});
}

// Random damage to a small archive of two volumes: every run ends, with an
// error or the files, and writes nowhere but the destination.
void BackupArchiveTest::mutatedArchivesEndCleanly()
{
    QTemporaryDir dir;
    const QString source = dir.filePath(QStringLiteral("data"));
    QDir().mkpath(source);
    // Two files and an empty one, with MaxSize 40000, give exactly two volumes, as the entry check
    // in the loop expects.
    writeFile(source + QStringLiteral("/a.db"), randomBytes(30000));
    writeFile(source + QStringLiteral("/b.jpg"), compressible(20000));
    writeFile(source + QStringLiteral("/empty"), QByteArray());
    const QString archive = dir.filePath(QStringLiteral("kw.bak"));
    TKWBackupFile backup;
    backup.MaxSize = 40000;
    backup.OnNeedDisk = [](int, bool&) {};
    backup.OnError = [](int, const QString&) {};
    QVERIFY(backup.Backup(source, archive));
    // From here any request for a further volume is refused at once, so damage pointing at a later
    // volume ends the run.
    backup.OnNeedDisk = [](int, bool& go) { go = false; };
    const QString volume = TKWBackupFile::VolumeName(archive, 2);
    const QByteArray first = readFile(archive);
    const QByteArray second = readFile(volume);
    // Seed 7 makes the 400 damages the same on every run.
    QRandomGenerator random(7);
    const QString out = dir.filePath(QStringLiteral("out"));
    for (int round = 0; round < 400; ++round) {
        QByteArray a = first;
        QByteArray b = second;
        // Even rounds damage the archive, odd rounds volume 2; with round % 4, truncation always
        // hits the archive, a single changed byte always hits volume 2, and the int32 overwrite
        // alternates.
        QByteArray& bytes = round % 2 ? b : a;
        // at is always below the size, so the byte write stays in range; a cut at 0 leaves an
        // empty archive.
        const int at = int(random.bounded(bytes.size()));
        switch (round % 4) {
        case 0:
            bytes.truncate(at);
            break;
        case 1:
            bytes[at] = char(random.bounded(256));
            break;
        default:
            // qMin keeps the four bytes inside the buffer: at 39998 in 40000 bytes the write
            // starts at 39996.
            qToLittleEndian(qint32(random.generate()),
                            bytes.data() + qMin(at, int(bytes.size()) - 4));
        }
        // Both files are rewritten each round, so damage never carries over, and out is cleared so
        // each restore starts from nothing.
        writeFile(archive, a);
        writeFile(volume, b);
        QDir(out).removeRecursively();
        // Results are ignored: the run only has to end.
        backup.Restore(archive, out);
        backup.List(archive);
        // Whatever the damage, nothing may appear beside data, the two volumes and out, hidden
        // entries included.
        QCOMPARE(QDir(dir.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden),
                 (QStringList{"data", "kw.bak", "kw.bak.002"} +
                  (QFileInfo::exists(out) ? QStringList{"out"} : QStringList{})));
        // out may hold files but no folder, so no damaged name reaches a subfolder.
        QVERIFY(QDir(out).entryList(QDir::Dirs | QDir::NoDotAndDotDot).isEmpty());
    }
}

// QTEST_MAIN supplies main, which runs every private slot; the class is declared in this source,
// so its Q_OBJECT code comes from the moc include below.
QTEST_MAIN(BackupArchiveTest)
#include "tst_backup_archive.moc"
