// The print log: one row per printed waybill, written with the claim that
// marks the record printed, by every printing path, on both engines.
#include "controls/grid.h"
#include "data/connection.h"
#include "data/errors.h"
#include "data/helpers.h"
#include "data/programs.h"
#include "data/record_set.h"
#include "model/courier.h"
#include "model/print_log.h"
#include "model/waybill_printing.h"
#include "platform/gbk.h"
#include "platform/printers.h"
#include "print_asking.h"
#include "records/print_log_form.h"
#include "scripted_prompter.h"
#include "seam_guards.h"
#include "second_desk.h"
#include "session/app_globals.h"
#include "sheets/sheet_reader.h"
#include "test_database.h"
#include "waybill_fixture.h"

#include <QAbstractButton>
#include <QDateEdit>
#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QtTest>

// Qt Test runs each private slot of this class as one test case. A slot that has a _data twin runs
// once for every row the twin adds, and QFETCH reads that row's values.
class PrintLogTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    // A first print, a confirmed reprint and a batch print of the next record must each add one
    // log row. The rows come back in clock order, each with its kind, user, reason, time and job
    // file.
    void logsEveryPrintWithItsKind();
    // The rows cover each mix of verifier name and date left on the record. They also cover
    // declining, cancelling the reason, and reasons exactly at and one byte past the 160-byte
    // column.
    void reprintAsksForAReason_data();
    void reprintAsksForAReason();
    // Each row names one way a print can go wrong: no job, a failing page, or a log table that is
    // gone.
    void noRowWithoutAPage_data();
    void noRowWithoutAPage();
    // Two connections print the same record, and the second must see the first one's log row.
    void desksShareTheLog();
    void nobodyToAskAnswersByRule();
    // The form's date filter, its ordering, its bad-range message and its workbook export are all
    // checked against the same four prints.
    void windowListsAndExportsTheLog();
    // One row runs as the administrator and one as an ordinary user, so deleting is tried with and
    // without the right.
    void deletingNeedsTheRight_data();
    void deletingNeedsTheRight();
};

namespace {

// A null verified pointer stores a null QVariant, not an empty string, so a record can carry no
// verify date at all. The verifier name defaults to an empty string instead.
void addRecord(const char* key, const char* status, const char* verifier = "",
               const char* verified = nullptr)
{
    // Every record gets the same client name, which is why row() can hard-code that name.
    AddRecord(QString::fromUtf8(key),
              {{QStringLiteral("CLIENT_NAME"), QStringLiteral("张三")},
               {QStringLiteral("STATUS"), QString::fromUtf8(status)},
               {QStringLiteral("VERIFY_NAME"), QString::fromUtf8(verifier)},
               {QStringLiteral("VERIFY_DATE"),
                verified ? QVariant(QString::fromLatin1(verified)) : QVariant()}});
}

// Every test opens records for the same working date. A second desk passes its own connection name
// instead of the default.
void open(TKWQuery& records, const QString& user, const QString& connection = kDatabaseName)
{
    OpenRecords(records, user, QStringLiteral("2026-12-11"), connection);
}

// The rows of the log, oldest first: key|kind|user|printer|reason|time|desk|job file name.
QStringList logRows()
{
    // The query returns 11 columns, and the loop below reads exactly 11. The last three are
    // courier name, client name and copies. Ordering by PRINT_TIME makes the FixedClock values set
    // in each test decide the row order.
    auto rows = OpenSQL(kDatabaseName,
                        QStringLiteral("SELECT CLIENT_RECORD_ID, PRINT_KIND, PRINT_USER, "
                                       "PRINTER_NAME, PRINT_REASON, PRINT_TIME, PRINT_DESK, "
                                       "PRINT_JOB, FAST_NAME, CLIENT_NAME, PRINT_COPIES FROM "
                                       "KW_PRINT_LOG_TABLE ORDER BY PRINT_TIME"));
    QStringList out;
    while (rows->next()) {
        QStringList values;
        // Index 7 is the job path. Only its file name is kept, so the expected rows do not depend
        // on the temporary output folder.
        for (int i = 0; i < 11; ++i)
            values << (i == 7 ? QFileInfo(rows->value(i).toString()).fileName()
                              : rows->value(i).toString());
        out << values.join(QLatin1Char('|'));
    }
    return out;
}

// The result matches one logRows() line in the same 11-column order. Printer, courier, client name
// and a copy count of 1 are fixed, and the desk comes from PrintDeskName(). For example,
// row("1","重打","王芳","卡纸",...) fills key, kind, user and reason in that order.
QString row(const char* key, const char* kind, const char* user, const char* reason,
            const char* time, const char* file)
{
    return QStringLiteral("%1|%2|%3|PDF|%4|%5|%6|%7|顺丰速运|张三|1")
        .arg(QString::fromUtf8(key), QString::fromUtf8(kind), QString::fromUtf8(user),
             QString::fromUtf8(reason), QString::fromLatin1(time), PrintDeskName(),
             QString::fromLatin1(file));
}

// The input must be "yyyy-MM-dd HH:mm:ss". Any other shape yields an invalid QDateTime.
QDateTime at(const char* time)
{
    return QDateTime::fromString(QString::fromLatin1(time), QStringLiteral("yyyy-MM-dd HH:mm:ss"));
}

// A printer that cannot start a job, or whose page fails.
class FailingPrinters : public PdfFilePrinters
{
public:
    // With NoJob, beginJob returns null. With NoPage, a job starts but every print call reports
    // failure.
    enum class Failure { NoJob, NoPage };
    // The folder goes to the PDF base class, so a job that does start still has somewhere to
    // write.
    FailingPrinters(const QString& folder, Failure failure)
        : PdfFilePrinters(folder), m_failure(failure)
    {
    }
    // This replaces the base beginJob. It either refuses outright or hands back a job that cannot
    // draw.
    std::unique_ptr<PrintJob> beginJob(const QString& title, const QSizeF& paperMm) override
    {
        if (m_failure == Failure::NoJob)
            return nullptr;
        // The wrapper takes its page metrics from a real PDF job, so layout still has a device to
        // measure against. Its print always returns false.
        class FailingJob : public PrintJob
        {
        public:
            // The wrapper takes ownership of the real job, so the device behind metrics() lives as
            // long as the wrapper does.
            explicit FailingJob(std::unique_ptr<PrintJob> real) : m_real(std::move(real)) {}
            const QPaintDevice& metrics() const override { return m_real->metrics(); }
            bool print(const Paint&) override { return false; }

        private:
            std::unique_ptr<PrintJob> m_real;
        };
        // The real PDF job is begun before being wrapped. That is why noRowWithoutAPage accepts
        // files in the folder as long as they are zero bytes long.
        return std::make_unique<FailingJob>(PdfFilePrinters::beginJob(title, paperMm));
    }

private:
    // This is fixed at construction and decides between the two failure modes for every job.
    Failure m_failure;
};

} // namespace

void PrintLogTest::logsEveryPrintWithItsKind()
{
    // The test reads the scripted prompts and the output folder from this fixture.
    PrintDesk desk;
    // Each print's PRINT_TIME is whatever the clock was last set to, which is what makes the
    // expected times exact.
    FixedClock clock(at("2026-12-11 14:03:20"));
    addRecord("1", "未打单");
    addRecord("2", "未打单");
    TKWQuery records;
    open(records, QStringLiteral("王芳"));

    // Record 1 starts unprinted, so the asking path prints it without showing any prompt.
    QCOMPARE(PrintOneWaybill(records, ShunfengCourier(), {}, PaperVariant::Single, Asking()),
             PrintOutcome::Printed);
    QVERIFY(desk.prompts.shown.isEmpty());
    // Printed again: the question names the last print, then the reason is asked.
    clock.set(at("2026-12-11 15:10:00"));
    // Answers are queued before the call and consumed in order. First comes the yes to the reprint
    // question, then the typed reason.
    desk.prompts.answers.enqueue(true);
    desk.prompts.texts.enqueue(QStringLiteral("卡纸"));
    QCOMPARE(PrintOneWaybill(records, ShunfengCourier(), {}, PaperVariant::Single, Asking()),
             PrintOutcome::Printed);
    // The question gives the earlier print's time only to the minute (14:03 from 14:03:20), along
    // with its user and printer. All of that is read from the first log row.
    QCOMPARE(desk.prompts.takeTexts(),
             (QStringList{
                 QStringLiteral("该记录已于 2026-12-11 14:03 由 王芳 在 PDF 打印过，是否重打？"),
                 QStringLiteral("请选择或输入重打的原因")}));
    // The reason prompt offers ReprintReasons() as its choices, besides free typing.
    QCOMPARE(desk.prompts.lastChoices, ReprintReasons());
    // The batch window's way: the next record, asking nothing.
    clock.set(at("2026-12-11 15:11:00"));
    // Next moves to record 2. Batch printing without Asking() shows no prompt because the record
    // is unprinted.
    records.Next();
    QCOMPARE(PrintOneWaybill(records, ShunfengCourier(), {}, PaperVariant::Batch),
             PrintOutcome::Printed);
    QVERIFY(desk.prompts.shown.isEmpty());

    // Job files are numbered across the whole test, 00001 to 00003, in the order the three prints
    // happened.
    QCOMPARE(logRows(),
             (QStringList{
                 row("1", "首次打印", "王芳", "", "2026-12-11 14:03:20", "waybill-00001.pdf"),
                 row("1", "重打", "王芳", "卡纸", "2026-12-11 15:10:00", "waybill-00002.pdf"),
                 row("2", "首次打印", "王芳", "", "2026-12-11 15:11:00", "waybill-00003.pdf")}));
    // Only the first ten characters are compared, so whatever time part PRINT_DATE carries does
    // not matter.
    QCOMPARE(GetSQLValue(kDatabaseName, QStringLiteral("SELECT PRINT_DATE FROM KW_PRINT_LOG_TABLE "
                                                       "WHERE CLIENT_RECORD_ID = '2'"))
                 .left(10),
             QStringLiteral("2026-12-11"));
}

void PrintLogTest::reprintAsksForAReason_data()
{
    QTest::addColumn<QString>("verifier"); // what the older version left on the record
    QTest::addColumn<QString>("verified"); // empty: NULL
    QTest::addColumn<QString>("question");
    QTest::addColumn<bool>("yes");
    QTest::addColumn<QString>("reason"); // empty: the reason dialog is cancelled
    QTest::addColumn<bool>("printed");

    // With no log row for the record, the question is built from the record's verifier and date
    // alone. It therefore has no time of day and no printer.
    const QString known = QStringLiteral("该记录已于 2024-03-05 由 李四 打印过，是否重打？");
    QTest::newRow("declined") << "李四"
                              << "2024-03-05" << known << false << QString() << false;
    // A yes followed by an empty reason counts as a cancelled reason dialog. The outcome is
    // Declined and nothing is printed.
    QTest::newRow("no reason given") << "李四"
                                     << "2024-03-05" << known << true << QString() << false;
    QTest::newRow("a reason typed")
        << "李四"
        << "2024-03-05" << known << true << QStringLiteral("客户说没收到, 再打一张") << true;
    // The reason column holds 160 bytes: 80 Chinese characters.
    QTest::newRow("a reason as long as its column")
        << "李四"
        << "2024-03-05" << known << true << QString(80, u'卡') << true;
    // The extra ASCII character brings the reason to 161 bytes. It is refused, and the record is
    // not printed.
    QTest::newRow("a reason longer than its column")
        << "李四"
        << "2024-03-05" << known << true << QString(80, u'卡') + u'x' << false;
    // Only what is known is said.
    QTest::newRow("neither user nor date")
        << ""
        << "" << QStringLiteral("该记录已打印过，是否重打？") << false << QString() << false;
    QTest::newRow("a date alone") << ""
                                  << "2024-03-05"
                                  << QStringLiteral("该记录已于 2024-03-05 打印过，是否重打？")
                                  << false << QString() << false;
    QTest::newRow("a user alone") << "李四"
                                  << "" << QStringLiteral("该记录已由 李四 打印过，是否重打？")
                                  << false << QString() << false;
}

void PrintLogTest::reprintAsksForAReason()
{
    QFETCH(QString, verifier);
    QFETCH(QString, verified);
    QFETCH(QString, question);
    QFETCH(bool, yes);
    QFETCH(QString, reason);
    QFETCH(bool, printed);
    PrintDesk desk;
    // Printed by an older version: the log knows nothing, the record tells.
    const QByteArray verifiedDate = verified.toLatin1();
    // An empty date column becomes a null pointer, so VERIFY_DATE is stored as NULL rather than as
    // an empty string.
    addRecord("1", "已打单", verifier.toUtf8().constData(),
              verified.isEmpty() ? nullptr : verifiedDate.constData());
    TKWQuery records;
    open(records, QStringLiteral("王芳"));
    desk.prompts.answers.enqueue(yes);
    // A reason is queued only after a yes, because a no ends the print before the reason prompt
    // appears.
    if (yes)
        desk.prompts.texts.enqueue(reason);
    QCOMPARE(PrintOneWaybill(records, ShunfengCourier(), {}, PaperVariant::Single, Asking()),
             printed ? PrintOutcome::Printed : PrintOutcome::Declined);
    const QStringList shown = desk.prompts.takeTexts();
    QCOMPARE(shown.value(0), question);
    // The typing limit given to the prompt equals the column size in bytes.
    if (yes) // what may be typed is bounded by the column
        QCOMPARE(desk.prompts.lastMaxBytes, 160);
    // The third prompt text follows the question and the reason prompt. It carries the too-large
    // message whenever the GBK length passes 160.
    if (GbkByteLength(reason) > 160)
        QCOMPARE(shown.value(2), QStringLiteral("数据太大,不能保存数据"));
    // A print that went ahead leaves exactly one file in the output folder. A declined or refused
    // one leaves none.
    QCOMPARE(QDir(desk.out.path()).entryList(QDir::Files).size(), printed ? 1 : 0);
    QCOMPARE(GetSQLValue(kDatabaseName, QStringLiteral("SELECT COUNT(*) FROM KW_PRINT_LOG_TABLE"))
                 .toInt(),
             printed ? 1 : 0);
    // The row written for a record printed before there was a log is still a reprint, and it
    // carries the typed reason.
    if (printed)
        QCOMPARE(GetSQLValue(kDatabaseName, QStringLiteral("SELECT PRINT_KIND || '/' || "
                                                           "PRINT_REASON FROM KW_PRINT_LOG_TABLE")),
                 QStringLiteral("重打/") + reason);
}

void PrintLogTest::noRowWithoutAPage_data()
{
    // The failure is stored as an int so the column can hold -1, which is not a Failure value.
    // Here -1 means the ordinary PDF printer with the log table dropped.
    QTest::addColumn<int>("failure");
    QTest::newRow("the printer starts no job") << int(FailingPrinters::Failure::NoJob);
    QTest::newRow("the page fails") << int(FailingPrinters::Failure::NoPage);
    QTest::newRow("the log refuses its row") << -1;
}

void PrintLogTest::noRowWithoutAPage()
{
    QFETCH(int, failure);
    // The database, prompter and output folder are built here directly, so the printer backend can
    // be chosen per row.
    TestDatabase db;
    ScriptedPrompter prompts;
    QTemporaryDir out;
    FailingPrinters failing(out.path(), FailingPrinters::Failure(failure));
    PdfFilePrinters pdf(out.path());
    // For -1 the working PDF backend is chosen, so the only thing that fails is writing the log
    // row.
    PrinterBackendGuard printers(failure < 0 ? static_cast<PrinterBackend*>(&pdf) : &failing);
    if (failure < 0) // a database the log cannot take rows in
        QVERIFY(RunSQL(kDatabaseName, QStringLiteral("DROP TABLE KW_PRINT_LOG_TABLE")));
    addRecord("1", "未打单");
    TKWQuery records;
    open(records, QStringLiteral("王芳"));
    // Every failure mode must surface as a KWError, not as a PrintOutcome value.
    QVERIFY_THROWS_EXCEPTION(KWError,
                             PrintOneWaybill(records, ShunfengCourier(), {}, PaperVariant::Batch));
    // Neither the status nor a log row says printed; no page exists.
    QCOMPARE(GetSQLValue(kDatabaseName, QStringLiteral("SELECT STATUS FROM KW_CLIENT_TABLE")),
             QStringLiteral("未打单"));
    // The loaded query must also still show the unprinted status, not only the table.
    QCOMPARE(records.FieldText(QStringLiteral("STATUS")), QStringLiteral("未打单"));
    // With the table dropped logRows() has nothing to query, so the log is checked only when the
    // table exists.
    if (failure >= 0)
        QCOMPARE(logRows(), QStringList());
    // A started job may leave its file name behind, but no file may hold a page.
    for (const QFileInfo& file : QDir(out.path()).entryInfoList(QDir::Files))
        QCOMPARE(file.size(), 0); // at most the name a job held
}

void PrintLogTest::desksShareTheLog()
{
    PrintDesk desk;
    FixedClock clock(at("2026-12-11 09:30:00"));
    addRecord("1", "未打单");
    // The second desk supplies another connection, reached through SecondDesk::connection().
    SecondDesk otherDesk;
    TKWQuery here;
    TKWQuery there;
    open(here, QStringLiteral("王芳"));
    // Both queries are opened before either desk prints, so both hold the record as unprinted.
    open(there, QStringLiteral("赵六"), SecondDesk::connection());
    // Both read it unprinted; the other desk prints first, so this desk's
    // print is a reprint that names that print.
    QCOMPARE(PrintOneWaybill(there, ShunfengCourier(), {}, PaperVariant::Single, Asking()),
             PrintOutcome::Printed);
    clock.set(at("2026-12-11 09:31:00"));
    desk.prompts.answers.enqueue(true);
    desk.prompts.texts.enqueue(QStringLiteral("打印位置不对"));
    // This desk's loaded row still says unprinted, yet it is asked the reprint question. The
    // question names the other desk's user and time, so the decision does not rest on the loaded
    // status alone.
    QCOMPARE(PrintOneWaybill(here, ShunfengCourier(), {}, PaperVariant::Single, Asking()),
             PrintOutcome::Printed);
    QCOMPARE(desk.prompts.takeTexts().value(0),
             QStringLiteral("该记录已于 2026-12-11 09:30 由 赵六 在 PDF 打印过，是否重打？"));
    // Both desks write to one log, and the file numbering continues across them.
    QCOMPARE(logRows(), (QStringList{row("1", "首次打印", "赵六", "", "2026-12-11 09:30:00",
                                         "waybill-00001.pdf"),
                                     row("1", "重打", "王芳", "打印位置不对", "2026-12-11 09:31:00",
                                         "waybill-00002.pdf")}));
}

// A print nobody watches (the command line, a service) asks nothing: a
// printed record goes again with the reason it was given, one another desk
// printed meanwhile and one naming another courier are left alone.
void PrintLogTest::nobodyToAskAnswersByRule()
{
    PrintDesk desk;
    FixedClock clock(at("2026-12-11 10:00:00"));
    // Record 1 carries an earlier print by another user on the 10th, but has no log row.
    addRecord("1", "已打单", "赵六", "2026-12-10");
    addRecord("2", "未打单");
    addRecord("3", "未打单");
    // Record 3 names a different courier from the one being printed with.
    QVERIFY(RunSQL(kDatabaseName, QStringLiteral("UPDATE KW_CLIENT_TABLE SET FAST_NAME = '圆通' "
                                                 "WHERE CLIENT_RECORD_ID = '3'")));
    SecondDesk otherDesk;
    TKWQuery here;
    TKWQuery there;
    open(here, QStringLiteral("王芳"));
    open(there, QStringLiteral("赵六"), SecondDesk::connection());

    // No Asking() is passed, so nobody is asked. The given reprintReason lets the already-printed
    // record 1 go again, and that reason is logged.
    QCOMPARE(PrintOneWaybill(here, ShunfengCourier(), {}, PaperVariant::Single,
                             {.reprintReason = QStringLiteral("接口重打")}),
             PrintOutcome::Printed);
    clock.set(at("2026-12-11 10:01:00"));
    // The other desk prints record 2 after this desk loaded it.
    there.Next();
    QCOMPARE(PrintOneWaybill(there, ShunfengCourier(), {}, PaperVariant::Single),
             PrintOutcome::Printed);
    here.Next();
    // This desk's stale copy of record 2 is refused as PrintedElsewhere, and no row is added for
    // it.
    QCOMPARE(PrintOneWaybill(here, ShunfengCourier(), {}, PaperVariant::Single),
             PrintOutcome::PrintedElsewhere);
    here.Next();
    // Record 3 is refused as OtherCourier and keeps its unprinted status.
    QCOMPARE(PrintOneWaybill(here, ShunfengCourier(), {}, PaperVariant::Single),
             PrintOutcome::OtherCourier);
    QCOMPARE(here.FieldText(QStringLiteral("STATUS")), QStringLiteral("未打单"));
    // None of the four calls showed a prompt.
    QCOMPARE(desk.prompts.takeTexts(), QStringList());
    QCOMPARE(logRows(),
             (QStringList{
                 row("1", "重打", "王芳", "接口重打", "2026-12-11 10:00:00", "waybill-00001.pdf"),
                 row("2", "首次打印", "赵六", "", "2026-12-11 10:01:00", "waybill-00002.pdf")}));
}

void PrintLogTest::windowListsAndExportsTheLog()
{
    PrintDesk desk;
    // The first print happens the day before the others, so a date filter can separate it.
    FixedClock clock(at("2026-12-10 17:00:00"));
    addRecord("1", "未打单");
    addRecord("2", "未打单");
    TKWQuery records;
    open(records, QStringLiteral("王芳"));
    // Printed, printed again with a reason, the next record in a batch, and
    // the first again as kwfast-print --all does.
    QCOMPARE(PrintOneWaybill(records, ShunfengCourier(), {}, PaperVariant::Single, Asking()),
             PrintOutcome::Printed);
    clock.set(at("2026-12-11 08:00:00"));
    desk.prompts.answers.enqueue(true);
    desk.prompts.texts.enqueue(QStringLiteral("卡纸"));
    QCOMPARE(PrintOneWaybill(records, ShunfengCourier(), {}, PaperVariant::Single, Asking()),
             PrintOutcome::Printed);
    clock.set(at("2026-12-11 08:01:00"));
    records.Next();
    QCOMPARE(PrintOneWaybill(records, ShunfengCourier(), {}, PaperVariant::Batch),
             PrintOutcome::Printed);
    clock.set(at("2026-12-11 08:02:00"));
    // First returns to record 1. A batch print with a reason reprints it without asking.
    records.First();
    QCOMPARE(PrintOneWaybill(records, ShunfengCourier(), {}, PaperVariant::Batch,
                             {.reprintReason = QStringLiteral("命令行重打")}),
             PrintOutcome::Printed);
    // Earlier prompt texts are discarded so the later check sees only the form's own message.
    desk.prompts.takeTexts();

    TPrintLogForm form(nullptr);
    // The form lives on the stack, so it must not delete itself when closed.
    form.setAttribute(Qt::WA_DeleteOnClose, false);
    form.show();
    // The lambda walks the form's query by record number from 0 and joins key, kind and reason for
    // each row.
    auto listed = [&form] {
        QStringList rows;
        TKWQuery& log = *form.Query();
        for (int row = 0; row < log.RecordCount(); ++row) {
            log.SetRecNo(row);
            rows << log.FieldText(QStringLiteral("CLIENT_RECORD_ID")) + QLatin1Char(' ') +
                        log.FieldText(QStringLiteral("PRINT_KIND")) + QLatin1Char(' ') +
                        log.FieldText(QStringLiteral("PRINT_REASON"));
        }
        return rows;
    };
    // The last month up to today, newest first.
    QCOMPARE(form.FromEdit()->date(), QDate(2026, 11, 11));
    // The form lists newest first, which is the reverse of the order the prints were made.
    const QStringList all{QStringLiteral("1 重打 命令行重打"), QStringLiteral("2 首次打印 "),
                          QStringLiteral("1 重打 卡纸"), QStringLiteral("1 首次打印 ")};
    QCOMPARE(listed(), all);
    // Starting on the 11th drops the print made on the 10th, leaving the first three rows.
    form.FromEdit()->setDate(QDate(2026, 12, 11));
    form.Reload();
    QCOMPARE(listed(), all.mid(0, 3));
    // An end date before the start date makes Reload show this message instead of a listing.
    form.ToEdit()->setDate(QDate(2026, 12, 10));
    form.Reload();
    QCOMPARE(desk.prompts.takeTexts(), QStringList{QStringLiteral("开始日期在结束日期之后")});

    // The workbook has the window's columns and its rows.
    form.FromEdit()->setDate(QDate(2026, 12, 1));
    form.ToEdit()->setDate(QDate(2026, 12, 11));
    form.Reload();
    // The workbook is written into the fixture's output folder.
    const QString book = desk.out.filePath(QStringLiteral("打印记录.xlsx"));
    QVERIFY(form.ExportTo(book));
    QString error;
    const std::optional<Sheet> sheet = ReadFirstSheet(book, &error);
    QVERIFY2(sheet, qPrintable(error));
    QVERIFY(sheet->columns.contains(QStringLiteral("打印类别")));
    QVERIFY(sheet->columns.contains(QStringLiteral("重打原因")));
    const int kind = int(sheet->columns.indexOf(QStringLiteral("打印类别")));
    const int reason = int(sheet->columns.indexOf(QStringLiteral("重打原因")));
    QStringList exported;
    // Rows whose kind cell is empty are skipped, so only log rows are compared.
    for (const SheetRow& row : sheet->rows) {
        // Cells are asked for up to the column count. value() gives an empty string for any cell
        // past the end.
        const QStringList cells = row.texts(int(sheet->columns.size()));
        if (!cells.value(kind).isEmpty())
            exported << cells.value(kind) + QLatin1Char(' ') + cells.value(reason);
    }
    // The workbook keeps the window's newest-first order.
    QCOMPARE(exported, (QStringList{QStringLiteral("重打 命令行重打"), QStringLiteral("首次打印 "),
                                    QStringLiteral("重打 卡纸"), QStringLiteral("首次打印 ")}));
}

void PrintLogTest::deletingNeedsTheRight_data()
{
    QTest::addColumn<bool>("administrator");
    QTest::newRow("an administrator deletes") << true;
    QTest::newRow("an operator only reads") << false;
}

void PrintLogTest::deletingNeedsTheRight()
{
    QFETCH(bool, administrator);
    TestDatabase db;
    ScriptedPrompter prompts;
    // A01 is flagged as a system user and B01 is not; both accounts are active.
    QVERIFY(RunSQL(kDatabaseName, QStringLiteral("INSERT INTO SYS_USER_TABLE(USE_ID,USE_NAME,"
                                                 "SYS_USER,STOP_RIGHT) VALUES('A01','管理员','是',"
                                                 "'有效'),('B01','王芳','否','有效')")));
    // As the schema step grants it to the administrators of an older database.
    for (const QString& sql : AdministratorRightsSql(ProgramId::PrintLog))
        QVERIFY(RunSQL(kDatabaseName, sql));
    QSqlDatabase connection = QSqlDatabase::database(kDatabaseName);
    PrintLogEntry entry;
    // One log row is enough to have something to delete. It has only an id, a key and the current
    // time.
    entry.id = NewPrintLogId();
    entry.recordKey = QStringLiteral("1");
    entry.time = QDateTime::currentDateTime();
    InsertPrintLog(connection, entry);
    // The current user is set before the form is built, so the form opens with that user's rights.
    AppGlobals.UserID = QString::fromLatin1(administrator ? "A01" : "B01");

    TPrintLogForm form(nullptr);
    form.setAttribute(Qt::WA_DeleteOnClose, false);
    form.show();
    // Waiting until the form is exposed makes isVisible meaningful and lets key clicks reach it.
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    QCOMPARE(form.Query()->RecordCount(), 1);
    QCOMPARE(form.MayDelete(), administrator);
    QAbstractButton* remove = form.Button(TKWDataSource::Role::Delete);
    // The delete button may be absent altogether, so a null button counts the same as a hidden
    // one.
    QCOMPARE(remove && remove->isVisible(), administrator);
    // Everyone may print the list.
    QVERIFY(form.Button(TKWDataSource::Role::Print)->isEnabled());
    // F7 deletes only through a visible button.
    if (administrator)
        prompts.answers.enqueue(true);
    // Focus goes to the grid so the F7 click sent to the form is handled as the grid's shortcut.
    form.Grid()->setFocus();
    QTest::keyClick(&form, Qt::Key_F7);
    // The row is gone only for the administrator. For the operator F7 does nothing, because there
    // is no visible delete button.
    QCOMPARE(GetSQLValue(kDatabaseName, QStringLiteral("SELECT COUNT(*) FROM KW_PRINT_LOG_TABLE")),
             administrator ? QStringLiteral("0") : QStringLiteral("1"));
    // The global user is cleared so it cannot carry over into the next data row or test.
    AppGlobals.UserID.clear();
}

// QTEST_MAIN supplies main() and runs the slots. The .moc include is needed because a Q_OBJECT
// class is declared in this .cpp file.
QTEST_MAIN(PrintLogTest)
#include "tst_print_log.moc"
