/*
 * Tests waybill printing from field text to finished PDF. BreakFieldText splits a field's text
 * into lines by byte count. ComputeWaybillRuns turns millimetre layouts into positioned text runs
 * for printer and screen scales. ApplyWaybillPaper picks the sheet size, and PrintOneWaybill
 * prints a record to a PDF, marks its status and asks before a reprint. Small helpers build a
 * fixed courier, single fields, value lookups and a 600 dpi PDF writer whose fonts the run
 * computation measures with. Database tests start from PrintDesk or TestDatabase with a
 * ScriptedPrompter, whose queued answers feed the questions and whose recorded texts the tests
 * compare. Later tests cover courier pictures, the single-default-courier rule, the field
 * catalogue with automatic placement, and the on-screen waybill view.
 */
#include "data/connection.h"
#include "data/errors.h"
#include "data/helpers.h"
#include "data/record_set.h"
#include "model/courier.h"
#include "model/renderer.h"
#include "model/waybill_printing.h"
#include "pdf_text.h"
#include "platform/printers.h"
#include "print_asking.h"
#include "scripted_prompter.h"
#include "seam_guards.h"
#include "second_desk.h"
#include "session/app_globals.h"
#include "test_database.h"
#include "waybill/waybill_view.h"
#include "waybill_fixture.h"

#include <QLabel>
#include <cmath>
#include <csignal>
#include <sys/resource.h>

#include <QFile>
#include <QImage>
#include <QPdfWriter>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QtTest>

// QtTest runs each private slot as one test function. A slot named X_data fills the rows that X
// reads with QFETCH, and X runs once per row.
class WaybillTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void breakFieldText_data();
    void breakFieldText();
    void positionsAndOffsets();
    void fontSizeAndLineLength_data();
    void fontSizeAndLineLength();
    void postcodes();
    void fixedCorner();
    void paper();
    void printsAndMarksTheRecord();
    void printedTextReadsAsTyped_data();
    void printedTextReadsAsTyped();
    void printRefusals();
    void courierThatCannotPrint_data();
    void courierThatCannotPrint();
    void twoDesksPrintARecordOnce();
    void pictures();
    void defaultCourierRule();
    void catalogueAndPlacement();
    void viewOfTheWaybill();
};

namespace {

// Every expectation below that uses 2.5, −1.5 or 4 mm comes from these offsets, so changing them
// shifts those numbers. The form's own size, 230 × 127 mm as the view test measures it, comes from
// ShunfengCourier.
WaybillCourier courier()
{
    WaybillCourier c = ShunfengCourier();
    c.topMm = 2.5;
    c.leftMm = -1.5;
    c.bottomMm = 4;
    return c;
}

// Builds one client-table field in 宋体. size becomes the point size, and number is stored as
// fontNumber, which feeds the line-length rule that fontSizeAndLineLength checks (25 gives a
// 50-character first line at the printer).
WaybillField field(const char* name, double left, double top, double size = 10, double number = 25)
{
    WaybillField f;
    f.fieldName = QString::fromLatin1(name);
    f.tableName = QStringLiteral("SYS_CLIENT_FIELD_TABLE");
    f.fontName = QStringLiteral("宋体");
    f.fontSize = size;
    f.leftMm = left;
    f.topMm = top;
    f.fontNumber = number;
    return f;
}

// The minute of the newest print in the log, as the reprint question names it.
QString lastPrintTime()
{
    return GetSQLValue(kDatabaseName, QStringLiteral("SELECT MAX(PRINT_TIME) FROM "
                                                     "KW_PRINT_LOG_TABLE"))
        .left(16);
}

// Wraps a name-to-text map as the value callback. A field whose name is absent reads as an empty
// QString, and the postcode test relies on that for a missing width.
WaybillValue values(QHash<QString, QString> v)
{
    return [v](const WaybillField& f) { return v.value(f.fieldName); };
}

// A 600 dpi page to measure fonts on, like the PDF printer.
struct Page
{
    // dir is declared before writer so it is built first: members are initialised in declaration
    // order, and the writer's file path comes from dir.
    QTemporaryDir dir;
    QPdfWriter writer{dir.filePath(QStringLiteral("m.pdf"))};
    Page() { writer.setResolution(600); }
};

// Stores one layout row for the courier key fastId, with a fixed 12 pt size and a line length of
// 25. The table argument names where the field's value is read from; printsAndMarksTheRecord and
// printedTextReadsAsTyped pass SYS_COMPANY_TABLE for sender fields.
void insertPrintField(const QString& fastId, const char* id, const char* name, double left,
                      double top, const char* table = "SYS_CLIENT_FIELD_TABLE",
                      const QString& font = QStringLiteral("仿宋"))
{
    AddLayoutRow(fastId, QString::fromLatin1(id),
                 {{QStringLiteral("FIELD_NAME"), QString::fromLatin1(name)},
                  {QStringLiteral("FIELD_TABLE_NAME"), QString::fromLatin1(table)},
                  {QStringLiteral("FIELD_FONT_NAME"), font},
                  {QStringLiteral("FIELD_FONT_SIZE"), 12},
                  {QStringLiteral("FIELD_NAME_LEFT"), left},
                  {QStringLiteral("FIELD_NAME_TOP"), top},
                  {QStringLiteral("FIELD_FONT_NUMBER"), 25}});
}

// Files may not grow past `bytes` while it lives: a full disk, which root
// cannot write past either.
class FileSizeLimit
{
public:
    // Only the soft limit changes and the hard limit is kept, so the destructor can raise it back.
    // SIGXFSZ is ignored because its default action ends the process. Once it is ignored, a write
    // past the limit fails with an error, and the code under test has to handle that.
    explicit FileSizeLimit(rlim_t bytes)
    {
        getrlimit(RLIMIT_FSIZE, &m_old);
        rlimit limit = m_old;
        limit.rlim_cur = bytes;
        setrlimit(RLIMIT_FSIZE, &limit);
        m_oldHandler = std::signal(SIGXFSZ, SIG_IGN);
    }
    // Puts back the previous limit and signal disposition, so later writes in the same test run
    // have no cap.
    ~FileSizeLimit()
    {
        setrlimit(RLIMIT_FSIZE, &m_old);
        std::signal(SIGXFSZ, m_oldHandler);
    }

private:
    // The limit in force at construction, restored by the destructor.
    rlimit m_old{};
    void (*m_oldHandler)(int) = nullptr;
};

} // namespace

// Each row's Chinese characters count as two bytes and ASCII as one, and the lines come back
// joined by CR LF. A line closes once it holds m bytes, so 26 letters at 10 break after J. A
// two-byte character begun at m − 1 stays whole: "A" plus 北京市海淀 makes an 11-byte first line. Text
// of m + 1 bytes in all is left unbroken, and no break ever falls inside a character.
void WaybillTest::breakFieldText_data()
{
    QTest::addColumn<QString>("value");
    QTest::addColumn<int>("bytes");
    QTest::addColumn<QString>("lines");
    QTest::newRow("ascii") << "ABCDEFGHIJKLMNOPQRSTUVWXYZ" << 10 << "ABCDEFGHIJ|KLMNOPQRST|UVWXYZ";
    QTest::newRow("chinese") << "北京市海淀区中关村大街一号院" << 10
                             << "北京市海淀|区中关村大|街一号院";
    QTest::newRow("one byte more")
        << "A北京市海淀区中关村大街" << 10 << "A北京市海淀|区中关村大|街";
    QTest::newRow("m + 1 bytes stay") << "ABCDEFGHIJK" << 10 << "ABCDEFGHIJK";
    QTest::newRow("never inside a character") << "A北京市海淀1号楼" << 10 << "A北京市海淀|1号楼";
    QTest::newRow("fifty bytes") << QString(30, QChar(0x4E2D)) << 50
                                 << QString(25, QChar(0x4E2D)) + "|" + QString(5, QChar(0x4E2D));
}

// The CR LF breaks are turned into '|' so that each data row can write its expected lines as one
// string.
void WaybillTest::breakFieldText()
{
    QFETCH(QString, value);
    QFETCH(int, bytes);
    QFETCH(QString, lines);
    QCOMPARE(BreakFieldText(value, bytes).replace(QStringLiteral("\r\n"), QStringLiteral("|")),
             lines);
}

// Checks where one field lands and at what point size, first on the printer and then on the
// preview screen, from the same layout.
void WaybillTest::positionsAndOffsets()
{
    Page page;
    const WaybillCourier c = courier();
    const QList<WaybillField> fields{field("CLIENT_NAME", 30, 40)};
    const auto v = values({{QStringLiteral("CLIENT_NAME"), QStringLiteral("张三")}});
    const WaybillScale printer = WaybillScale::printer(600, 600);
    QList<WaybillRun> runs =
        ComputeWaybillRuns(c, fields, v, printer, WaybillMode::Printer, &page.writer);
    QCOMPARE(runs.size(), 1);
    // 40 mm + 2.5 mm down, 30 mm − 1.5 mm right, each rounded on its own.
    QCOMPARE(runs[0].topLeft, QPoint(709 - 35, 945 + 59));
    QCOMPARE(runs[0].text, QStringLiteral("张三"));
    QCOMPARE(runs[0].pointSize, 10);

    // The screen draws at 25 pixels per inch-millimetre and never adds offsets.
    runs = ComputeWaybillRuns(c, fields, v, WaybillScale::screen(96, 96), WaybillMode::Preview,
                              &page.writer);
    // The screen scale is 96 / 25 = 3.84 pixels per millimetre with no courier offsets: 30 × 3.84
    // = 115.2 → 115 and 40 × 3.84 = 153.6 → 154. The same 10 pt field reports 9 points here.
    QCOMPARE(runs[0].topLeft, QPoint(115, 154));
    QCOMPARE(runs[0].pointSize, 9);
}

// Each row gives a mode, the field's point size and its fontNumber. It expects the run's point
// size and how many characters land on the first line.
void WaybillTest::fontSizeAndLineLength_data()
{
    QTest::addColumn<int>("mode");
    QTest::addColumn<double>("size");
    QTest::addColumn<int>("expectedSize");
    QTest::addColumn<double>("number");
    QTest::addColumn<int>("firstLineChars");
    QTest::newRow("printer 4 pt") << int(WaybillMode::Printer) << 4.0 << 9 << 25.0 << 50;
    QTest::newRow("screen 5 pt") << int(WaybillMode::Preview) << 5.0 << 9 << 5.0 << 10;
    QTest::newRow("screen 6 pt") << int(WaybillMode::Preview) << 6.0 << 5 << 4.0 << 10;
    // A fontNumber of 0 still gives 10-character lines, not unbroken text.
    QTest::newRow("no characters per line") << int(WaybillMode::Printer) << 10.0 << 10 << 0.0 << 10;
}

void WaybillTest::fontSizeAndLineLength()
{
    QFETCH(int, mode);
    QFETCH(double, size);
    QFETCH(int, expectedSize);
    QFETCH(double, number);
    QFETCH(int, firstLineChars);
    Page page;
    // The 80 characters are more than any row's first line, so firstLineChars measures the byte
    // rule and never the end of the text.
    const auto v = values({{QStringLiteral("TEXT_NOTE"), QString(80, QLatin1Char('x'))}});
    // A small scale keeps the right edge far away: only the byte rule breaks.
    const QList<WaybillRun> runs =
        ComputeWaybillRuns(courier(), {field("TEXT_NOTE", 1, 1, size, number)}, v,
                           WaybillScale{1, 1}, WaybillMode(mode), &page.writer);
    QVERIFY(!runs.isEmpty());
    QCOMPARE(runs[0].pointSize, expectedSize);
    QCOMPARE(runs[0].text.size(), firstLineChars);
}

void WaybillTest::postcodes()
{
    Page page;
    WaybillField code = field("CLIENT_POSTCODE", 10, 10);
    const WaybillScale dots360 = WaybillScale::printer(360, 360);
    // The _WIDTH value is read by name like any field and is the gap between digits in
    // millimetres.
    auto v = values({{QStringLiteral("CLIENT_POSTCODE"), QStringLiteral("100086")},
                     {QStringLiteral("CLIENT_POSTCODE_WIDTH"), QStringLiteral("5")}});
    WaybillCourier c = courier();
    c.leftMm = 0;
    QList<WaybillRun> runs =
        ComputeWaybillRuns(c, {code}, v, dots360, WaybillMode::Printer, &page.writer);
    // Each of the six digits becomes a run of its own.
    QCOMPARE(runs.size(), 6);
    const int x = 142; // round(10 mm × 14.173)
    // Digit k sits k gaps right of x, so even the first is one gap in. Each gap is 71 = round(5 mm
    // × 360 / 25.4) dots.
    for (int k = 1; k <= 6; ++k)
        QCOMPARE(runs[k - 1].topLeft.x(), x + k * 71);
    QCOMPARE(runs[5].text, QStringLiteral("6"));

    // The screen spaces them alike, in its own pixels.
    runs = ComputeWaybillRuns(c, {code}, v, WaybillScale::screen(96, 96), WaybillMode::ScreenFull,
                              &page.writer);
    QCOMPARE(runs.size(), 6);
    QCOMPARE(runs[1].topLeft.x() - runs[0].topLeft.x(), 19); // round(5 mm × 3.84)

    // An empty postcode yields no runs at all.
    v = values({{QStringLiteral("CLIENT_POSTCODE"), QString()}});
    QVERIFY(
        ComputeWaybillRuns(c, {code}, v, dots360, WaybillMode::Printer, &page.writer).isEmpty());
    // Spacing 0 puts every digit at x.
    code.fieldName = QStringLiteral("COMPANY_POSTCODE");
    code.tableName = QStringLiteral("SYS_COMPANY_TABLE");
    // There is no COMPANY_POSTCODE_WIDTH entry, so the width reads as empty and the gap is 0.
    v = values({{QStringLiteral("COMPANY_POSTCODE"), QStringLiteral("200")}});
    runs = ComputeWaybillRuns(c, {code}, v, dots360, WaybillMode::Printer, &page.writer);
    QCOMPARE(runs.size(), 3);
    QCOMPARE(runs[2].topLeft.x(), x);
}

void WaybillTest::fixedCorner()
{
    // Checks that fields beyond the page's far corner are dropped on paper, and that the screen
    // modes use their own fixed corners.
    Page page; // A4 at 600 dpi: 4961 × 7016 dots
    const auto v = values({{QStringLiteral("CLIENT_NAME"), QStringLiteral("张三")}});
    WaybillCourier c = courier();
    c.leftMm = 0;
    c.topMm = 0;
    const WaybillScale dots600 = WaybillScale::printer(600, 600);
    // On paper the rectangle reaches the page's far corner, not 2500 dots (105.8 mm).
    QCOMPARE(ComputeWaybillRuns(c, {field("CLIENT_NAME", 150, 10)}, v, dots600,
                                WaybillMode::Printer, &page.writer)
                 .size(),
             1);
    // 211 mm is 4984 dots, beyond 4961, so nothing is left. The next case's top at 296.5 mm is
    // 7004 dots, too close to the 7016-dot bottom for the line to fit.
    QVERIFY(ComputeWaybillRuns(c, {field("CLIENT_NAME", 211, 10)}, v, dots600, WaybillMode::Printer,
                               &page.writer)
                .isEmpty());
    // A last line only partly inside the rectangle is dropped.
    QVERIFY(ComputeWaybillRuns(c, {field("CLIENT_NAME", 10, 296.5)}, v, dots600,
                               WaybillMode::Printer, &page.writer)
                .isEmpty());
    // On screen the corner is 2500 pixels, 5000 for the print window's full drawing.
    const WaybillScale five{5, 5};
    // 700 mm × 5 = 3500 pixels. That is past the preview's 2500 but inside ScreenFull's 5000,
    // hence no run here and one run below.
    QVERIFY(ComputeWaybillRuns(c, {field("CLIENT_NAME", 700, 10)}, v, five, WaybillMode::Preview,
                               &page.writer)
                .isEmpty());
    QCOMPARE(ComputeWaybillRuns(c, {field("CLIENT_NAME", 700, 10)}, v, five,
                                WaybillMode::ScreenFull, &page.writer)
                 .size(),
             1);
}

void WaybillTest::paper()
{
    const WaybillCourier c = courier();
    // Starts from courier()'s 230 × 127 mm form with bottomMm 4. The batch sheet adds the bottom
    // offset, 127 + 4 = 131. The single sheet adds a further 20 mm each way, giving 250 × 151.
    QCOMPARE(ApplyWaybillPaper(c, PaperVariant::Single), QSizeF(250, 151));
    QCOMPARE(ApplyWaybillPaper(c, PaperVariant::Batch), QSizeF(230, 131));
    // A blank label is its own paper, printed alone too; a narrow form with
    // its picture keeps the room around it.
    WaybillCourier label = c;
    label.widthMm = 100;
    label.heightMm = 150;
    label.bottomMm = 0;
    // With no bottom offset and no picture, the label's own 100 × 150 is used for a single print.
    // Setting only the .JPG picture extension brings back the 20 mm margins, giving 120 × 170.
    QCOMPARE(ApplyWaybillPaper(label, PaperVariant::Single), QSizeF(100, 150));
    label.pictureExt = QStringLiteral(".JPG");
    QCOMPARE(ApplyWaybillPaper(label, PaperVariant::Single), QSizeF(120, 170));
}

void WaybillTest::printsAndMarksTheRecord()
{
    PrintDesk desk;
    // A company row, so the f2 field read from SYS_COMPANY_TABLE has a value to print.
    QVERIFY(RunSQL(kDatabaseName, QStringLiteral("INSERT INTO SYS_COMPANY_TABLE(COMPANY_ID,"
                                                 "COMPANY_NAME,COMPANY_POSTCODE,"
                                                 "COMPANY_POSTCODE_WIDTH) VALUES('000001',"
                                                 "'凯维','200000',4)")));
    AddRecord(QStringLiteral("1"), {{QStringLiteral("CLIENT_NAME"), QStringLiteral("张三")}});
    const WaybillCourier c = courier();
    insertPrintField(c.fastId, "f1", "CLIENT_NAME", 30, 40);
    insertPrintField(c.fastId, "f2", "COMPANY_NAME", 30, 20, "SYS_COMPANY_TABLE");

    TKWQuery records;
    // The operator name and date given here are what the print writes into VERIFY_NAME and
    // VERIFY_DATE, as the check below shows.
    OpenRecords(records, QStringLiteral("王五"), QStringLiteral("2024-03-05"));
    // Asking() lets a single print put questions to the prompter. The batch call below omits it
    // and is never asked anything.
    QCOMPARE(PrintOneWaybill(records, c, ReadSenderRow(), PaperVariant::Single, Asking()),
             PrintOutcome::Printed);
    // The PDF backend numbers its output files one per print, starting at 00001.
    QCOMPARE(QFileInfo(desk.pdf.lastFile()).fileName(), QStringLiteral("waybill-00001.pdf"));
    // STATUS, VERIFY_NAME and VERIFY_DATE are joined into one string, which shows the print set
    // all three.
    QCOMPARE(
        GetSQLValue(kDatabaseName, QStringLiteral("SELECT STATUS || VERIFY_NAME || VERIFY_DATE "
                                                  "FROM KW_CLIENT_TABLE")),
        QStringLiteral("已打单王五2024-03-05"));
    // The page is the single-print paper in true millimetres: 250 × 151 mm.
    QFile file(desk.pdf.lastFile());
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QByteArray pdfBytes = file.readAll();
    const QRegularExpressionMatch box =
        QRegularExpression(QStringLiteral("/MediaBox \\[0 0 ([\\d.]+) ([\\d.]+)\\]"))
            .match(QString::fromLatin1(pdfBytes));
    QVERIFY(box.hasMatch());
    // MediaBox is in points at 72 per inch: 250 / 25.4 × 72 ≈ 708.7 and 151 / 25.4 × 72 ≈ 428.0,
    // each checked to within one point.
    QVERIFY(qAbs(box.captured(1).toDouble() - 250 / 25.4 * 72) < 1);
    QVERIFY(qAbs(box.captured(2).toDouble() - 151 / 25.4 * 72) < 1);

    // Printed already: asked, naming that print; No prints nothing.
    desk.prompts.answers.enqueue(false);
    QCOMPARE(PrintOneWaybill(records, c, ReadSenderRow(), PaperVariant::Single, Asking()),
             PrintOutcome::Declined);
    // The question quotes the log's newest print time cut to the minute, the operator who printed,
    // and the printer used.
    QCOMPARE(desk.prompts.takeTexts(),
             QStringList{QStringLiteral("该记录已于 %1 由 王五 在 PDF 打印过，是否重打？")
                             .arg(lastPrintTime())});
    // The batch asks nothing and writes the next file.
    QCOMPARE(PrintOneWaybill(records, c, ReadSenderRow(), PaperVariant::Batch),
             PrintOutcome::Printed);
    // The second print gets the next number in the sequence.
    QCOMPARE(QFileInfo(desk.pdf.lastFile()).fileName(), QStringLiteral("waybill-00002.pdf"));
    QVERIFY(desk.prompts.shown.isEmpty());
}

void WaybillTest::printedTextReadsAsTyped_data()
{
    QTest::addColumn<QString>("font");
    QTest::newRow("宋体") << QStringLiteral("宋体");
    QTest::newRow("黑体") << QStringLiteral("黑体");
    QTest::newRow("仿宋_GB231") << QStringLiteral("仿宋_GB231");
}

void WaybillTest::printedTextReadsAsTyped()
{
    // Runs once per font. Each run prints a company province, an address and a tracking number,
    // then reads the text back out of the PDF.
    QFETCH(QString, font);
    PrintDesk desk;
    // Each of 大 广 门 胶 shares its glyph with a radical or a rarer
    // character of a lower code point in one of the installed faces; the
    // digits after "SF" are shaped as Latin text.
    QVERIFY(RunSQL(kDatabaseName, QStringLiteral("INSERT INTO SYS_COMPANY_TABLE(COMPANY_ID,"
                                                 "COMPANY_PROVINCE) VALUES('000001','广东')")));
    AddRecord(QStringLiteral("1"), {{QStringLiteral("CLIENT_ADD"),
                                     QStringLiteral("北京市海淀区中关村大街27号东门胶州路")},
                                    {QStringLiteral("FAST_ID"), QStringLiteral("SF7000000377")}});
    const WaybillCourier c = courier();
    insertPrintField(c.fastId, "f1", "CLIENT_ADD", 30, 40, "SYS_CLIENT_FIELD_TABLE", font);
    insertPrintField(c.fastId, "f2", "COMPANY_PROVINCE", 30, 20, "SYS_COMPANY_TABLE", font);
    insertPrintField(c.fastId, "f3", "FAST_ID", 30, 60, "SYS_CLIENT_FIELD_TABLE", font);
    TKWQuery records;
    OpenRecords(records);
    QCOMPARE(PrintOneWaybill(records, c, ReadSenderRow(), PaperVariant::Batch),
             PrintOutcome::Printed);
    // PdfText extracts the page's text, so a glyph mapped back to the wrong character fails the
    // contains checks. On failure the whole extracted text is printed.
    const QString text = PdfText(desk.pdf.lastFile());
    QVERIFY2(text.contains(QStringLiteral("北京市海淀区中关村大街27号东门胶州路")),
             qPrintable(text));
    QVERIFY2(text.contains(QStringLiteral("广东")), qPrintable(text));
    QVERIFY2(text.contains(QStringLiteral("SF7000000377")), qPrintable(text));
}

void WaybillTest::printRefusals()
{
    TestDatabase db;
    ScriptedPrompter prompts;
    // A printer backend that lists no printers and no default. PrinterBackendGuard installs it for
    // this scope.
    class NoPrinters : public PdfFilePrinters
    {
    public:
        using PdfFilePrinters::PdfFilePrinters;
        QStringList printerNames() override { return {}; }
        QString defaultPrinter() override { return {}; }
    };
    QTemporaryDir out;
    NoPrinters none(out.path());
    PrinterBackendGuard printers(&none);
    QVERIFY(!PrintersExist());
    // Asking for the default printer's job count with no default returns −1 and also shows the
    // message checked next.
    QCOMPARE(DefaultPrinterJobs(), -1);
    QCOMPARE(prompts.takeTexts(), QStringList{QStringLiteral("没有默认的打印机，不能打印")});

    AddRecord(QStringLiteral("1"));
    TKWQuery records;
    OpenRecords(records);
    // With no printer installed the single print ends as Declined, and only this message is shown.
    QCOMPARE(PrintOneWaybill(records, courier(), {}, PaperVariant::Single, Asking()),
             PrintOutcome::Declined);
    QCOMPARE(prompts.takeTexts(), QStringList{QStringLiteral("没有安装打印机")});

    // A field the record lacks stops the print; nothing is written, the status stays.
    PdfFilePrinters pdf(out.path());
    // A working PDF backend replaces the empty one for the remaining cases.
    PrinterBackendGuard printers2(&pdf);
    insertPrintField(courier().fastId, "f1", "NO_SUCH_FIELD", 10, 10);
    QVERIFY_THROWS_EXCEPTION(KWError, PrintOneWaybill(records, courier(), {}, PaperVariant::Batch));
    // No file is created, not even an empty one.
    QVERIFY(QDir(out.path()).isEmpty());
    QCOMPARE(records.FieldText(QStringLiteral("STATUS")), QStringLiteral("未打单"));

    // A page that cannot be written (a full disk) is no printed waybill.
    RunSQL(kDatabaseName, QStringLiteral("DELETE FROM KW_FAST_NAME_PRINT_TABLE"));
    // The statement above clears the bad NO_SUCH_FIELD row, leaving STATUS as the only field, so
    // only the page write itself can fail.
    insertPrintField(courier().fastId, "f1", "STATUS", 10, 10);
    {
        // 300 bytes is less than the PDF needs, so the write fails partway through.
        const FileSizeLimit disk(300);
        QVERIFY_THROWS_EXCEPTION(KWError,
                                 PrintOneWaybill(records, courier(), {}, PaperVariant::Batch));
    }
    // The failed write leaves no partial file behind.
    QCOMPARE(QDir(out.path()).entryList(QDir::Files), QStringList());
    QCOMPARE(GetSQLValue(kDatabaseName, QStringLiteral("SELECT STATUS FROM KW_CLIENT_TABLE")),
             QStringLiteral("未打单"));
    // Once the limit is lifted the same record prints into a single file, so the failure left
    // nothing that blocks a retry.
    QCOMPARE(PrintOneWaybill(records, courier(), {}, PaperVariant::Batch), PrintOutcome::Printed);
    QCOMPARE(QDir(out.path()).entryList(QDir::Files).size(), 1);
}

void WaybillTest::courierThatCannotPrint_data()
{
    QTest::addColumn<QString>("columns");    // of the courier row: width, height, left
    QTest::addColumn<double>("printerLeft"); // the PDF printer's own set, 0 for none
    QTest::addColumn<QString>("message");    // empty: it prints

    // Every refusal message starts with this prefix naming the courier.
    const QString refused = QStringLiteral("快递“甲快递”不能打印：");
    QTest::newRow("no width") << "0,127,0" << 0.0
                              << refused + QStringLiteral("快递单宽度0毫米太小，必须大于10毫米");
    QTest::newRow("wider than printers take")
        << "5000,127,0" << 0.0
        << refused + QStringLiteral("快递单宽度5000毫米太大，打印机最宽只能打420毫米");
    QTest::newRow("longer than printers take")
        << "230,700,0" << 0.0
        << refused + QStringLiteral("快递单高度700毫米太大，打印机最长只能打600毫米");
    // The left offset may be at most half the form's width, 230 / 2 = 115 mm either way. The last
    // row's −20 and 3 pass.
    QTest::newRow("left offset off the page")
        << "230,127,999" << 0.0
        << refused + QStringLiteral("左边距999毫米太大，最多是快递单宽度的一半（±115毫米）");
    // A per-printer left offset is held to the same bound as the courier's own.
    QTest::newRow("the printer's offset off the page")
        << "230,127,0" << 999.0
        << refused + QStringLiteral("左边距999毫米太大，最多是快递单宽度的一半（±115毫米）");
    QTest::newRow("offsets within the page") << "230,127,-20" << 3.0 << "";
}

void WaybillTest::courierThatCannotPrint()
{
    QFETCH(QString, columns);
    QFETCH(double, printerLeft);
    QFETCH(QString, message);
    PrintDesk desk;
    // As an older database may hold them.
    QVERIFY(RunSQL(kDatabaseName,
                   QStringLiteral("INSERT INTO KW_FAST_NAME_TABLE(FAST_ID,FAST_NAME,FAST_DEFAULT,"
                                  "FAST_NAME_WIDTH,FAST_NAME_HEIGHT,FAST_LEFT) VALUES('A','甲快递',"
                                  "'是',%1)")
                       .arg(columns)));
    // The offset row is keyed by the PDF backend's default printer name so that it applies to the
    // prints below.
    if (printerLeft != 0)
        QVERIFY(
            RunSQL(kDatabaseName, QStringLiteral("INSERT INTO KW_FAST_PRINTER_OFFSET_TABLE(FAST_ID,"
                                                 "PRINTER_NAME,FAST_LEFT) VALUES('A','%1',%2)")
                                      .arg(desk.pdf.defaultPrinter())
                                      .arg(printerLeft)));
    insertPrintField(QStringLiteral("A"), "f1", "CLIENT_NAME", 30, 40);
    AddRecord(QStringLiteral("1"), {{QStringLiteral("CLIENT_NAME"), QStringLiteral("张三")}});
    TKWQuery records;
    OpenRecords(records);
    // The courier is read back from the row just inserted, not built in code, so the checks run on
    // stored values.
    const WaybillCourier c = CourierByName(QStringLiteral("甲快递"));
    // A refused courier must refuse the same way for both paper variants. A printable one returns
    // after its first print.
    for (PaperVariant variant : {PaperVariant::Single, PaperVariant::Batch}) {
        const PrintOutcome outcome = PrintOneWaybill(records, c, {}, variant, Asking());
        QCOMPARE(desk.prompts.takeTexts(),
                 message.isEmpty() ? QStringList() : QStringList{message});
        if (message.isEmpty()) {
            QCOMPARE(outcome, PrintOutcome::Printed);
            return;
        }
        // Stopped comes with no file written and the status still 未打单.
        QCOMPARE(outcome, PrintOutcome::Stopped);
        QCOMPARE(QDir(desk.out.path()).entryList(QDir::Files), QStringList());
        QCOMPARE(GetSQLValue(kDatabaseName, QStringLiteral("SELECT STATUS FROM KW_CLIENT_TABLE")),
                 QStringLiteral("未打单"));
    }
}

void WaybillTest::twoDesksPrintARecordOnce()
{
    PrintDesk desk;
    AddRecord(QStringLiteral("1"), {{QStringLiteral("CLIENT_NAME"), QStringLiteral("张三")}});
    const WaybillCourier c = courier();
    insertPrintField(c.fastId, "f1", "CLIENT_NAME", 30, 40);
    // SecondDesk supplies another connection to the same tables, so two queries can hold the same
    // record at once.
    SecondDesk otherDesk;
    TKWQuery here;
    TKWQuery there;
    OpenRecords(here, QStringLiteral("王五"), QStringLiteral("2024-03-05"));
    // Both queries are opened before either prints, so each starts from the unprinted row.
    OpenRecords(there, QStringLiteral("赵六"), QStringLiteral("2024-03-05"),
                SecondDesk::connection());
    // Both batches read the record unprinted; the second to come skips it.
    QCOMPARE(PrintOneWaybill(there, c, {}, PaperVariant::Batch), PrintOutcome::Printed);
    QCOMPARE(PrintOneWaybill(here, c, {}, PaperVariant::Batch), PrintOutcome::PrintedElsewhere);
    // Only one file exists, so the skipped print wrote nothing.
    QCOMPARE(QDir(desk.out.path()).entryList(QDir::Files).size(), 1);
    // The skipping query now holds the other desk's operator in its row.
    QCOMPARE(here.FieldText(QStringLiteral("VERIFY_NAME")), QStringLiteral("赵六"));
    // One waybill printed alone asks, as for any printed record.
    RunSQL(kDatabaseName, QStringLiteral("UPDATE KW_CLIENT_TABLE SET STATUS = '未打单'"));
    // Refreshing `there` while the table says 未打单 leaves its held row unprinted. The table is then
    // set back to 已打单 behind it.
    QVERIFY(there.RefreshRow());
    RunSQL(kDatabaseName, QStringLiteral("UPDATE KW_CLIENT_TABLE SET STATUS = '已打单'"));
    desk.prompts.answers.enqueue(false);
    // The question is still asked, which shows the single print goes by the table's status, not
    // the row the query holds.
    QCOMPARE(PrintOneWaybill(there, c, {}, PaperVariant::Single, Asking()), PrintOutcome::Declined);
    QCOMPARE(desk.prompts.takeTexts(),
             QStringList{QStringLiteral("该记录已于 %1 由 赵六 在 PDF 打印过，是否重打？")
                             .arg(lastPrintTime())});
    QCOMPARE(QDir(desk.out.path()).entryList(QDir::Files).size(), 1);
}

void WaybillTest::pictures()
{
    TestDatabase db;
    ScriptedPrompter prompts;
    // Courier pictures are kept as files in the database folder, located through
    // AppGlobals.DBPath.
    AppGlobals.DBPath = db.dbPath();
    TKWQuery couriers;
    ConfigureCourierQuery(couriers, QStringLiteral("王五"), QStringLiteral("2024-03-05"));
    couriers.OpenData();
    couriers.AppendData();
    couriers.SetFieldText(QStringLiteral("FAST_NAME"), QStringLiteral("顺丰"));
    couriers.SaveData();
    // The key that SaveData assigned is the picture file's name.
    const QString fastId = couriers.FieldText(QStringLiteral("FAST_ID"));

    QTemporaryDir dir;
    QImage blank(40, 20, QImage::Format_RGB32);
    blank.fill(Qt::white);
    const QString jpeg = dir.filePath(QStringLiteral("form.jpeg"));
    const QString bmp = dir.filePath(QStringLiteral("form.Bmp"));
    const QString gif = dir.filePath(QStringLiteral("form.gif"));
    QVERIFY(blank.save(jpeg, "JPEG"));
    QVERIFY(blank.save(bmp, "BMP"));
    // BMP content under a .gif name is refused for its extension alone.
    QFile(bmp).copy(gif);
    // A text file named like a scan.
    const QString fake = dir.filePath(QStringLiteral("fake.jpg"));
    QFile fakeFile(fake);
    QVERIFY(fakeFile.open(QIODevice::WriteOnly));
    fakeFile.write("not a picture");
    fakeFile.close();
    // A good scan too large for the disk.
    QImage noise(200, 200, QImage::Format_RGB32);
    for (int y = 0; y < noise.height(); ++y)
        for (int x = 0; x < noise.width(); ++x)
            noise.setPixel(x, y, qRgb(x * 7 % 256, y * 13 % 256, (x * y) % 256));
    const QString large = dir.filePath(QStringLiteral("large.jpg"));
    QVERIFY(noise.save(large, "JPEG", 100));
    // The file is larger than the 16384-byte limit its case sets, so saving it must fail.
    QVERIFY(QFileInfo(large).size() > 16384);

    struct Case
    {
        QString file;
        QString stored;
        QStringList messages;
        // No file-size limit unless a case sets one.
        rlim_t diskBytes = RLIM_INFINITY;
    };
    // Every refusal keeps the picture stored before it.
    const Case cases[] = {
        {jpeg, QStringLiteral(".JPEG"), {}},
        {bmp, QStringLiteral(".BMP"), {}},
        {gif, QStringLiteral(".BMP"), {QStringLiteral("图片格式必须是: BMP 、JPG 或 JPEG 格式")}},
        {fake, QStringLiteral(".BMP"), {QStringLiteral("快递单图片装载过程发生错误")}},
        {large, QStringLiteral(".BMP"), {QStringLiteral("图片文件保存过程发生错误")}, 16384},
    };
    for (const Case& c : cases) {
        // The prompter answers the next path question with this file.
        prompts.paths.enqueue(c.file);
        {
            const FileSizeLimit disk(c.diskBytes);
            // The load runs under the case's file-size limit, which is lifted again before the
            // checks.
            LoadCourierPicture(couriers, AppGlobals.DBPath);
        }
        QCOMPARE(prompts.takeTexts(), c.messages);
        // The stored extension is the chosen file's suffix in upper case. A refused file leaves
        // the .BMP stored by the case before.
        QCOMPARE(couriers.FieldText(QStringLiteral("PICTURE_EXTNAME")), c.stored);
        // After every case, refused or not, reading still gives a 40 × 20 picture and shows no
        // message.
        QCOMPARE(ReadCourierPicture(CourierFromRow(couriers), AppGlobals.DBPath).size(),
                 QSize(40, 20));
        QCOMPARE(prompts.takeTexts(), QStringList());
    }
    // Nothing is left beside the picture.
    QCOMPARE(QDir(db.dbPath()).entryList({fastId + QLatin1Char('*')}, QDir::Files),
             QStringList{fastId});
    // A picture that cannot be decoded is reported.
    QFile broken(CourierPicturePath(AppGlobals.DBPath, fastId));
    // Overwrites the stored picture with bytes that decode as no image.
    QVERIFY(broken.open(QIODevice::WriteOnly | QIODevice::Truncate));
    broken.write("not a bitmap");
    broken.close();
    bool failed = false;
    // Given a flag pointer, the failure is reported through it as well as by a null image and the
    // message.
    QVERIFY(ReadCourierPicture(CourierFromRow(couriers), AppGlobals.DBPath, &failed).isNull());
    QVERIFY(failed);
    QCOMPARE(prompts.takeTexts(), QStringList{QStringLiteral("快递单图片装载过程发生错误")});
    // Once the file is deleted, reading gives a null image and shows no message.
    DeleteCourierPicture(AppGlobals.DBPath, fastId);
    QVERIFY(ReadCourierPicture(CourierFromRow(couriers), AppGlobals.DBPath).isNull());
    QVERIFY(prompts.shown.isEmpty());
}

void WaybillTest::defaultCourierRule()
{
    TestDatabase db;
    ScriptedPrompter prompts;
    TKWQuery couriers;
    ConfigureCourierQuery(couriers, QStringLiteral("王五"), QStringLiteral("2024-03-05"));
    couriers.OpenData();
    const QString names[] = {QStringLiteral("顺丰"), QStringLiteral("圆通")};
    for (int i = 0; i < 2; ++i) {
        couriers.AppendData();
        // A new row starts as not default and 220 mm wide.
        QCOMPARE(couriers.FieldText(QStringLiteral("FAST_DEFAULT")), QStringLiteral("否"));
        QCOMPARE(couriers.FieldText(QStringLiteral("FAST_NAME_WIDTH")), QStringLiteral("220"));
        couriers.SetFieldText(QStringLiteral("FAST_NAME"), names[i]);
        couriers.SetFieldText(QStringLiteral("FAST_ID"), QString::number(i + 1));
        couriers.SetFieldText(QStringLiteral("FAST_DEFAULT"), QStringLiteral("是"));
        if (i == 0) {
            couriers.SaveData();
        } else {
            // Saving a second default shows the message and throws SilentAbort. The row stays in
            // insert state, so it can be corrected and saved, as the next lines do.
            QVERIFY_THROWS_EXCEPTION(SilentAbort, couriers.SaveData());
            QCOMPARE(prompts.takeTexts(), QStringList{QStringLiteral("只能有一个默认的快递")});
            QCOMPARE(couriers.State(), TDataSetState::dsInsert);
            couriers.SetFieldText(QStringLiteral("FAST_DEFAULT"), QStringLiteral("否"));
            couriers.SaveData();
        }
    }
    // The first default courier still holds the flag.
    QCOMPARE(DefaultCourierName(), QStringLiteral("顺丰"));
    couriers.AppendData();
    couriers.SetFieldText(QStringLiteral("FAST_NAME"), QStringLiteral("圆通"));
    couriers.SetFieldText(QStringLiteral("FAST_ID"), QStringLiteral("3"));
    // A duplicate name is refused even though the new row is not default.
    QVERIFY_THROWS_EXCEPTION(SilentAbort, couriers.SaveData());
    QCOMPARE(prompts.takeTexts(), QStringList{QStringLiteral("快递名称名称重复")});
    // Cancelling drops the refused row so the query is left clean.
    couriers.CancelData();
}

void WaybillTest::catalogueAndPlacement()
{
    TestDatabase db;
    QVERIFY(RunSQL(kDatabaseName, QStringLiteral("INSERT INTO SYS_CLIENT_FIELD_TABLE(FIELD_NAME,"
                                                 "FIELD_DISPLAY_NAME,FIELD_ORDER) VALUES "
                                                 "('CLIENT_ADD','收件地址',2),"
                                                 "('CLIENT_NAME','收件人',1)")));
    const QList<PrintableField> catalogue = PrintableFieldCatalogue();
    // The two client fields come first in FIELD_ORDER order, not insertion order, and eight more
    // entries follow. The last comes from SYS_COMPANY_TABLE.
    QCOMPARE(catalogue.size(), 10);
    QCOMPARE(catalogue[0].displayName, QStringLiteral("收件人"));
    QCOMPARE(catalogue[1].fieldName, QStringLiteral("CLIENT_ADD"));
    QCOMPARE(catalogue[2].fieldName, QStringLiteral("COMPANY_EMPLOYEE_NAME"));
    QCOMPARE(catalogue[9].displayName, QStringLiteral("发件省份"));
    QCOMPARE(catalogue[9].tableName, QStringLiteral("SYS_COMPANY_TABLE"));

    QPoint point(20, 20);
    // Each call moves the point 20 along both axes and returns it, so 20 → 40.
    QCOMPARE(NextAutoPlacement(point), QPoint(40, 40));
    for (int i = 0; i < 13; ++i)
        NextAutoPlacement(point);
    // 40 + 13 × 20 = 300.
    QCOMPARE(point, QPoint(300, 300));
    // The step after 300 starts again at 30, 30.
    QCOMPARE(NextAutoPlacement(point), QPoint(30, 30));
}

void WaybillTest::viewOfTheWaybill()
{
    TestDatabase db;
    ScriptedPrompter prompts;
    AppGlobals.DBPath = db.dbPath();
    const WaybillScale scale = ScreenWaybillScale();
    LayoutWaybillView view;
    view.resize(1200, 800);
    view.show();
    WaybillCourier c = courier();
    c.pictureExt = QStringLiteral(".BMP");
    view.ShowCourier(c);
    const int pw = qRound(230 * scale.x);
    const int ph = qRound(127 * scale.y);
    // The panel adds 5 pixels of margin on each side of the form, which is 230 × 127 mm at the
    // screen scale.
    QCOMPARE(view.panel()->size(), QSize(pw + 10, ph + 10));
    QCOMPARE(view.overlay()->geometry(), QRect(5, 5, pw, ph));
    QVERIFY(!view.picture()->isVisible()); // no picture file: a blank waybill
    const QSize viewport = view.viewport()->size();
    // Centred, halves rounded to even like every screen conversion.
    const auto half = [](int room) { return int(std::nearbyint(room / 2.0)); };
    // The panel sits half the spare room in, clamped at 0, and vertically 5 pixels higher.
    QCOMPARE(view.panel()->pos(), QPoint(qMax(0, half(viewport.width() - pw - 10)),
                                         qMax(0, half(viewport.height() - ph - 10) - 5)));

    QImage blank(100, 50, QImage::Format_RGB32);
    blank.fill(Qt::gray);
    // Saving a BMP at the courier's picture path is all it takes for the next ShowCourier to show
    // it.
    QVERIFY(blank.save(CourierPicturePath(AppGlobals.DBPath, c.fastId), "BMP"));
    view.ShowCourier(c);
    QVERIFY(view.picture()->isVisible());
    QCOMPARE(view.picture()->geometry(), QRect(5, 5, pw, ph)); // stretched to the waybill

    const auto v = values({{QStringLiteral("CLIENT_NAME"), QStringLiteral("张三")}});
    view.DrawRecord({field("CLIENT_NAME", 30, 40)}, v, WaybillMode::ScreenFull);
    QCOMPARE(view.runs().size(), 1);
    // ScreenFull adds no courier offsets: the run sits at the field's own millimetres times the
    // scale, 30 and 40.
    QCOMPARE(view.runs()[0].topLeft, QPoint(qRound(30 * scale.x), qRound(40 * scale.y)));
    view.ClearOverlay();
    // ClearOverlay removes the drawn runs.
    QVERIFY(view.runs().isEmpty());
    QVERIFY(prompts.shown.isEmpty());
}

QTEST_MAIN(WaybillTest)
#include "tst_waybill.moc"
