// kwfast-print as a script runs it: the built program on the test's own
// database, its lines, exit status, PDF files and the records' status.
#include "barcode_scan.h"
#include "data/connection.h"
#include "data/helpers.h"
#include "model/command_print.h"
#include "model/demo_data.h"
#include "pdf_text.h"
#include "platform/config.h"
#include "platform/file_modes.h"
#include "platform/printers.h"
#include "test_database.h"
#include "tool_run.h"

#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QRandomGenerator>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QSysInfo>
#include <QTemporaryDir>
#include <QtTest>

// Drives kwfast-print in two ways: as a separate process (RunPrint, StartTool), and in this
// process through RunCommandPrint with a PDF printer backend swapped in. Each test gets a fresh
// demo database from init and an empty output folder.
class CommandPrintTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    // Runs before every test. It builds a new TestDatabase, installs the demo data into the
    // database the alias names (an empty error string means success) and makes a fresh temporary
    // folder, so no test sees another's records or pages.
    void init();
    // Runs after every test. It drops the folder and then the database, so the next init starts
    // from nothing.
    void cleanup();
    void printsEachUnprintedRecordOnce();
    void chooses_data();
    void chooses();
    void refuses_data();
    void refuses();
    void recordWithoutLayoutFailsAlone();
    void logsEachPrintWithItsKind();
    void pagesDrawnAheadHoldTheClaimedRecord();
    void stopLeavesNoPageDrawnAhead();
    void everyNamedKeyGetsItsLine();
    void courierAskedForBecomesTheRecords();
    void twoRunsShareOneFolder();
    void killedRunsClaimNothingFalse();
    void leftoversOfDeadRunsAreSettled();

private:
    // Held by unique_ptr so init can make them anew and cleanup destroy them for each test, rather
    // than once for the whole class.
    std::unique_ptr<TestDatabase> m_db;
    std::unique_ptr<QTemporaryDir> m_out;
};

namespace {

// Runs the built kwfast-print binary with these arguments and returns its exit code, output lines
// and error text.
ToolRun RunPrint(const QStringList& args)
{
    return RunTool(BuiltProgram(QStringLiteral("kwfast-print")), args);
}

// Counts client records matching a WHERE fragment. The fragment is pasted in as SQL text, so
// callers pass literals already quoted.
int Count(const QString& where)
{
    return GetSQLValue(kDatabaseName,
                       QStringLiteral("SELECT COUNT(*) FROM KW_CLIENT_TABLE WHERE ") + where)
        .toInt();
}

// A record is unprinted when STATUS is NULL or anything but the printed mark. The IS NULL arm is
// needed because <> never matches a NULL.
const QString kUnprinted = QStringLiteral("(STATUS IS NULL OR STATUS <> '已打单')");

// The first word of each record's line.
QStringList Verbs(const ToolRun& run)
{
    QStringList verbs;
    // Every line but the last is a record line. The last is the printed=/skipped=/failed= tally,
    // so it is dropped. With three record lines plus the tally, mid(0, 3) keeps the three.
    for (const QString& line : run.outLines().mid(0, run.outLines().size() - 1))
        verbs << line.section(QLatin1Char(' '), 0, 0);
    return verbs;
}

} // namespace

void CommandPrintTest::init()
{
    m_db = std::make_unique<TestDatabase>();
    QVERIFY(m_db->ok());
    QCOMPARE(InstallDemoData(config::ReadAlias(kAliasName)), QString());
    m_out = std::make_unique<QTemporaryDir>();
}

void CommandPrintTest::cleanup()
{
    m_out.reset();
    m_db.reset();
}

void CommandPrintTest::printsEachUnprintedRecordOnce()
{
    // The demo's e-waybills among them.
    QVERIFY(RunSQL(kDatabaseName, QStringLiteral("UPDATE KW_CLIENT_TABLE SET STATUS = '未打单' "
                                                 "WHERE FAST_NAME = '快运电子面单'")));
    // The demo must hold at least one unprinted record, or the rest of the test proves nothing.
    const int unprinted = Count(kUnprinted);
    QVERIFY(unprinted > 0);
    // Made by the run, whatever the umask: names, phones and addresses.
    const QString pages = m_out->filePath(QStringLiteral("pages"));
    const ToolRun first = RunPrint({QStringLiteral("--unprinted"), QStringLiteral("--pdf"), pages});
    QCOMPARE(ModeText(pages), QStringLiteral("0700"));
    // A record line reads "verb key courier path". section(' ', 3) with no end index takes
    // everything from the fourth word on, so a path containing spaces stays whole.
    for (const QString& line : first.outLines().mid(0, unprinted))
        QCOMPARE(ModeText(line.section(QLatin1Char(' '), 3)), QStringLiteral("0600"));
    QCOMPARE(first.exitCode, 0);
    // The tally counts every record found unprinted before the run, with none skipped or failed.
    QCOMPARE(first.outLines().last(),
             QStringLiteral("printed=%1 skipped=0 failed=0").arg(unprinted));
    QCOMPARE(Verbs(first), QStringList(unprinted, QStringLiteral("printed")));
    // Each line names its page, and the page exists.
    for (const QString& line : first.outLines().mid(0, unprinted))
        QVERIFY2(QFile::exists(line.section(QLatin1Char(' '), 3)), qPrintable(line));
    // Exactly one visible file per printed record. entryList(QDir::Files) leaves out hidden files.
    QCOMPARE(QDir(pages).entryList(QDir::Files).size(), unprinted);
    QCOMPARE(Count(kUnprinted), 0);
    // The e-waybills' barcodes read back as their records' numbers.
    int labels = 0;
    // Only lines whose third word is the e-waybill courier carry a barcode to read back. The key
    // is the second word.
    for (const QString& line : first.outLines().mid(0, unprinted)) {
        if (line.section(QLatin1Char(' '), 2, 2) != QStringLiteral("快运电子面单"))
            continue;
        ++labels;
        const QString key = line.section(QLatin1Char(' '), 1, 1);
        const QString number = GetSQLValue(
            kDatabaseName,
            QStringLiteral("SELECT FAST_ID FROM KW_CLIENT_TABLE WHERE CLIENT_RECORD_ID = ") +
                QuotedStr(key));
        // One PNG path is reused for every label, and it is removed after each check so the next
        // rasterisation starts with no file there.
        const QString png = m_out->filePath(QStringLiteral("page.png"));
        QVERIFY(!RasterisePdf(line.section(QLatin1Char(' '), 3), png).isNull());
        // ScanBarcodes returns one decoded value per line. The record's FAST_ID only has to be
        // among them.
        const QStringList read = ScanBarcodes(png).split(QLatin1Char('\n'));
        QVERIFY2(read.contains(number), qPrintable(key + QLatin1Char(' ') + read.join(u'|')));
        QVERIFY(QFile::remove(png));
    }
    // At least one e-waybill must have been checked, or the loop asserted nothing.
    QVERIFY(labels > 0);
    // Each printed record is stamped with the program's name in VERIFY_NAME.
    QCOMPARE(Count(QStringLiteral("VERIFY_NAME = 'kwfast-print'")), unprinted);

    // With no selection flag, the run picks unprinted records. None are left, so it prints nothing
    // and still exits 0 with the lone tally line.
    const ToolRun second = RunPrint({QStringLiteral("--pdf"), pages});
    QCOMPARE(second.exitCode, 0);
    QCOMPARE(second.outLines(), QStringList{QStringLiteral("printed=0 skipped=0 failed=0")});
}

void CommandPrintTest::chooses_data()
{
    // args and where hold placeholders. chooses swaps KEY1/KEY2 and FROM/TO for real keys and ISO
    // dates, bare in args and quoted in where, and swaps UNPRINTED for kUnprinted.
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<QString>("where"); // the records that must be printed
    QTest::addColumn<bool>("writes");

    QTest::newRow("two keys") << QStringList{"--record", "KEY1", "KEY2"}
                              << "CLIENT_RECORD_ID IN (KEY1, KEY2)" << true;
    // --all ignores the printed status, so every record (1 = 1) is expected.
    QTest::newRow("printed ones too") << QStringList{"--all"} << "1 = 1" << true;
    // A date range still takes only unprinted records, compared on CREATE_DATE.
    QTest::newRow("a date range, by the creation date")
        << QStringList{"--from", "FROM", "--to", "TO"}
        << "CREATE_DATE >= 'FROM' AND CREATE_DATE <= 'TO' AND UNPRINTED" << true;
    // A dry run lists the unprinted records as would-print lines, but writes no page and leaves
    // every status as it was.
    QTest::newRow("a dry run writes nothing") << QStringList{"--dry-run"} << "UNPRINTED" << false;
}

void CommandPrintTest::chooses()
{
    QFETCH(QStringList, args);
    QFETCH(QString, where);
    QFETCH(bool, writes);

    // Keys and dates of this database's demo records: two unprinted keys,
    // and the range of the middle third of the creation dates.
    const QStringList keys =
        GetSQLValue(kDatabaseName, QStringLiteral("SELECT MIN(CLIENT_RECORD_ID) || ',' || "
                                                  "MAX(CLIENT_RECORD_ID) FROM KW_CLIENT_TABLE "
                                                  "WHERE ") +
                                       kUnprinted)
            .split(QLatin1Char(','));
    // With no unprinted record, MIN and MAX are NULL, the concatenation is NULL and the split
    // gives one part. Two parts means both keys were found.
    QCOMPARE(keys.size(), 2);
    const QDate today = QDate::currentDate();
    // The window runs from twenty to five days before the current date, so it moves with the
    // clock.
    const QString from = today.addDays(-20).toString(Qt::ISODate);
    const QString to = today.addDays(-5).toString(Qt::ISODate);
    args.replaceInStrings(QStringLiteral("KEY1"), keys[0]);
    args.replaceInStrings(QStringLiteral("KEY2"), keys[1]);
    args.replaceInStrings(QStringLiteral("FROM"), from);
    args.replaceInStrings(QStringLiteral("TO"), to);
    where.replace(QStringLiteral("KEY1"), QuotedStr(keys[0]))
        .replace(QStringLiteral("KEY2"), QuotedStr(keys[1]))
        .replace(QStringLiteral("FROM"), from)
        .replace(QStringLiteral("TO"), to)
        .replace(QStringLiteral("UNPRINTED"), kUnprinted);
    // Every row must select at least one record, so an empty selection cannot pass by printing
    // nothing.
    const int expected = Count(where);
    QVERIFY(expected > 0);
    const int unprintedBefore = Count(kUnprinted);

    const ToolRun run = RunPrint(args + QStringList{QStringLiteral("--pdf"), m_out->path()});
    QCOMPARE(run.exitCode, 0);
    // One line per expected record plus the tally line.
    QCOMPARE(run.outLines().size(), expected + 1);
    const QString verb = writes ? QStringLiteral("printed") : QStringLiteral("would-print");
    QCOMPARE(Verbs(run), QStringList(expected, verb));
    // A dry run leaves the folder empty. Otherwise there is one page per record.
    QCOMPARE(QDir(m_out->path()).entryList(QDir::Files).size(), writes ? expected : 0);
    if (!writes)
        QCOMPARE(Count(kUnprinted), unprintedBefore);
}

void CommandPrintTest::refuses_data()
{
    // Status 1 is for values that parse but name nothing usable (courier, printer, reversed
    // range). Status 2, with the usage text, is for command lines that cannot be parsed or that
    // combine flags which exclude each other.
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("error");

    QTest::newRow("unknown courier") << QStringList{"--courier", "没有的快递", "--pdf", "OUT"} << 1
                                     << "kwfast-print: 没有这个快递: 没有的快递";
    QTest::newRow("unknown printer") << QStringList{"--printer", "no-such-queue"} << 1
                                     << "kwfast-print: 没有这个打印机: no-such-queue";
    QTest::newRow("dates the wrong way round")
        << QStringList{"--from", "2026-12-13", "--to", "2026-12-01", "--pdf", "OUT"} << 1
        << "kwfast-print: 开始日期在结束日期之后";
    // Neither --pdf nor --printer is given, so the pages have nowhere to go.
    QTest::newRow("no place for the pages") << QStringList{} << 2 << "usage: kwfast-print";
    QTest::newRow("both printer and pdf")
        << QStringList{"--printer", "x", "--pdf", "OUT"} << 2 << "usage: kwfast-print";
    QTest::newRow("unprinted and all")
        << QStringList{"--unprinted", "--all", "--pdf", "OUT"} << 2 << "usage: kwfast-print";
    // An impossible calendar day is a usage error (2), while a real but reversed range is refused
    // with 1.
    QTest::newRow("a date that is none")
        << QStringList{"--from", "2026-02-30", "--pdf", "OUT"} << 2 << "usage: kwfast-print";
    QTest::newRow("keys missing") << QStringList{"--record", "--pdf", "OUT"} << 2
                                  << "usage: kwfast-print";
}

void CommandPrintTest::refuses()
{
    QFETCH(QStringList, args);
    QFETCH(int, status);
    QFETCH(QString, error);

    const int unprinted = Count(kUnprinted);
    // OUT in the row's arguments becomes the temporary folder. replaceInStrings edits args in
    // place and returns it.
    const ToolRun run = RunPrint(args.replaceInStrings(QStringLiteral("OUT"), m_out->path()));
    QCOMPARE(run.exitCode, status);
    QVERIFY2(run.err.contains(error), qPrintable(run.err));
    // A refusal writes nothing to standard output, not even a tally, and changes no record and no
    // file.
    QVERIFY(run.outLines().isEmpty());
    QCOMPARE(Count(kUnprinted), unprinted);
    QCOMPARE(QDir(m_out->path()).entryList(QDir::Files).size(), 0);
}

// A record whose courier is gone, with no default to stand in, would waste
// another courier's form: it fails, the others print, the exit says so.
void CommandPrintTest::recordWithoutLayoutFailsAlone()
{
    // The lowest unprinted key, the one expected on the first output line.
    const QString key = GetSQLValue(
        kDatabaseName,
        QStringLiteral("SELECT MIN(CLIENT_RECORD_ID) FROM KW_CLIENT_TABLE WHERE ") + kUnprinted);
    // A courier name that no layout belongs to.
    RunSQL(kDatabaseName, QStringLiteral("UPDATE KW_CLIENT_TABLE SET FAST_NAME = '已删除的快递' "
                                         "WHERE CLIENT_RECORD_ID = ") +
                              QuotedStr(key));
    // Every courier loses its default, so nothing can stand in for the missing layout.
    RunSQL(kDatabaseName, QStringLiteral("UPDATE KW_FAST_NAME_TABLE SET FAST_DEFAULT = '否'"));
    const int unprinted = Count(kUnprinted);

    const ToolRun run = RunPrint({QStringLiteral("--pdf"), m_out->path()});
    QCOMPARE(run.exitCode, 1);
    QVERIFY2(run.outLines().first().startsWith(QStringLiteral("failed ") + key + QLatin1Char(' ')),
             qPrintable(run.outLines().first()));
    QCOMPARE(run.outLines().last(),
             QStringLiteral("printed=%1 skipped=0 failed=1").arg(unprinted - 1));
    // Only the failed record is still unprinted.
    QCOMPARE(Count(kUnprinted), 1);
}

void CommandPrintTest::logsEachPrintWithItsKind()
{
    const QString key = GetSQLValue(kDatabaseName, QStringLiteral("SELECT MIN(CLIENT_RECORD_ID) "
                                                                  "FROM KW_CLIENT_TABLE WHERE ") +
                                                       kUnprinted);
    // One named record, printed as the given user.
    const QStringList once{QStringLiteral("--record"), key,
                           QStringLiteral("--pdf"),    m_out->path(),
                           QStringLiteral("--user"),   QStringLiteral("王芳")};
    QCOMPARE(RunPrint(once).exitCode, 0);
    // --all prints it again: a reprint, with the command line's reason.
    const ToolRun again = RunPrint(QStringList{QStringLiteral("--all")} + once);
    QCOMPARE(again.exitCode, 0);
    const QString file = again.outLines().first().section(QLatin1Char(' '), 3);
    // Every log row of that record, from both runs.
    auto rows = OpenSQL(kDatabaseName,
                        QStringLiteral("SELECT PRINT_KIND, PRINT_USER, PRINTER_NAME, PRINT_REASON, "
                                       "PRINT_JOB FROM KW_PRINT_LOG_TABLE WHERE CLIENT_RECORD_ID "
                                       "= %1")
                            .arg(QuotedStr(key)));
    QStringList log;
    while (rows->next())
        log << QStringLiteral("%1|%2|%3|%4|%5")
                   .arg(rows->value(0).toString(), rows->value(1).toString(),
                        rows->value(2).toString(), rows->value(3).toString(),
                        QFileInfo(rows->value(4).toString()).fileName());
    // Both runs may fall in one second: compared as a set.
    QStringList expected{QStringLiteral("首次打印|王芳|PDF||waybill-00001.pdf"),
                         QStringLiteral("重打|王芳|PDF|命令行重打|") + QFileInfo(file).fileName()};
    log.sort();
    expected.sort();
    QCOMPARE(log, expected);
}

namespace {

// The records not yet printed, by key, and the files in `folder`, hidden
// ones too.
QStringList UnprintedKeys()
{
    QStringList keys;
    auto rows = OpenSQL(kDatabaseName, QStringLiteral("SELECT CLIENT_RECORD_ID FROM "
                                                      "KW_CLIENT_TABLE WHERE ") +
                                           kUnprinted + QStringLiteral(" ORDER BY 1"));
    while (rows->next())
        keys << rows->value(0).toString();
    return keys;
}

QStringList FilesIn(const QString& folder)
{
    // Hidden files are included so that dot-prefixed staging and reservation files show up.
    // Sorting by name makes exact list comparisons possible.
    return QDir(folder).entryList(QDir::Files | QDir::Hidden, QDir::Name);
}

} // namespace

// In this process, to play the other desk between two records: pages are
// drawn ahead on the workers, yet every file holds its record as claimed,
// in key order, and a record printed elsewhere meanwhile leaves no gap.
void CommandPrintTest::pagesDrawnAheadHoldTheClaimedRecord()
{
    // Every record is unprinted, so the run walks all keys.
    QVERIFY(RunSQL(kDatabaseName, QStringLiteral("UPDATE KW_CLIENT_TABLE SET STATUS = '未打单'")));
    const QStringList keys = UnprintedKeys();
    // At least five keys, so keys[2] and keys[3] exist and at least one record follows the skipped
    // one.
    QVERIFY(keys.size() >= 5);
    PdfFilePrinters pdf(m_out->path());
    // Pages go to PDF files in the folder. The previous backend is kept and restored once the run
    // returns.
    PrinterBackend* before = SetPrinterBackend(&pdf);
    const QString renamed = QStringLiteral("改过名的收件人");
    QStringList lines;
    CommandPrintRequest request;
    request.user = QStringLiteral("王芳");
    // Called once per output line. The first call comes after the first record is printed, while
    // later pages may already be drawn.
    const CommandPrintTally tally = RunCommandPrint(request, [&](const QString& line) {
        // After the first record, with the next pages drawn: the other
        // desk renames the third record's receiver and prints the fourth.
        if (lines.isEmpty()) {
            // The third record's receiver is renamed after its page may have been drawn ahead. The
            // loop below requires the new name in its file.
            RunSQL(kDatabaseName, QStringLiteral("UPDATE KW_CLIENT_TABLE SET CLIENT_NAME = "
                                                 "%1 WHERE CLIENT_RECORD_ID = %2")
                                      .arg(QuotedStr(renamed), QuotedStr(keys[2])));
            // The fourth record turns printed elsewhere, so the run must skip it: skipped is 1.
            RunSQL(kDatabaseName, QStringLiteral("UPDATE KW_CLIENT_TABLE SET STATUS = '已打单'"
                                                 " WHERE CLIENT_RECORD_ID = %1")
                                      .arg(QuotedStr(keys[3])));
        }
        lines << line;
    });
    SetPrinterBackend(before);
    QCOMPARE(tally.printed, keys.size() - 1);
    QCOMPARE(tally.skipped, 1);
    QCOMPARE(tally.failed, 0);
    QStringList expected;
    // Files are numbered in order with no gap for the skipped record. arg(i, 5, 10, '0') turns 3
    // into waybill-00003.pdf.
    for (int i = 1; i <= tally.printed; ++i)
        expected << QStringLiteral("waybill-%1.pdf").arg(i, 5, 10, QLatin1Char('0'));
    QCOMPARE(FilesIn(m_out->path()), expected);
    QStringList printedKeys = keys;
    // Without keys[3], the i-th file must hold the i-th remaining key. File 3 holds keys[2] under
    // the new name, and file 4 holds keys[4].
    printedKeys.removeAt(3);
    for (int i = 0; i < printedKeys.size(); ++i) {
        const QString name =
            i == 2 ? renamed
                   : GetSQLValue(kDatabaseName, QStringLiteral("SELECT CLIENT_NAME FROM "
                                                               "KW_CLIENT_TABLE WHERE "
                                                               "CLIENT_RECORD_ID = %1")
                                                    .arg(QuotedStr(printedKeys[i])));
        const QString file = QDir(m_out->path()).filePath(expected[i]);
        QVERIFY2(PdfText(file).contains(name),
                 qPrintable(printedKeys[i] + QLatin1Char(' ') + name));
        // The claim named the file in the record's log row.
        QCOMPARE(GetSQLValue(kDatabaseName,
                             QStringLiteral("SELECT PRINT_JOB FROM KW_PRINT_LOG_TABLE WHERE "
                                            "CLIENT_RECORD_ID = %1")
                                 .arg(QuotedStr(printedKeys[i]))),
                 file);
    }
}

void CommandPrintTest::stopLeavesNoPageDrawnAhead()
{
    QVERIFY(RunSQL(kDatabaseName, QStringLiteral("UPDATE KW_CLIENT_TABLE SET STATUS = '未打单'")));
    const int unprinted = UnprintedKeys().size();
    // At least four records, so stopping after two leaves work that could already be drawn ahead.
    QVERIFY(unprinted >= 4);
    PdfFilePrinters pdf(m_out->path());
    PrinterBackend* before = SetPrinterBackend(&pdf);
    // Passed by address for RunCommandPrint to read during the run, so it is atomic.
    std::atomic<bool> stop = false;
    int lines = 0;
    CommandPrintRequest request;
    request.user = QStringLiteral("王芳");
    const CommandPrintTally tally = RunCommandPrint(
        request,
        [&](const QString&) {
            // The flag is raised on the second output line, after the second record.
            if (++lines == 2)
                stop = true;
        },
        &stop);
    SetPrinterBackend(before);
    QVERIFY(tally.stopped);
    QCOMPARE(tally.printed, 2);
    // Only the two finished pages remain. FilesIn lists hidden files too, so no staged or ahead
    // file is left either.
    QCOMPARE(FilesIn(m_out->path()), (QStringList{QStringLiteral("waybill-00001.pdf"),
                                                  QStringLiteral("waybill-00002.pdf")}));
    // Exactly the two printed records left the unprinted set.
    QCOMPARE(UnprintedKeys().size(), unprinted - 2);
}

// Keys a script names and the records it finds: each key gets its line, a
// reason is a statement, and a key no record has fails the run.
void CommandPrintTest::everyNamedKeyGetsItsLine()
{
    // A key already printed, which must be skipped rather than reprinted.
    const QString printed = GetSQLValue(
        kDatabaseName, QStringLiteral("SELECT MIN(CLIENT_RECORD_ID) FROM KW_CLIENT_TABLE WHERE "
                                      "STATUS = '已打单'"));
    // A record of the e-waybill courier, given a number the barcode cannot encode.
    const QString label = GetSQLValue(
        kDatabaseName, QStringLiteral("SELECT MIN(CLIENT_RECORD_ID) FROM KW_CLIENT_TABLE WHERE "
                                      "FAST_NAME = '快运电子面单'"));
    QVERIFY(!printed.isEmpty() && !label.isEmpty());
    // A number its Code 128 cannot take.
    QVERIFY(RunSQL(kDatabaseName, QStringLiteral("UPDATE KW_CLIENT_TABLE SET STATUS = '未打单', "
                                                 "FAST_ID = '顺丰' WHERE CLIENT_RECORD_ID = ") +
                                      QuotedStr(label)));
    // NOPE matches no record, the second key is printed, and the third cannot get its barcode: one
    // line each plus the tally.
    const ToolRun run = RunPrint({QStringLiteral("--record"), QStringLiteral("NOPE"), printed,
                                  label, QStringLiteral("--pdf"), m_out->path()});
    QCOMPARE(run.exitCode, 1);
    QCOMPARE(run.outLines().size(), 4);
    // The missing key's line comes first, before the records that were found.
    QCOMPARE(run.outLines()[0], QStringLiteral("failed NOPE 记录不存在"));
    // The other two lines may come in either order, so they are searched rather than indexed.
    const QStringList rest = run.outLines().mid(1, 2);
    QVERIFY2(rest.contains(QStringLiteral("skipped %1 已打单").arg(printed)),
             qPrintable(rest.join(u'|')));
    // value(0) yields an empty string when no line matches, so the checks below fail instead of
    // indexing an empty list.
    const QString failed = rest.filter(QStringLiteral("failed ") + label).value(0);
    QVERIFY2(failed.contains(QStringLiteral("快递单号无法生成条码")) &&
                 failed.endsWith(QStringLiteral("条码无法生成，未打印")) &&
                 !failed.contains(QStringLiteral("是否")),
             qPrintable(failed));
    // Two failures give exit status 1 with nothing printed.
    QCOMPARE(run.outLines().last(), QStringLiteral("printed=0 skipped=1 failed=2"));
    // Hidden files are counted too: the failed label leaves no staged file behind.
    QCOMPARE(QDir(m_out->path()).entryList(QDir::Files | QDir::Hidden).size(), 0);
}

// --courier prints a record of another courier on the one asked for, which
// becomes the record's, in the claim: record and log agree, and the lines
// say so. A number the courier's other records hold is refused.
void CommandPrintTest::courierAskedForBecomesTheRecords()
{
    // The lowest key of the named courier's records.
    auto keyOf = [](const char* courier) {
        return GetSQLValue(kDatabaseName,
                           QStringLiteral("SELECT MIN(CLIENT_RECORD_ID) FROM KW_CLIENT_TABLE "
                                          "WHERE FAST_NAME = '%1'")
                               .arg(QString::fromUtf8(courier)));
    };
    const QString moved = keyOf("顺丰速运");
    // The highest key of the same courier, so moved and clash are two different records.
    const QString clash = GetSQLValue(
        kDatabaseName, QStringLiteral("SELECT MAX(CLIENT_RECORD_ID) FROM KW_CLIENT_TABLE WHERE "
                                      "FAST_NAME = '顺丰速运'"));
    const QString holder = keyOf("圆通速递");
    QVERIFY(moved != clash && !holder.isEmpty());
    QVERIFY(RunSQL(kDatabaseName, QStringLiteral("UPDATE KW_CLIENT_TABLE SET STATUS = '未打单'")));
    // clash is given the number the other courier's record holder already has. Moving clash to
    // that courier would then repeat a number there.
    QVERIFY(
        RunSQL(kDatabaseName, QStringLiteral("UPDATE KW_CLIENT_TABLE SET FAST_ID = 'YT0001' WHERE "
                                             "CLIENT_RECORD_ID IN (%1, %2)")
                                  .arg(QuotedStr(clash), QuotedStr(holder))));
    auto field = [](const QString& sql, const QString& key) {
        return GetSQLValue(kDatabaseName, sql.arg(QuotedStr(key)));
    };
    const QString courierOf =
        QStringLiteral("SELECT FAST_NAME FROM KW_CLIENT_TABLE WHERE CLIENT_RECORD_ID = %1");
    const QString logged =
        QStringLiteral("SELECT FAST_NAME FROM KW_PRINT_LOG_TABLE WHERE CLIENT_RECORD_ID = %1");

    // Both keys are printed on the courier asked for: moved succeeds, clash is refused.
    const ToolRun run = RunPrint({QStringLiteral("--courier"), QStringLiteral("圆通速递"),
                                  QStringLiteral("--record"), moved, clash, QStringLiteral("--pdf"),
                                  m_out->path()});
    QCOMPARE(run.exitCode, 1);
    // A note and a printed line for moved, a failed line for clash, and the tally.
    QCOMPARE(run.outLines().size(), 4);
    const QString note = run.outLines().filter(QStringLiteral("note ") + moved).value(0);
    QVERIFY2(note.contains(QStringLiteral("快递名称是 顺丰速运，将按 圆通速递 打印")),
             qPrintable(run.outLines().join(u'|')));
    // The printed line names the courier asked for, and the first page file since the folder was
    // empty.
    QVERIFY(run.outLines().contains(
        QStringLiteral("printed %1 圆通速递 %2")
            .arg(moved, QDir(m_out->path()).filePath(QStringLiteral("waybill-00001.pdf")))));
    // The claim rewrote the record's courier, and the log row agrees.
    QCOMPARE(field(courierOf, moved), QStringLiteral("圆通速递"));
    QCOMPARE(field(logged, moved), QStringLiteral("圆通速递"));
    const QString refused = run.outLines().filter(QStringLiteral("failed ") + clash).value(0);
    QVERIFY2(refused.contains(QStringLiteral("快递单号 YT0001 已用于快件记录 ") + holder),
             qPrintable(refused));
    // The refused record keeps its courier, stays unprinted, and has no log row (the query yields
    // an empty value).
    QCOMPARE(field(courierOf, clash), QStringLiteral("顺丰速运"));
    QCOMPARE(field(QStringLiteral("SELECT STATUS FROM KW_CLIENT_TABLE WHERE CLIENT_RECORD_ID = %1"),
                   clash),
             QStringLiteral("未打单"));
    QCOMPARE(field(logged, clash), QString());
}

namespace {

// Copies of the demo records under new keys, unprinted, `copies` times.
void AddRecords(int copies)
{
    QSqlDatabase db = QSqlDatabase::database(kDatabaseName);
    QSqlQuery read(db);
    QVERIFY(read.exec(QStringLiteral("SELECT * FROM KW_CLIENT_TABLE")));
    QList<QSqlRecord> rows;
    while (read.next())
        rows << read.record();
    // finish() releases the read query's result before the transaction opens.
    read.finish();
    QVERIFY(!rows.isEmpty());
    // All copies go in under one transaction, committed at the end.
    QVERIFY(db.transaction());
    for (int copy = 1; copy <= copies; ++copy)
        for (QSqlRecord row : std::as_const(rows)) {
            QStringList names;
            QStringList marks;
            for (int c = 0; c < row.count(); ++c) {
                names << row.fieldName(c);
                marks << QStringLiteral("?");
            }
            // Suffixing both the key and FAST_ID keeps each copy's key and courier number distinct
            // from the originals and from the other copies.
            row.setValue(QStringLiteral("CLIENT_RECORD_ID"),
                         row.value(QStringLiteral("CLIENT_RECORD_ID")).toString() +
                             QStringLiteral("-%1").arg(copy));
            row.setValue(QStringLiteral("FAST_ID"),
                         row.value(QStringLiteral("FAST_ID")).toString() +
                             QStringLiteral("-%1").arg(copy));
            row.setValue(QStringLiteral("STATUS"), QStringLiteral("未打单"));
            QSqlQuery insert(db);
            // The column list and the ? markers come from the record itself, and values are bound
            // in the same column order. Every column is copied whatever the table holds.
            insert.prepare(QStringLiteral("INSERT INTO KW_CLIENT_TABLE (%1) VALUES (%2)")
                               .arg(names.join(u','), marks.join(u',')));
            for (int c = 0; c < row.count(); ++c)
                insert.addBindValue(row.value(c));
            QVERIFY2(insert.exec(), qPrintable(insert.lastError().text()));
        }
    QVERIFY(db.commit());
}

// What a folder of pages and the print log must say of each other whatever
// happened to the runs: every printed record's log row names a whole PDF
// holding it, every page is named by one log row, nothing else is there.
void CheckPagesAgainstLog(const QString& folder)
{
    QHash<QString, QString> logged; // file → record
    auto rows = OpenSQL(kDatabaseName,
                        QStringLiteral("SELECT L.PRINT_JOB, L.CLIENT_RECORD_ID, C.CLIENT_NAME FROM "
                                       "KW_PRINT_LOG_TABLE L JOIN KW_CLIENT_TABLE C ON "
                                       "C.CLIENT_RECORD_ID = L.CLIENT_RECORD_ID"));
    while (rows->next()) {
        const QString file = rows->value(0).toString();
        // A file named by two log rows would mean two records claimed one page.
        QVERIFY2(!logged.contains(file), qPrintable(file + QStringLiteral(" named twice")));
        logged.insert(file, rows->value(1).toString());
        QFile page(file);
        QVERIFY2(page.open(QIODevice::ReadOnly), qPrintable(file));
        // A whole page starts with %PDF-, while a reservation stub starts with %kwfast-reserved.
        QVERIFY2(page.read(5) == "%PDF-", qPrintable(file + QStringLiteral(" is no page")));
        page.close();
        QVERIFY2(PdfText(file).contains(rows->value(2).toString()),
                 qPrintable(file + QLatin1Char(' ') + rows->value(1).toString()));
    }
    // No record is marked printed without a log row.
    QCOMPARE(Count(QStringLiteral("STATUS = '已打单' AND CLIENT_RECORD_ID NOT IN (SELECT "
                                  "CLIENT_RECORD_ID FROM KW_PRINT_LOG_TABLE)")),
             0);
    const QStringList files = FilesIn(folder);
    // Every file in the folder, hidden ones included, must be a page some log row names. A
    // leftover staging or reservation file fails here.
    for (const QString& name : files)
        QVERIFY2(logged.contains(QDir(folder).filePath(name)),
                 qPrintable(name + QStringLiteral(" is named by no log row")));
    // With names unique and each file logged, equal counts mean the two sets are the same.
    QCOMPARE(files.size(), logged.size());
}

} // namespace

// Two desks' runs at once into one folder, each on its own records: no
// page is written over another, each log row names its own page.
void CommandPrintTest::twoRunsShareOneFolder()
{
    // Seven extra copies of the demo records, so both runs have many records and overlap in time.
    AddRecords(7);
    // The log is emptied so CheckPagesAgainstLog sees only the pages these two runs write.
    QVERIFY(RunSQL(kDatabaseName, QStringLiteral("DELETE FROM KW_PRINT_LOG_TABLE")));
    QVERIFY(RunSQL(kDatabaseName, QStringLiteral("UPDATE KW_CLIENT_TABLE SET STATUS = '未打单'")));
    const QStringList keys = UnprintedKeys();
    QStringList halves[2];
    // Keys are dealt alternately, so both desks draw records from the whole key range.
    for (int i = 0; i < keys.size(); ++i)
        halves[i % 2] << keys[i];
    QProcess desks[2];
    // Both processes are started before either is waited on, so the runs overlap.
    for (int i = 0; i < 2; ++i)
        StartTool(desks[i], BuiltProgram(QStringLiteral("kwfast-print")),
                  ToolCall(QStringList{QStringLiteral("--pdf"), m_out->path(),
                                       QStringLiteral("--record")} +
                           halves[i]));
    int printed = 0;
    for (QProcess& desk : desks) {
        const ToolRun run = FinishTool(desk);
        const QStringList lines = run.outLines();
        QVERIFY2(run.exitCode == 0,
                 qPrintable(lines.filter(QStringLiteral("failed")).join(u'\n') + run.err));
        // The tally's first word is printed=N, and the text after '=' is N.
        printed += lines.last().section(u' ', 0, 0).section(u'=', 1).toInt();
    }
    QCOMPARE(printed, keys.size());
    QCOMPARE(Count(kUnprinted), 0);
    CheckPagesAgainstLog(m_out->path());
}

// Killed at any moment (the power goes), a run leaves no record claimed
// without its whole page; the next run settles what it left and prints the
// rest.
void CommandPrintTest::killedRunsClaimNothingFalse()
{
    AddRecords(2);
    QVERIFY(RunSQL(kDatabaseName, QStringLiteral("DELETE FROM KW_PRINT_LOG_TABLE")));
    QVERIFY(RunSQL(kDatabaseName, QStringLiteral("UPDATE KW_CLIENT_TABLE SET STATUS = '未打单'")));
    // A fixed seed, so the kill points repeat from one run of the test to the next.
    QRandomGenerator random(20261213);
    // At most ten kills, stopping early once nothing is left unprinted.
    for (int kill = 0; kill < 10 && Count(kUnprinted) > 0; ++kill) {
        QProcess run;
        StartTool(run, BuiltProgram(QStringLiteral("kwfast-print")),
                  ToolCall(QStringList{QStringLiteral("--pdf"), m_out->path()}));
        QVERIFY(run.state() == QProcess::Running);
        // A few records in, then somewhere inside the next one.
        int lines = 0;
        // Between one and three output lines are awaited before killing.
        const int wanted = 1 + int(random.bounded(3));
        // Each read waits up to 60 seconds. Output may come in chunks, so the newlines are
        // counted.
        while (lines < wanted && run.waitForReadyRead(60000))
            lines += run.readAllStandardOutput().count('\n');
        // Up to 8 ms more, so the kill lands somewhere inside the next record.
        QThread::usleep(random.bounded(8000));
        run.kill();
        QVERIFY(run.waitForFinished());
    }
    // A final undisturbed run must settle what the killed runs left, print the rest, and exit 0.
    const ToolRun last = RunPrint({QStringLiteral("--pdf"), m_out->path()});
    QVERIFY2(last.exitCode == 0, qPrintable(last.outLines().join(u'\n') + last.err));
    QCOMPARE(Count(kUnprinted), 0);
    CheckPagesAgainstLog(m_out->path());
}

// What dead processes of this host left: settled by whether the run's
// database claimed the record; what running ones and other databases own
// stays.
void CommandPrintTest::leftoversOfDeadRunsAreSettled()
{
    QProcess gone;
    // Starting true and waiting for it to finish gives the pid of a process that is no longer
    // running.
    gone.start(QStringLiteral("true"));
    QVERIFY(gone.waitForStarted());
    const qint64 dead = gone.processId();
    QVERIFY(gone.waitForFinished());
    // This test's own pid stands for a run that is still alive.
    const qint64 alive = QCoreApplication::applicationPid();
    const QString host = QSysInfo::machineHostName();
    QDir folder(m_out->path());
    auto write = [&](const QString& name, const QByteArray& text) {
        QFile file(folder.filePath(name));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(text);
    };
    // A reservation stub under the final page name: %kwfast-reserved, the host, the pid and the
    // database name.
    auto reserve = [&](int number, qint64 pid, const char* database) {
        write(QStringLiteral("waybill-%1.pdf").arg(number, 5, 10, QLatin1Char('0')),
              QStringLiteral("%kwfast-reserved %1 %2 %3\n")
                  .arg(host)
                  .arg(pid)
                  .arg(QLatin1String(database))
                  .toUtf8());
    };
    // A hidden staged page beside a reservation, with PDF content.
    auto stage = [&](int number) {
        write(QStringLiteral(".waybill-%1.pdf.part").arg(number, 5, 10, QLatin1Char('0')),
              "%PDF-1.4 page");
    };
    reserve(1, dead, "mine"); // claimed: its page comes in
    stage(1);
    reserve(2, dead, "mine"); // not claimed: both go
    stage(2);
    reserve(3, dead, "mine");   // never staged: goes
    reserve(4, dead, "theirs"); // another database's: stays
    stage(4);
    reserve(5, alive, "mine"); // a running job: stays
    stage(5);
    write(QStringLiteral(".waybill-00006.pdf.part.Ab12Cd"), "half"); // no reservation: goes
    // The dead run's drawn-ahead page and reservation temp file go. The live run's ahead file and
    // another host's stay.
    write(QStringLiteral(".ahead-%1-%2-1.pdf").arg(host).arg(dead), "%PDF");
    write(QStringLiteral(".reserve-%1-%2.tmp").arg(host).arg(dead), "%kwfast-reserved");
    write(QStringLiteral(".ahead-%1-%2-2.pdf").arg(host).arg(alive), "%PDF");
    write(QStringLiteral(".ahead-其它电脑-%1-3.pdf").arg(dead), "%PDF");

    PdfFilePrinters pdf(m_out->path());
    QStringList asked;
    // The run starts for database mine. The callback is asked, per reservation, whether its record
    // was claimed, and answers yes only for number 1.
    pdf.startRun(QStringLiteral("mine"), [&](const QString& file) {
        asked << QFileInfo(file).fileName();
        return file.endsWith(QStringLiteral("waybill-00001.pdf"));
    });
    // The lowest free number is now 2, because its dead, unclaimed reservation was removed.
    std::unique_ptr<PrintJob> job = pdf.beginJob(QStringLiteral("t"), QSizeF(100, 150));
    QVERIFY(job);
    QCOMPARE(QFileInfo(job->fileName()).fileName(), QStringLiteral("waybill-00002.pdf"));
    job.reset(); // dropped unprinted: its name goes back
    asked.sort();
    // Only the two dead reservations of this database that had staged pages are asked about.
    // Number 3 had no page, 4 belongs to another database, and 5 to a live run.
    QCOMPARE(asked, (QStringList{QStringLiteral("waybill-00001.pdf"),
                                 QStringLiteral("waybill-00002.pdf")}));
    QFile first(folder.filePath(QStringLiteral("waybill-00001.pdf")));
    QVERIFY(first.open(QIODevice::ReadOnly));
    // The claimed reservation's staged page was moved into its final name.
    QCOMPARE(first.readAll(), QByteArray("%PDF-1.4 page"));
    QCOMPARE(
        FilesIn(m_out->path()),
        (QStringList{QStringLiteral(".ahead-%1-%2-2.pdf").arg(host).arg(alive),
                     QStringLiteral(".ahead-其它电脑-%1-3.pdf").arg(dead),
                     QStringLiteral(".waybill-00004.pdf.part"),
                     QStringLiteral(".waybill-00005.pdf.part"), QStringLiteral("waybill-00001.pdf"),
                     QStringLiteral("waybill-00004.pdf"), QStringLiteral("waybill-00005.pdf")}));
}

// Expands to a main() that creates the application object and runs every private slot of
// CommandPrintTest.
QTEST_MAIN(CommandPrintTest)
#include "tst_command_print.moc"
