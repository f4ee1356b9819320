// kwfast-print as a script runs it: the built program on the test's own
// database, its lines, exit status, PDF files and the records' status.
#include "barcode_scan.h"
#include "data/connection.h"
#include "data/helpers.h"
#include "model/command_print.h"
#include "model/demo_data.h"
#include "pdf_text.h"
#include "platform/config.h"
#include "platform/printers.h"
#include "test_database.h"

#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

class CommandPrintTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void init();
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

private:
    std::unique_ptr<TestDatabase> m_db;
    std::unique_ptr<QTemporaryDir> m_out;
};

namespace {

struct Run
{
    int status = -1;
    QStringList lines;
    QString error;
};

Run RunPrint(const QStringList& args)
{
    QProcess tool;
    tool.start(QStringLiteral(KWFAST_PRINT), args);
    Run run;
    if (!tool.waitForFinished(120000))
        return run;
    run.status = tool.exitStatus() == QProcess::NormalExit ? tool.exitCode() : -1;
    run.lines = QString::fromUtf8(tool.readAllStandardOutput())
                    .split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    run.error = QString::fromUtf8(tool.readAllStandardError());
    return run;
}

int Count(const QString& where)
{
    return GetSQLValue(kDatabaseName,
                       QStringLiteral("SELECT COUNT(*) FROM KW_CLIENT_TABLE WHERE ") + where)
        .toInt();
}

const QString kUnprinted = QStringLiteral("(STATUS IS NULL OR STATUS <> '已打单')");

// The first word of each record's line.
QStringList Verbs(const Run& run)
{
    QStringList verbs;
    for (const QString& line : run.lines.mid(0, run.lines.size() - 1))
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
    const int unprinted = Count(kUnprinted);
    QVERIFY(unprinted > 0);
    const Run first =
        RunPrint({QStringLiteral("--unprinted"), QStringLiteral("--pdf"), m_out->path()});
    QCOMPARE(first.status, 0);
    QCOMPARE(first.lines.last(), QStringLiteral("printed=%1 skipped=0 failed=0").arg(unprinted));
    QCOMPARE(Verbs(first), QStringList(unprinted, QStringLiteral("printed")));
    // Each line names its page, and the page exists.
    for (const QString& line : first.lines.mid(0, unprinted))
        QVERIFY2(QFile::exists(line.section(QLatin1Char(' '), 3)), qPrintable(line));
    QCOMPARE(QDir(m_out->path()).entryList(QDir::Files).size(), unprinted);
    QCOMPARE(Count(kUnprinted), 0);
    // The e-waybills' barcodes read back as their records' numbers.
    int labels = 0;
    for (const QString& line : first.lines.mid(0, unprinted)) {
        if (line.section(QLatin1Char(' '), 2, 2) != QStringLiteral("快运电子面单"))
            continue;
        ++labels;
        const QString key = line.section(QLatin1Char(' '), 1, 1);
        const QString number = GetSQLValue(
            kDatabaseName,
            QStringLiteral("SELECT FAST_ID FROM KW_CLIENT_TABLE WHERE CLIENT_RECORD_ID = ") +
                QuotedStr(key));
        const QString png = m_out->filePath(QStringLiteral("page.png"));
        QVERIFY(!RasterisePdf(line.section(QLatin1Char(' '), 3), png).isNull());
        const QStringList read = ScanBarcodes(png).split(QLatin1Char('\n'));
        QVERIFY2(read.contains(number), qPrintable(key + QLatin1Char(' ') + read.join(u'|')));
        QVERIFY(QFile::remove(png));
    }
    QVERIFY(labels > 0);
    QCOMPARE(Count(QStringLiteral("VERIFY_NAME = 'kwfast-print'")), unprinted);

    const Run second = RunPrint({QStringLiteral("--pdf"), m_out->path()});
    QCOMPARE(second.status, 0);
    QCOMPARE(second.lines, QStringList{QStringLiteral("printed=0 skipped=0 failed=0")});
}

void CommandPrintTest::chooses_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<QString>("where"); // the records that must be printed
    QTest::addColumn<bool>("writes");

    QTest::newRow("two keys") << QStringList{"--record", "KEY1", "KEY2"}
                              << "CLIENT_RECORD_ID IN (KEY1, KEY2)" << true;
    QTest::newRow("printed ones too") << QStringList{"--all"} << "1 = 1" << true;
    QTest::newRow("a date range, by the creation date")
        << QStringList{"--from", "FROM", "--to", "TO"}
        << "CREATE_DATE >= 'FROM' AND CREATE_DATE <= 'TO' AND UNPRINTED" << true;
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
    QCOMPARE(keys.size(), 2);
    const QDate today = QDate::currentDate();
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
    const int expected = Count(where);
    QVERIFY(expected > 0);
    const int unprintedBefore = Count(kUnprinted);

    const Run run = RunPrint(args + QStringList{QStringLiteral("--pdf"), m_out->path()});
    QCOMPARE(run.status, 0);
    QCOMPARE(run.lines.size(), expected + 1);
    const QString verb = writes ? QStringLiteral("printed") : QStringLiteral("would-print");
    QCOMPARE(Verbs(run), QStringList(expected, verb));
    QCOMPARE(QDir(m_out->path()).entryList(QDir::Files).size(), writes ? expected : 0);
    if (!writes)
        QCOMPARE(Count(kUnprinted), unprintedBefore);
}

void CommandPrintTest::refuses_data()
{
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
    QTest::newRow("no place for the pages") << QStringList{} << 2 << "usage: kwfast-print";
    QTest::newRow("both printer and pdf")
        << QStringList{"--printer", "x", "--pdf", "OUT"} << 2 << "usage: kwfast-print";
    QTest::newRow("unprinted and all")
        << QStringList{"--unprinted", "--all", "--pdf", "OUT"} << 2 << "usage: kwfast-print";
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
    const Run run = RunPrint(args.replaceInStrings(QStringLiteral("OUT"), m_out->path()));
    QCOMPARE(run.status, status);
    QVERIFY2(run.error.contains(error), qPrintable(run.error));
    QVERIFY(run.lines.isEmpty());
    QCOMPARE(Count(kUnprinted), unprinted);
    QCOMPARE(QDir(m_out->path()).entryList(QDir::Files).size(), 0);
}

// A record whose courier is gone, with no default to stand in, would waste
// another courier's form: it fails, the others print, the exit says so.
void CommandPrintTest::recordWithoutLayoutFailsAlone()
{
    const QString key = GetSQLValue(
        kDatabaseName,
        QStringLiteral("SELECT MIN(CLIENT_RECORD_ID) FROM KW_CLIENT_TABLE WHERE ") + kUnprinted);
    RunSQL(kDatabaseName, QStringLiteral("UPDATE KW_CLIENT_TABLE SET FAST_NAME = '已删除的快递' "
                                         "WHERE CLIENT_RECORD_ID = ") +
                              QuotedStr(key));
    RunSQL(kDatabaseName, QStringLiteral("UPDATE KW_FAST_NAME_TABLE SET FAST_DEFAULT = '否'"));
    const int unprinted = Count(kUnprinted);

    const Run run = RunPrint({QStringLiteral("--pdf"), m_out->path()});
    QCOMPARE(run.status, 1);
    QVERIFY2(run.lines.first().startsWith(QStringLiteral("failed ") + key + QLatin1Char(' ')),
             qPrintable(run.lines.first()));
    QCOMPARE(run.lines.last(), QStringLiteral("printed=%1 skipped=0 failed=1").arg(unprinted - 1));
    QCOMPARE(Count(kUnprinted), 1);
}

void CommandPrintTest::logsEachPrintWithItsKind()
{
    const QString key = GetSQLValue(kDatabaseName, QStringLiteral("SELECT MIN(CLIENT_RECORD_ID) "
                                                                  "FROM KW_CLIENT_TABLE WHERE ") +
                                                       kUnprinted);
    const QStringList once{QStringLiteral("--record"), key,
                           QStringLiteral("--pdf"),    m_out->path(),
                           QStringLiteral("--user"),   QStringLiteral("王芳")};
    QCOMPARE(RunPrint(once).status, 0);
    // --all prints it again: a reprint, with the command line's reason.
    const Run again = RunPrint(QStringList{QStringLiteral("--all")} + once);
    QCOMPARE(again.status, 0);
    const QString file = again.lines.first().section(QLatin1Char(' '), 3);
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
    return QDir(folder).entryList(QDir::Files | QDir::Hidden, QDir::Name);
}

} // namespace

// In this process, to play the other desk between two records: pages are
// drawn ahead on the workers, yet every file holds its record as claimed,
// in key order, and a record printed elsewhere meanwhile leaves no gap.
void CommandPrintTest::pagesDrawnAheadHoldTheClaimedRecord()
{
    QVERIFY(RunSQL(kDatabaseName, QStringLiteral("UPDATE KW_CLIENT_TABLE SET STATUS = '未打单'")));
    const QStringList keys = UnprintedKeys();
    QVERIFY(keys.size() >= 5);
    PdfFilePrinters pdf(m_out->path());
    PrinterBackend* before = SetPrinterBackend(&pdf);
    const QString renamed = QStringLiteral("改过名的收件人");
    QStringList lines;
    CommandPrintRequest request;
    request.user = QStringLiteral("王芳");
    const CommandPrintTally tally = RunCommandPrint(request, [&](const QString& line) {
            // After the first record, with the next pages drawn: the other
            // desk renames the third record's receiver and prints the fourth.
            if (lines.isEmpty()) {
                RunSQL(kDatabaseName, QStringLiteral("UPDATE KW_CLIENT_TABLE SET CLIENT_NAME = "
                                                     "%1 WHERE CLIENT_RECORD_ID = %2")
                                          .arg(QuotedStr(renamed), QuotedStr(keys[2])));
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
    for (int i = 1; i <= tally.printed; ++i)
        expected << QStringLiteral("waybill-%1.pdf").arg(i, 5, 10, QLatin1Char('0'));
    QCOMPARE(FilesIn(m_out->path()), expected);
    QStringList printedKeys = keys;
    printedKeys.removeAt(3);
    for (int i = 0; i < printedKeys.size(); ++i) {
        const QString name = i == 2 ? renamed
                                    : GetSQLValue(kDatabaseName,
                                                  QStringLiteral("SELECT CLIENT_NAME FROM "
                                                                 "KW_CLIENT_TABLE WHERE "
                                                                 "CLIENT_RECORD_ID = %1")
                                                      .arg(QuotedStr(printedKeys[i])));
        const QString file = QDir(m_out->path()).filePath(expected[i]);
        QVERIFY2(PdfText(file).contains(name), qPrintable(printedKeys[i] + QLatin1Char(' ') + name));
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
    QVERIFY(unprinted >= 4);
    PdfFilePrinters pdf(m_out->path());
    PrinterBackend* before = SetPrinterBackend(&pdf);
    std::atomic<bool> stop = false;
    int lines = 0;
    CommandPrintRequest request;
    request.user = QStringLiteral("王芳");
    const CommandPrintTally tally = RunCommandPrint(
        request,
        [&](const QString&) {
            if (++lines == 2)
                stop = true;
        },
        &stop);
    SetPrinterBackend(before);
    QVERIFY(tally.stopped);
    QCOMPARE(tally.printed, 2);
    QCOMPARE(FilesIn(m_out->path()),
             (QStringList{QStringLiteral("waybill-00001.pdf"), QStringLiteral("waybill-00002.pdf")}));
    QCOMPARE(UnprintedKeys().size(), unprinted - 2);
}

QTEST_MAIN(CommandPrintTest)
#include "tst_command_print.moc"
