/*
 * Tests the report engine end to end: saving and loading templates as JSON (refusals, defaults for
 * missing keys, clamped values), building default list reports, expanding placeholder texts and
 * sums, paginating records into pages of bands, and the output painted into images, written as PDF
 * or sent to a printer backend. Helpers in the anonymous namespaces build in-memory records and a
 * small 100 × 120 mm template. Other helpers read text runs, page counts and paper size back out
 * of written PDFs, and measure ink in painted images. Most tests build a ReportTemplate, wrap it
 * with records in a ReportDocument, call LayOut and then inspect Pages, paint a page, or write a
 * PDF and parse it.
 */
#include "data/helpers.h"
#include "pdf_text.h"
#include "platform/printers.h"
#include "reports/page_output.h"
#include "reports/report_run.h"
#include "scripted_prompter.h"
#include "seam_guards.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QPainter>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QtEndian>
#include <QtTest>

// QtTest runs each private slot as a test case; a slot named with a _data suffix supplies the rows
// that its namesake slot reads through QFETCH.
class ReportEngineTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void jsonRoundTrip();
    void jsonRefused_data();
    void jsonRefused();
    void jsonMissingKeysTakeDefaults();
    void defaultListReport();
    void templateValuesClamped_data();
    void templateValuesClamped();
    void fillerRowsAreBounded();
    void defaultColumnsFitTheirValues();
    void longValuesPrintWhole_data();
    void longValuesPrintWhole();
    void footerCellsPrintUnderTheirColumns();
    void pageLineFromTheTemplate();
    void textExpansion_data();
    void textExpansion();
    void sums_data();
    void sums();
    void pagination_data();
    void pagination();
    void pdfPlacesTheTexts_data();
    void pdfPlacesTheTexts();
    void pdfPagesAndPaper_data();
    void pdfPagesAndPaper();
    void fontSizeIsTheSameOnEveryDevice();
    void textStaysInItsCell();
    void fillerRowsAreRuled_data();
    void fillerRowsAreRuled();
    void printedThroughThePdfPrinter();
    void printRefusals_data();
    void printRefusals();
};

namespace {

// Report rows held in memory, by column name.
class MemoryRecords : public ReportRecords
{
public:
    // Field names give the column order; each row lists its values in that same order.
    MemoryRecords(QStringList fields, QList<QStringList> rows)
        : m_fields(std::move(fields)), m_rows(std::move(rows))
    {
    }
    int Count() const override { return int(m_rows.size()); }
    QString Text(int row, const QString& field) const override
    {
        // The field name is looked up on every call. An unknown field or an out-of-range row gives
        // an empty string, and a row shorter than the field list gives an empty value through
        // QStringList::value.
        const qsizetype column = m_fields.indexOf(field);
        return column < 0 || row < 0 || row >= m_rows.size() ? QString()
                                                             : m_rows.at(row).value(column);
    }

private:
    QStringList m_fields;
    QList<QStringList> m_rows;
};

// The field name is read as Latin-1 and the caption as UTF-8, because the callers pass Chinese
// captions as narrow literals.
TPrintFields printField(const char* name, const char* caption)
{
    TPrintFields f;
    f.FieldName = QString::fromLatin1(name);
    f.Caption = QString::fromUtf8(caption);
    return f;
}

TPrintFieldsArray printFields()
{
    // The captions 收件人, 运费 and 城市 are the names that templates use inside [..] placeholders; they
    // map to the record fields NAME, MONEY and CITY.
    return {printField("NAME", "收件人"), printField("MONEY", "运费"), printField("CITY", "城市")};
}

// Row numbers in Chinese digits: a name of one script stays one run in a PDF.
QString chineseDigits(int n)
{
    // Each decimal digit of n indexes this table by its digitValue, so 24 becomes "24" and then
    // 二四.
    static const QString digits = QStringLiteral("零一二三四五六七八九");
    QString out;
    for (const QChar c : QString::number(n))
        out += digits.at(c.digitValue());
    return out;
}

// Row r: 客户<r>, r + 0.25 yuan, one of three cities.
MemoryRecords shipments(int count)
{
    // Rows take these cities in turn by r % 3: row 0 gets 上海 and row 4 gets 北京.
    static const QStringList cities{QStringLiteral("上海"), QStringLiteral("北京"),
                                    QStringLiteral("广州")};
    QList<QStringList> rows;
    for (int r = 0; r < count; ++r)
        rows << QStringList{QStringLiteral("客户") + chineseDigits(r), QString::number(r + 0.25),
                            cities.at(r % 3)};
    return MemoryRecords({QStringLiteral("NAME"), QStringLiteral("MONEY"), QStringLiteral("CITY")},
                         rows);
}

ReportCell cell(const QString& text, double widthMm, CellAlign align = CellAlign::Left,
                double points = 10)
{
    // Font family, bold and border keep the ReportCell defaults; only the text, width, alignment
    // and size are set.
    ReportCell c;
    c.text = text;
    c.widthMm = widthMm;
    c.align = align;
    c.fontPoints = points;
    return c;
}

// 100 × 120 mm, margins 10: bands from 10 mm down to 104 mm (the page
// number takes 104–110). Page 1 holds the title (14), the head (8) and 9
// rows of 8; a further page the head and 10 rows.
ReportTemplate smallReport()
{
    ReportTemplate r;
    r.pageMm = QSizeF(100, 120);
    r.marginsMm = QMarginsF(10, 10, 10, 10);
    r.title.heightMm = 14;
    // {单位名称} expands to the company text passed to the document, so with kCompany the title prints
    // as kCompany followed by 发货清单.
    r.title.cells = {cell(QStringLiteral("{单位名称}发货清单"), 80, CellAlign::Center, 14)};
    r.title.cells[0].border = false;
    r.head.heightMm = 8;
    r.head.cells = {cell(QStringLiteral("收件人"), 30), cell(QStringLiteral("运费"), 20),
                    cell(QStringLiteral("城市"), 30)};
    r.detail.heightMm = 8;
    r.detail.cells = {cell(QStringLiteral("[收件人]"), 30),
                      cell(QStringLiteral("[运费]"), 20, CellAlign::Right),
                      cell(QStringLiteral("[城市]"), 30)};
    r.footer.heightMm = 8;
    // The footer's second cell sums the 运费 column over all records and its third counts them. The
    // pagination test checks both on whichever page the footer lands.
    r.footer.cells = {cell(QStringLiteral("合计"), 30),
                      cell(QStringLiteral("[合计:运费]"), 20, CellAlign::Right),
                      cell(QStringLiteral("[计数]"), 30)};
    return r;
}

// This is the company text given to most documents here; it fills {单位名称} in the title.
const QString kCompany = QStringLiteral("凯维贸易");

QString kindLetter(BandKind kind)
{
    // Footer breaks out of the switch to the final return, so every kind yields a letter. Filler
    // rows use lower-case f so that they read apart from footers.
    switch (kind) {
    case BandKind::Title:
        return QStringLiteral("T");
    case BandKind::Head:
        return QStringLiteral("H");
    case BandKind::Detail:
        return QStringLiteral("D");
    case BandKind::Filler:
        return QStringLiteral("f");
    case BandKind::Footer:
        break;
    }
    return QStringLiteral("F");
}

// A page as "T H 9D F": the bands top to bottom, repeats counted.
QString shape(const ReportPage& page)
{
    QStringList parts;
    // i marks the start of a run and j scans to its end. A page of title, head, nine details and
    // footer becomes "T H 9D F", and a single band has no count.
    for (qsizetype i = 0; i < page.bands.size();) {
        qsizetype j = i;
        while (j < page.bands.size() && page.bands.at(j).kind == page.bands.at(i).kind)
            ++j;
        const QString letter = kindLetter(page.bands.at(i).kind);
        parts << (j - i > 1 ? QString::number(j - i) + letter : letter);
        i = j;
    }
    return parts.join(QLatin1Char(' '));
}

// A text drawn into a PDF written at `dpi`: its page (from 1), where its
// baseline starts on the paper and its size.
struct PdfRun
{
    // The page number counts from 1, in the order of the content streams' object ids.
    int page;
    QString text;
    // The x position and baseline are millimetres from the paper's left and top edges, converted
    // from dots at the dpi given to readPdfRuns.
    double xMm;
    double baselineMm;
    double points;
};

QByteArray inflate(const QByteArray& deflated)
{
    // qUncompress expects a four-byte big-endian length before the zlib data, and the PDF stream
    // carries none. Eight times the compressed size is written there as the expected length.
    QByteArray sized(4, '\0');
    qToBigEndian<quint32>(quint32(deflated.size() * 8), sized.data());
    return qUncompress(sized + deflated);
}

// Qt's PDF writer draws each run of text as BT, font, an absolute Td in
// device dots (y upwards from the top) and relative ones, ET; PdfText reads
// the same runs in the same order.
QList<PdfRun> readPdfRuns(const QString& file, double dpi)
{
    QFile f(file);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    const QByteArray pdf = f.readAll();
    // Each page object names its content stream as "/Contents N 0 R". The ids are sorted, so page
    // numbers follow the order of the ids.
    static const QRegularExpression contents(QStringLiteral("/Contents\\s+(\\d+) 0 R"));
    QList<int> ids;
    auto it = contents.globalMatch(QString::fromLatin1(pdf));
    while (it.hasNext())
        ids << it.next().captured(1).toInt();
    std::sort(ids.begin(), ids.end());
    // The drawing fonts map the space and the tab to one glyph; a reader
    // may give back either.
    const QStringList texts =
        PdfText(file).replace(QLatin1Char('\t'), QLatin1Char(' ')).split(QLatin1Char('\n'));
    // The regex captures the font size from Tf and the first Td after Tm, which is the absolute
    // start in dots. The non-greedy parts stop each match at its own ET.
    static const QRegularExpression block(
        QStringLiteral(
            "BT\\s+/F\\d+\\s+([-0-9.]+)\\s+Tf.*?Tm\\s+([-0-9.]+)\\s+([-0-9.]+)\\s+Td.*?ET"),
        QRegularExpression::DotMatchesEverythingOption);
    QList<PdfRun> runs;
    for (qsizetype page = 0; page < ids.size(); ++page) {
        // A stream is found by its "\n<id> 0 obj" header, then the next "stream" keyword. Its data
        // begins after a CRLF or a single LF, and the bytes up to "endstream" are inflated.
        const QByteArray head = QByteArray::number(ids.at(page)) + " 0 obj";
        const qsizetype at = pdf.indexOf("\n" + head);
        const qsizetype start = pdf.indexOf("stream", at) + 6;
        const qsizetype data = pdf.at(start) == '\r' ? start + 2 : start + 1;
        const QByteArray stream = inflate(pdf.mid(data, pdf.indexOf("endstream", data) - data));
        auto blocks = block.globalMatch(QString::fromLatin1(stream));
        while (blocks.hasNext()) {
            const QRegularExpressionMatch m = blocks.next();
            // At 300 dpi a Td of 129.9 dots gives 129.9 × 25.4 / 300 ≈ 11 mm. A font size of 41.67
            // dots gives 41.67 × 72 / 300 = 10 pt. The y offset is negated because it counts
            // upwards from the top.
            const double toMm = 25.4 / dpi;
            // Each text is paired by position with the next line of PdfText: the nth run takes
            // line n, or an empty string when the lines run out.
            runs << PdfRun{int(page) + 1, texts.value(runs.size()), m.captured(2).toDouble() * toMm,
                           -m.captured(3).toDouble() * toMm, m.captured(1).toDouble() * 72 / dpi};
        }
    }
    return runs;
}

int pdfPageCount(const QString& file)
{
    QFile f(file);
    if (!f.open(QIODevice::ReadOnly))
        return -1;
    // The negative lookahead skips the /Pages tree node, so only the leaf page objects are
    // counted. A file that cannot be opened gives -1.
    static const QRegularExpression page(QStringLiteral("/Type\\s*/Page\\b(?!s)"));
    return int(QString::fromLatin1(f.readAll()).count(page));
}

// The paper of the first page, in millimetres.
QSizeF pdfPaperMm(const QString& file)
{
    QFile f(file);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    // Only the first MediaBox is read; its points convert as × 25.4 / 72, so 283.46 pt gives 100
    // mm. No match gives a 0 × 0 size.
    static const QRegularExpression box(
        QStringLiteral("/MediaBox\\s*\\[\\s*0 0 ([0-9.]+) ([0-9.]+)\\s*\\]"));
    const QRegularExpressionMatch m = box.match(QString::fromLatin1(f.readAll()));
    return QSizeF(m.captured(1).toDouble(), m.captured(2).toDouble()) * 25.4 / 72;
}

// The page painted into an image of `dotsPerMm`, the image's own dpi left
// at its default as a screen's would be.
QImage paintedPage(const ReportDocument& document, int page, double dotsPerMm)
{
    // The image size follows from the page size in millimetres: a 100 × 120 mm page at 10 dots per
    // mm is 1000 × 1200 pixels. PaintPage gets no resolution, so it has to scale from the
    // painter's device itself.
    const QSizeF mm = document.PageSizeMm();
    QImage image(qRound(mm.width() * dotsPerMm), qRound(mm.height() * dotsPerMm),
                 QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    document.PaintPage(page, painter);
    return image;
}

bool dark(const QImage& image, int x, int y)
{
    // A pixel counts as ink when its gray level is below half of 255, which ignores antialiased
    // fringes lighter than mid-gray.
    return qGray(image.pixel(x, y)) < 128;
}

// The inked area inside a rectangle, in image pixels.
QRect inkBox(const QImage& image, const QRect& within)
{
    // This is the bounding box of every dark pixel, with both edges included. A region with no ink
    // returns a null QRect, which the tests compare against QRect().
    QRect box;
    for (int y = within.top(); y <= within.bottom(); ++y)
        for (int x = within.left(); x <= within.right(); ++x)
            if (dark(image, x, y))
                box |= QRect(x, y, 1, 1);
    return box;
}

} // namespace

void ReportEngineTest::jsonRoundTrip()
{
    // Every member away from its default, texts in Chinese with the
    // characters JSON must escape.
    ReportTemplate report;
    // Letter-size width and height, landscape on, uneven margins and no page numbers move each
    // page setting off its default, so a loader that dropped one would fail below.
    report.pageMm = QSizeF(241.3, 139.7);
    report.landscape = true;
    report.marginsMm = QMarginsF(5.5, 6, 7.25, 8);
    report.pageNumbers = false;
    ReportCell wide;
    wide.text = QStringLiteral("收件人：\"[收件人]\"\\{页号}\n第二行");
    wide.widthMm = 33.3;
    wide.fontFamily = QStringLiteral("仿宋_GB2312");
    wide.fontPoints = 10.5;
    wide.bold = true;
    wide.align = CellAlign::Right;
    wide.border = false;
    ReportCell centred = cell(QStringLiteral("[合计:运费]"), 12, CellAlign::Center, 9);
    report.title = {16, {wide}};
    report.head = {7.5, {centred, wide}};
    report.detail = {6, {cell(QStringLiteral("[收件人]"), 40)}};
    report.footer = {0, {}};

    const QByteArray json = ReportToJson(report);
    // Readable and diffable: Chinese as itself, one key a line.
    QVERIFY(json.contains("\"format\": \"kwfast-report\""));
    QVERIFY(json.contains("\"version\": 1"));
    QVERIFY(json.contains("仿宋_GB2312"));
    QVERIFY(json.count('\n') > 40);

    QString error;
    const std::optional<ReportTemplate> back = ReportFromJson(json, &error);
    QVERIFY2(back, qPrintable(error));
    QCOMPARE(back->pageMm, report.pageMm);
    QCOMPARE(back->landscape, true);
    QCOMPARE(back->marginsMm, report.marginsMm);
    QCOMPARE(back->pageNumbers, false);
    const QList<std::pair<const ReportBand*, const ReportBand*>> bands{
        {&report.title, &back->title},
        {&report.head, &back->head},
        {&report.detail, &back->detail},
        {&report.footer, &back->footer}};
    // Each band is checked cell by cell, including the empty footer, so the count check catches a
    // band whose cells were dropped or duplicated.
    for (const auto& [written, read] : bands) {
        QCOMPARE(read->heightMm, written->heightMm);
        QCOMPARE(read->cells.size(), written->cells.size());
        for (qsizetype i = 0; i < written->cells.size(); ++i) {
            const ReportCell& a = written->cells.at(i);
            const ReportCell& b = read->cells.at(i);
            QCOMPARE(b.text, a.text);
            QCOMPARE(b.widthMm, a.widthMm);
            QCOMPARE(b.fontFamily, a.fontFamily);
            QCOMPARE(b.fontPoints, a.fontPoints);
            QCOMPARE(b.bold, a.bold);
            QCOMPARE(b.align, a.align);
            QCOMPARE(b.border, a.border);
        }
    }
    // Written again, the same bytes: a saved template diffs clean.
    QCOMPARE(ReportToJson(*back), json);
}

void ReportEngineTest::jsonRefused_data()
{
    // Each row pairs input bytes with a phrase the error text must contain. A newer version asks
    // for an upgrade, version 0 is a wrong version, and anything that is not a JSON object with
    // the right format tag is refused as not a template.
    QTest::addColumn<QByteArray>("json");
    QTest::addColumn<QString>("reason");
    QTest::newRow("newer version")
        << QByteArray(R"({"format":"kwfast-report","version":2})") << QStringLiteral("请升级程序");
    QTest::newRow("version zero") << QByteArray(R"({"format":"kwfast-report","version":0})")
                                  << QStringLiteral("版本不对");
    QTest::newRow("other format") << QByteArray(R"({"format":"quickreport","version":1})")
                                  << QStringLiteral("不是报表模板文件");
    QTest::newRow("no format") << QByteArray(R"({"version":1})")
                               << QStringLiteral("不是报表模板文件");
    QTest::newRow("not json") << QByteArray("TPF0\x0bTQuickRep")
                              << QStringLiteral("不是报表模板文件");
    QTest::newRow("json array") << QByteArray("[]") << QStringLiteral("不是报表模板文件");
}

void ReportEngineTest::jsonRefused()
{
    QFETCH(QByteArray, json);
    QFETCH(QString, reason);
    QString error;
    // A refusal comes back as an empty optional, with the reason written through the error
    // pointer.
    QVERIFY(!ReportFromJson(json, &error));
    QVERIFY2(error.contains(reason), qPrintable(error));
}

void ReportEngineTest::jsonMissingKeysTakeDefaults()
{
    QString error;
    // Only the top margin is given, the second cell has a mistyped width and an unknown alignment,
    // and there is an extra top-level key. Loading must still succeed.
    const auto report = ReportFromJson(
        R"({"format":"kwfast-report","version":1,"page":{"landscape":true,"marginsMm":{"top":3}},
            "bands":{"detail":{"cells":[{"text":"[收件人]"},{"widthMm":"wide","align":"justify"}]}},
            "comment":"keys we do not know are ignored"})",
        &error);
    QVERIFY2(report, qPrintable(error));
    // Default-constructed values are the yardstick, so these checks follow any change to the
    // defaults rather than fixed numbers.
    const ReportTemplate d;
    const ReportCell c;
    QCOMPARE(report->pageMm, d.pageMm);
    QCOMPARE(report->landscape, true);
    QCOMPARE(report->marginsMm,
             QMarginsF(d.marginsMm.left(), 3, d.marginsMm.right(), d.marginsMm.bottom()));
    QCOMPARE(report->pageNumbers, d.pageNumbers);
    QCOMPARE(report->title.heightMm, d.title.heightMm);
    QVERIFY(report->title.cells.isEmpty());
    QCOMPARE(report->detail.cells.size(), 2);
    QCOMPARE(report->detail.cells[0].text, QStringLiteral("[收件人]"));
    QCOMPARE(report->detail.cells[0].fontFamily, c.fontFamily);
    QCOMPARE(report->detail.cells[1].widthMm, c.widthMm);
    QCOMPARE(report->detail.cells[1].align, c.align);
    QCOMPARE(report->detail.cells[1].border, c.border);
}

void ReportEngineTest::defaultListReport()
{
    TPrintFieldsArray fields = printFields();
    // With Detail false, the field gets neither a head nor a detail cell, leaving two columns that
    // share 180 mm.
    fields[1].Detail = false; // a master-only field makes no column
    const ReportTemplate report = DefaultListReport(QStringLiteral("快递记录"), fields);
    QCOMPARE(report.title.cells.value(0).text, QStringLiteral("快递记录"));
    QStringList heads, details;
    double widthMm = 0;
    for (const ReportCell& c : report.detail.cells) {
        details << c.text;
        widthMm += c.widthMm;
    }
    for (const ReportCell& c : report.head.cells)
        heads << c.text;
    QCOMPARE(heads, QStringList({QStringLiteral("收件人"), QStringLiteral("城市")}));
    QCOMPARE(details, QStringList({QStringLiteral("[收件人]"), QStringLiteral("[城市]")}));
    QCOMPARE(widthMm, 180.0);
    QVERIFY(!report.landscape);

    // Columns that would not fit a portrait page turn it.
    TPrintFieldsArray many;
    // Twelve columns exceed what a portrait page takes, so the builder turns the page and spreads
    // the columns over 267 mm.
    for (int i = 0; i < 12; ++i)
        many << printField("F", "列");
    const ReportTemplate wide = DefaultListReport(QStringLiteral("宽"), many);
    QVERIFY(wide.landscape);
    double wideMm = 0;
    for (const ReportCell& c : wide.detail.cells)
        wideMm += c.widthMm;
    QCOMPARE(wideMm, 267.0);
}

void ReportEngineTest::templateValuesClamped_data()
{
    QTest::addColumn<QByteArray>("json"); // inside {"format":…,"version":1, …}
    QTest::addColumn<QString>("what");
    QTest::addColumn<double>("expected");
    const QByteArray detail =
        R"("bands":{"detail":{"heightMm":%1,"cells":[{"widthMm":%2,"points":%3}]}})";
    // The fragment's %1, %2 and %3 are replaced in turn by the height, width and points, keeping
    // each row's JSON short.
    auto bands = [&](const char* height, const char* width, const char* points) {
        return QByteArray(detail).replace("%1", height).replace("%2", width).replace("%3", points);
    };
    // The limits shown by these rows: rows of 3–100 mm, columns of 3–400 mm, fonts of 5–72 pt,
    // page sides of 50–1000 mm and margins of at most 50 mm.
    QTest::newRow("tiny row") << bands("1e-300", "20", "10") << "row" << 3.0;
    QTest::newRow("tall row") << bands("5000", "20", "10") << "row" << 100.0;
    QTest::newRow("narrow column") << bands("8", "0", "10") << "width" << 3.0;
    QTest::newRow("wide column") << bands("8", "1e9", "10") << "width" << 400.0;
    QTest::newRow("tiny font") << bands("8", "20", "0.001") << "points" << 5.0;
    QTest::newRow("huge font") << bands("8", "20", "1e6") << "points" << 72.0;
    QTest::newRow("small page") << QByteArray(R"("page":{"widthMm":1,"heightMm":1e-9})") << "page"
                                << 50.0;
    QTest::newRow("large page") << QByteArray(R"("page":{"widthMm":1e7,"heightMm":5000})") << "page"
                                << 1000.0;
    QTest::newRow("wide margin")
        << QByteArray(R"("page":{"marginsMm":{"left":900,"top":900,"right":900,"bottom":900}})")
        << "margin" << 50.0;
}

void ReportEngineTest::templateValuesClamped()
{
    QFETCH(QByteArray, json);
    QFETCH(QString, what);
    QFETCH(double, expected);
    QString error;
    const std::optional<ReportTemplate> report =
        ReportFromJson(R"({"format":"kwfast-report","version":1,)" + json + "}", &error);
    QVERIFY2(report, qPrintable(error));
    const ReportCell cell = report->detail.cells.value(0);
    // The 'what' column picks the value to compare. For pages it takes the longer side, and the
    // square check after it covers the shorter one; for margins it takes the left margin, and the
    // full check follows.
    const double value = what == u"row"      ? report->detail.heightMm
                         : what == u"width"  ? cell.widthMm
                         : what == u"points" ? cell.fontPoints
                         : what == u"page"   ? qMax(report->pageMm.width(), report->pageMm.height())
                                             : report->marginsMm.left();
    QCOMPARE(value, expected);
    if (what == u"page")
        QCOMPARE(report->pageMm.width(), report->pageMm.height());
    if (what == u"margin")
        QCOMPARE(report->marginsMm, QMarginsF(50, 50, 50, 50));
}

void ReportEngineTest::fillerRowsAreBounded()
{
    // A row a hair high on a form filled to the end: a page of empty rows,
    // not a loop that never ends.
    ReportTemplate report = smallReport();
    // A height of 1e-300 mm would need an enormous number of filler rows to reach the page end,
    // unless the engine clamps it.
    report.detail.heightMm = 1e-300;
    int fillers = 0;
    // Paginating with no records and filling on hands each page to the callback; only the filler
    // bands are counted.
    PaginateReport(report, 0, true, [&](const ReportPage& page) {
        for (const PlacedBand& band : page.bands)
            fillers += band.kind == BandKind::Filler;
    });
    // 1000 / 3 + 1 = 334 is the most 3 mm rows a 1000 mm page could hold, the largest clamped page
    // over the smallest clamped row.
    QVERIFY2(fillers <= 1000 / 3 + 1, qPrintable(QString::number(fillers)));

    // Printed, the row is as high as the designer allows: 3 mm.
    const MemoryRecords rows = shipments(2);
    // The last argument turns filling on, so the two records are followed by filler rows down to
    // the footer.
    ReportDocument document(report, printFields(), rows, kCompany, true);
    document.LayOut();
    QCOMPARE(document.PageCount(), 1);
    const QList<PlacedBand>& bands = document.Pages().first().bands;
    // Details and fillers together fill 64 mm in 3 mm steps, so 64 / 3 rounds down to 21 rows.
    const qsizetype placed = std::count_if(bands.cbegin(), bands.cend(), [](const PlacedBand& b) {
        return b.kind == BandKind::Detail || b.kind == BandKind::Filler;
    });
    // 10 + 14 + 8 down to 104 less the footer's 8: 64 mm of 3 mm rows.
    QCOMPARE(placed, 21);
}

namespace {

// The shipment list's columns, with the widths the list shows them in.
TPrintFieldsArray catalogueFields()
{
    // Captions come with a Width for each field; the test checks that the default builder makes
    // every value fit despite these widths.
    const std::pair<const char*, int> columns[] = {
        {"订单编号", 13}, {"订单日期", 17}, {"收件人", 20},   {"收件单位", 20}, {"收件手机", 30},
        {"收件电话", 30}, {"收件邮编", 10}, {"收件省份", 20}, {"收件城市", 20}, {"快递名称", 20},
        {"快递单号", 20}, {"快递费用", 10}, {"收件地址", 30}, {"备注", 80}};
    TPrintFieldsArray fields;
    int n = 0;
    for (const auto& [caption, width] : columns) {
        TPrintFields f;
        // The names F1…F14 match the names used by catalogueRecords, so each value reaches the
        // field at the same position.
        f.FieldName = QStringLiteral("F%1").arg(++n);
        f.Caption = QString::fromUtf8(caption);
        f.Width = width;
        fields << f;
    }
    return fields;
}

// One record of the shipment list: the values as the desk types them.
MemoryRecords catalogueRecords(int count)
{
    // There are fourteen values, one per field in catalogueFields order; index 10 is the
    // 12-character waybill number and index 11 the charge "10".
    const QStringList values{"DD20240501001",
                             "2024-05-01",
                             "张三丰",
                             "凯维贸易有限公司",
                             "13812345678",
                             "021-55556666",
                             "200030",
                             "上海市",
                             "上海市",
                             "顺丰速运",
                             "SF7000000000",
                             "10",
                             "上海市徐汇区漕溪北路八十八号圣爱大厦二十楼",
                             "下午送"};
    QStringList names;
    for (int i = 1; i <= values.size(); ++i)
        names << QStringLiteral("F%1").arg(i);
    // Every record is a copy of the same row, so sums scale with count: three rows give a 快递费用 sum
    // of 30.
    return MemoryRecords(names, QList<QStringList>(count, values));
}

QList<PdfRun> runsOfReport(const ReportDocument& document, const QTemporaryDir& dir)
{
    const QString file = dir.filePath(QStringLiteral("r.pdf"));
    QString error;
    // A failed write only logs a warning; the empty or partial run list then makes the caller's
    // checks fail.
    if (!WritePagesPdf(document, file, &error))
        qWarning("%s", qPrintable(error));
    // The file is read back at 300 dpi, the same resolution the other PDF checks use for
    // WritePagesPdf output.
    return readPdfRuns(file, 300);
}

} // namespace

void ReportEngineTest::defaultColumnsFitTheirValues()
{
    // Every value of a typical record prints whole on one line of its
    // column; the waybill number's column is wider than its 12 characters.
    const ReportTemplate report = DefaultListReport(QStringLiteral("快递记录"), catalogueFields());
    // Fourteen columns force landscape, and the combined width must stay within the content width,
    // with 0.01 mm allowed for rounding.
    QVERIFY(report.landscape);
    QVERIFY2(ReportColumnsWidthMm(report) <= ReportContentWidthMm(report) + 0.01,
             qPrintable(QString::number(ReportColumnsWidthMm(report))));
    const double waybillMm = report.detail.cells[10].widthMm;
    // Index 10 is the waybill column and index 11 the charge column beside it. The waybill column
    // must be wider than 19.1 mm and wider than its neighbour.
    QVERIFY2(waybillMm > 19.1 && waybillMm > report.detail.cells[11].widthMm,
             qPrintable(QString::number(waybillMm)));
    QVERIFY(report.detail.cells[0].fontPoints >= 6);

    const MemoryRecords rows = catalogueRecords(1);
    ReportDocument document(report, catalogueFields(), rows, kCompany, false);
    document.LayOut();
    // With one record there is a single detail band, and its top is the row's position on the
    // page.
    double rowTopMm = -1;
    for (const PlacedBand& band : document.Pages().first().bands)
        if (band.kind == BandKind::Detail)
            rowTopMm = band.topMm;
    const double dotsPerMm = 10;
    const QImage image = paintedPage(document, 0, dotsPerMm);
    // For a look by eye: KWFAST_REPORT_PAGE_SHOT=/tmp/page.png
    const QString shot = qEnvironmentVariable("KWFAST_REPORT_PAGE_SHOT");
    if (!shot.isEmpty())
        QVERIFY(image.save(shot));
    auto at = [&](double mm) { return qRound(mm * dotsPerMm); };
    // Order number, date, unit, phones, postcode, courier, waybill number,
    // charge: one line of ink each, inside the cell's frame.
    double leftMm = report.marginsMm.left();
    // Only the first twelve columns are checked; the last two hold the address and note, which may
    // wrap. Each cell is inset 0.3 mm on all sides to leave out its frame lines, and ink under 3
    // mm tall means one line.
    for (int column = 0; column < 12; ++column) {
        const double widthMm = report.detail.cells[column].widthMm;
        const QRect inside(at(leftMm + 0.3), at(rowTopMm + 0.3), at(widthMm - 0.6),
                           at(report.detail.heightMm - 0.6));
        const QRect ink = inkBox(image, inside);
        QVERIFY2(!ink.isEmpty() && ink.height() < at(3),
                 qPrintable(QStringLiteral("column %1: %2").arg(column).arg(ink.height())));
        leftMm += widthMm;
    }
}

void ReportEngineTest::longValuesPrintWhole_data()
{
    QTest::addColumn<double>("widthMm");
    QTest::addColumn<QString>("value");
    QTest::newRow("address in a narrow column")
        << 30.0 << QStringLiteral("上海市徐汇区漕溪北路八十八号圣爱大厦");
    QTest::newRow("waybill number in 19.1 mm") << 19.1 << QStringLiteral("SF7000000000SF7000");
    QTest::newRow("mixed") << 25.0 << QStringLiteral("Room 2001, 圣爱大厦 A座");
}

void ReportEngineTest::longValuesPrintWhole()
{
    // Too long for its cell, a value wraps (and shrinks): on more than one
    // line inside the cell's frame, and nothing in the next cell.
    QFETCH(double, widthMm);
    // The template keeps only the detail band. Cell 1 has no border and no text, so any ink to the
    // right of cell 0 can only come from its overflow.
    QFETCH(QString, value);
    ReportTemplate report = smallReport();
    report.pageNumbers = false;
    report.title = {};
    report.head = {};
    report.footer = {};
    report.detail.cells[0].widthMm = widthMm;
    report.detail.cells[1].border = false;
    report.detail.cells[1].text.clear();
    const MemoryRecords rows({QStringLiteral("NAME")}, {{value}});
    ReportDocument document(report, printFields(), rows, {}, false);
    document.LayOut();

    const double dotsPerMm = 10;
    const QImage image = paintedPage(document, 0, dotsPerMm);
    auto at = [&](double mm) { return qRound(mm * dotsPerMm); };
    // Inside the frame (its lines excluded), the text takes more than one line.
    const QRect inside(at(10.3), at(10.3), at(widthMm - 0.6), at(8 - 0.6));
    const QRect ink = inkBox(image, inside);
    QVERIFY2(ink.height() > at(4), qPrintable(QString::number(ink.height())));
    // This rectangle starts 0.3 mm past cell 0's right edge and spans 19 mm, staying inside the
    // empty, frameless 20 mm cell 1.
    const QRect beyond(at(10 + widthMm + 0.3), at(10), at(19), at(8));
    QCOMPARE(inkBox(image, beyond), QRect());
}

void ReportEngineTest::footerCellsPrintUnderTheirColumns()
{
    // A template of the earlier designer: a footer of two half-page cells,
    // and a sum typed under 快递费用 in footer cell 12, beyond them.
    ReportTemplate report = DefaultListReport(QStringLiteral("快递记录"), catalogueFields());
    // The two half-width cells together fill the whole content width, so cells 2–13 at 19.1 mm
    // each lie past the right margin in the template.
    const double content = ReportContentWidthMm(report);
    ReportCell count, date, sum;
    count.text = QStringLiteral("共 [计数] 条记录");
    date.text = QStringLiteral("打印日期: {打印日期}");
    date.align = CellAlign::Right;
    count.widthMm = date.widthMm = content / 2;
    count.border = date.border = false;
    sum.text = QStringLiteral("[合计:快递费用]");
    report.footer.cells = QList<ReportCell>(14);
    report.footer.cells[0] = count;
    report.footer.cells[1] = date;
    report.footer.cells[11] = sum;
    report.footer.cells[11].widthMm = 19.1;
    for (ReportCell& c : report.footer.cells)
        if (c.text.isEmpty())
            c.widthMm = 19.1;

    const MemoryRecords rows = catalogueRecords(3);
    ReportDocument document(report, catalogueFields(), rows, kCompany, false);
    document.LayOut();
    QTemporaryDir dir;
    const QList<PdfRun> runs = runsOfReport(document, dir);
    // The left margin plus the widths of detail cells 0–10 is the left edge of column 11, the 快递费用
    // column where the sum must print.
    double columnMm = report.marginsMm.left();
    for (int i = 0; i < 11; ++i)
        columnMm += report.detail.cells[i].widthMm;
    const double pageMm = ReportPageSizeMm(report).width();
    bool sumFound = false;
    for (const PdfRun& run : runs) {
        // Nothing starts off the paper.
        QVERIFY2(run.xMm < pageMm - report.marginsMm.right(), qPrintable(run.text));
        // "30" is the sum of three records of 10 under 快递费用.
        if (run.text == u"30") {
            sumFound = true;
            QVERIFY2(run.xMm >= columnMm && run.xMm < columnMm + report.detail.cells[11].widthMm,
                     qPrintable(QString::number(run.xMm)));
        }
    }
    QVERIFY(sumFound);
}

void ReportEngineTest::pageLineFromTheTemplate()
{
    ReportTemplate report = smallReport();
    report.pageLine = QStringLiteral("共:{页数}页  第:{页号}页  打印日期:{打印日期}");
    // With 25 records the template makes three pages, so page 2's line must read 共:3页 第:2页.
    // Without pageLine the default "第 2 页" form would appear, which the next check rules out.
    const MemoryRecords rows = shipments(25);
    ReportDocument document(report, printFields(), rows, kCompany, false);
    document.LayOut();
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("r.pdf"));
    QVERIFY(WritePagesPdf(document, file, nullptr));
    const QString text = PdfText(file).replace(QLatin1Char('\t'), QLatin1Char(' '));
    QVERIFY2(text.contains(QStringLiteral("共:3页  第:2页  打印日期:")), qPrintable(text));
    QVERIFY(!text.contains(QStringLiteral("第 2 页")));

    // Kept with the template, and older files keep the usual line.
    QString error;
    // The custom page line survives a round trip. A file without the key gets the default
    // template's line.
    QCOMPARE(ReportFromJson(ReportToJson(report), &error)->pageLine, report.pageLine);
    QCOMPARE(ReportFromJson(R"({"format":"kwfast-report","version":1})", &error)->pageLine,
             ReportTemplate().pageLine);
}

void ReportEngineTest::textExpansion_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("row");
    QTest::addColumn<QString>("expected");
    // Records: 张三 12.5 上海 / 李四 7.25 北京 / 王五 "1,000" 广州 (sum 1019.75).
    QTest::newRow("company") << "{单位名称}" << -1 << "凯维贸易有限公司";
    QTest::newRow("master field: first record") << "寄往{城市}" << 2 << "寄往上海";
    QTest::newRow("detail field: its record") << "[收件人]" << 1 << "李四";
    QTest::newRow("several and fixed text")
        << "[城市]-[收件人]:[运费]元" << 2 << "广州-王五:1,000元";
    QTest::newRow("detail without a record") << "[收件人]" << -1 << "";
    QTest::newRow("page numbers") << "第{页号}页/共{页数}页" << -1 << "第2页/共5页";
    QTest::newRow("print date") << "{打印日期}" << -1 << "2024-03-05";
    QTest::newRow("sum") << "[合计:运费]" << -1 << "1019.75";
    QTest::newRow("sum, wide colon") << "[合计：运费]" << -1 << "1019.75";
    QTest::newRow("amount in words") << "[大写:运费]" << -1 << "壹仟零壹拾玖元柒角伍分";
    QTest::newRow("count") << "共[计数]件" << 0 << "共3件";
    QTest::newRow("unknown detail caption") << "[收件]" << 0 << "[收件]";
    QTest::newRow("unknown master caption") << "{收件地址}" << 0 << "{收件地址}";
    QTest::newRow("sum of an unknown caption") << "[合计:重量]" << 0 << "[合计:重量]";
    QTest::newRow("unclosed") << "[收件人 {单位名称" << 0 << "[收件人 {单位名称";
    QTest::newRow("empty brackets") << "[]{}" << 0 << "[]{}";
}

void ReportEngineTest::textExpansion()
{
    QFETCH(QString, text);
    QFETCH(int, row);
    QFETCH(QString, expected);
    const MemoryRecords records(
        {QStringLiteral("NAME"), QStringLiteral("MONEY"), QStringLiteral("CITY")},
        {{QStringLiteral("张三"), QStringLiteral("12.5"), QStringLiteral("上海")},
         {QStringLiteral("李四"), QStringLiteral("7.25"), QStringLiteral("北京")},
         {QStringLiteral("王五"), QStringLiteral("1,000"), QStringLiteral("广州")}});
    const ReportTextExpander texts(printFields(), records, QStringLiteral("凯维贸易有限公司"),
                                   QDate(2024, 3, 5));
    // The two numbers after the row are the page number and page count, as the 第2页/共5页 row shows.
    QCOMPARE(texts.Expand(text, row, 2, 5), expected);
}

void ReportEngineTest::sums_data()
{
    QTest::addColumn<QStringList>("values");
    QTest::addColumn<QString>("sum");
    QTest::addColumn<QString>("words");
    // 0.1 + 0.2 must print as 0.3, not as its binary error. "2.50" and "2.5" give 5 with the zeros
    // dropped, and 10.125 rounds up to 10.13. A leading ￥ still parses, while other text and empty
    // values add nothing.
    QTest::newRow("binary fractions") << QStringList{"0.1", "0.2"} << "0.3"
                                      << "叁角整";
    QTest::newRow("trailing zeros dropped") << QStringList{"2.50", "2.5"} << "5"
                                            << "伍元整";
    QTest::newRow("third decimal rounds") << QStringList{"10.125", "0"} << "10.13"
                                          << "壹拾元壹角叁分";
    QTest::newRow("texts count as nothing") << QStringList{"￥12.30", "abc", ""} << "12.3"
                                            << "壹拾贰元叁角整";
    QTest::newRow("negative") << QStringList{"-3", "1"} << "-2"
                              << "负贰元整";
    // -0.001 rounds to 0, not "-0". A zero sum, like an empty record set, gives no amount in
    // words.
    QTest::newRow("rounds to no negative zero") << QStringList{"-0.001"} << "0"
                                                << "";
    QTest::newRow("no records") << QStringList{} << "0"
                                << "";
}

void ReportEngineTest::sums()
{
    QFETCH(QStringList, values);
    QFETCH(QString, sum);
    QFETCH(QString, words);
    QList<QStringList> rows;
    for (const QString& v : values)
        rows << QStringList{v};
    const MemoryRecords records({QStringLiteral("MONEY")}, rows);
    // Sums do not use the company or the print date, so both are left empty, and Expand gets page
    // 1 of 1.
    const ReportTextExpander texts(printFields(), records, {}, {});
    QCOMPARE(texts.Expand(QStringLiteral("[合计:运费]"), -1, 1, 1), sum);
    QCOMPARE(texts.Expand(QStringLiteral("[大写:运费]"), -1, 1, 1), words);
}

void ReportEngineTest::pagination_data()
{
    QTest::addColumn<int>("records");
    QTest::addColumn<bool>("fill");
    QTest::addColumn<QStringList>("pages");
    // With 19 records, page 2's tenth row ends at 18 + 80 = 98 mm, and the footer would end at
    // 106, past the 104 mm limit, so it moves to page 3. With 25 filled, page 3 has 6 rows ending
    // at 66, three fillers to 90 and the footer to 98; a fourth filler would reach 106.
    QTest::newRow("three pages") << 25 << false << QStringList{"T H 9D", "H 10D", "H 6D F"};
    QTest::newRow("footer moves to a page of its own")
        << 19 << false << QStringList{"T H 9D", "H 10D", "H F"};
    QTest::newRow("last page filled") << 25 << true << QStringList{"T H 9D", "H 10D", "H 6D 3f F"};
    QTest::newRow("moved footer's page filled")
        << 19 << true << QStringList{"T H 9D", "H 10D", "H 9f F"};
    // Eighteen records leave page 2 at 18 + 72 = 90 mm. The footer ends at 98, and one more filler
    // would push it to 106, so none is added.
    QTest::newRow("full page needs no filling") << 18 << true << QStringList{"T H 9D", "H 9D F"};
    QTest::newRow("no records") << 0 << false << QStringList{"T H F"};
    // On an empty filled report, 10 + 14 + 8 = 32 mm plus 8 fillers reaches 96, and the footer
    // ends exactly at 104.
    QTest::newRow("no records, filled") << 0 << true << QStringList{"T H 8f F"};
}

void ReportEngineTest::pagination()
{
    QFETCH(int, records);
    QFETCH(bool, fill);
    QFETCH(QStringList, pages);
    const MemoryRecords rows = shipments(records);
    ReportDocument document(smallReport(), printFields(), rows, kCompany, fill);
    QList<int> announced;
    // The callback fires once for each new page, with the page already counted, so PageCount
    // equals the number it reports.
    document.OnPageAdded = [&](int pagesSoFar) {
        QCOMPARE(document.PageCount(), pagesSoFar);
        announced << pagesSoFar;
    };
    document.LayOut();

    QStringList shapes;
    for (const ReportPage& page : document.Pages())
        shapes << shape(page);
    QCOMPARE(shapes, pages);
    QList<int> expectedAnnounced;
    for (int n = 1; n <= pages.size(); ++n)
        expectedAnnounced << n;
    QCOMPARE(announced, expectedAnnounced);

    // Bands follow each other without gaps from the top margin, never below
    // the page number's line; the rows come in order, each once.
    const ReportTemplate report = smallReport();
    int nextRow = 0;
    for (int p = 0; p < document.PageCount(); ++p) {
        // Every page starts at the 10 mm top margin. Fillers advance by the detail height, the
        // same as record rows.
        double y = 10;
        for (const PlacedBand& band : document.Pages().at(p).bands) {
            QCOMPARE(band.topMm, y);
            y += band.kind == BandKind::Title    ? report.title.heightMm
                 : band.kind == BandKind::Head   ? report.head.heightMm
                 : band.kind == BandKind::Footer ? report.footer.heightMm
                                                 : report.detail.heightMm;
            if (band.kind == BandKind::Detail)
                QCOMPARE(band.row, nextRow++);
            if (band.kind == BandKind::Filler)
                QCOMPARE(document.CellTexts(p, band), QStringList({"", "", ""}));
        }
        QVERIFY(y <= 104);
    }
    QCOMPARE(nextRow, records);

    // The footer sums every record, on whichever page it lands.
    const int last = document.PageCount() - 1;
    // The expected total repeats shipments' r + 0.25 values and formats them as the engine does,
    // so 25 records give 306.25.
    double total = 0;
    for (int r = 0; r < records; ++r)
        total += r + 0.25;
    QCOMPARE(
        document.CellTexts(last, document.Pages().at(last).bands.last()),
        QStringList({QStringLiteral("合计"), FormatReportNumber(total), QString::number(records)}));

    // Laid out again, the same pages, not twice as many.
    document.LayOut();
    QCOMPARE(document.PageCount(), pages.size());
}

void ReportEngineTest::pdfPlacesTheTexts_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("page");
    QTest::addColumn<double>("bandTopMm");
    QTest::addColumn<double>("leftMm"); // where the text starts; -1: not checked
    QTest::addColumn<double>("points");
    // 25 records as in "three pages": 9, 10 and 6 rows.
    QTest::newRow("title") << "凯维贸易发货清单" << 1 << 10.0 << -1.0 << 14.0;
    QTest::newRow("first row") << "客户零" << 1 << 32.0 << 11.0 << 10.0;
    QTest::newRow("its amount") << "0.25" << 1 << 32.0 << -1.0 << 10.0;
    QTest::newRow("last row of page 1") << "客户八" << 1 << 96.0 << 11.0 << 10.0;
    QTest::newRow("first row of page 2") << "客户九" << 2 << 18.0 << 11.0 << 10.0;
    QTest::newRow("last row") << "客户二四" << 3 << 58.0 << 11.0 << 10.0;
    QTest::newRow("footer sum") << "306.25" << 3 << 66.0 << -1.0 << 10.0;
    QTest::newRow("footer count") << "25" << 3 << 66.0 << 61.0 << 10.0;
    // The page number line sits at 104 mm, below the bands, in 9 pt.
    QTest::newRow("page number") << "第 2 页 共 3 页" << 2 << 104.0 << -1.0 << 9.0;
}

void ReportEngineTest::pdfPlacesTheTexts()
{
    QFETCH(QString, text);
    QFETCH(int, page);
    QFETCH(double, bandTopMm);
    QFETCH(double, leftMm);
    QFETCH(double, points);
    const MemoryRecords rows = shipments(25);
    ReportDocument document(smallReport(), printFields(), rows, kCompany, false);
    document.LayOut();
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("清单.pdf"));
    QString error;
    QVERIFY2(WritePagesPdf(document, file, &error), qPrintable(error));

    const QList<PdfRun> runs = readPdfRuns(file, 300);
    QList<PdfRun> found;
    for (const PdfRun& run : runs)
        if (run.text == text)
            found << run;
    QCOMPARE(found.size(), 1);
    const PdfRun& run = found.first();
    QCOMPARE(run.page, page);
    // The title band is 14 mm high; every other text, including the page number line, is checked
    // against 8 mm.
    const double bandMm = text == QStringLiteral("凯维贸易发货清单") ? 14 : 8;
    // Centred in its band: the baseline below the middle, above the bottom.
    QVERIFY2(run.baselineMm > bandTopMm + bandMm / 2 && run.baselineMm < bandTopMm + bandMm,
             qPrintable(QString::number(run.baselineMm)));
    // A leftMm of -1 skips the x check for centred or right-aligned texts, whose start depends on
    // the font's widths.
    if (leftMm >= 0)
        QVERIFY2(qAbs(run.xMm - leftMm) < 0.2, qPrintable(QString::number(run.xMm)));
    QVERIFY2(qAbs(run.points - points) < 0.15, qPrintable(QString::number(run.points)));

    // The head is on every page, the title only on the first.
    QList<int> headPages, titlePages;
    // The head cell 收件人 appears once per page. Any run containing 发货清单 is the title, which only
    // page 1 may carry.
    for (const PdfRun& r : runs) {
        if (r.text == QStringLiteral("收件人"))
            headPages << r.page;
        if (r.text.contains(QStringLiteral("发货清单")))
            titlePages << r.page;
    }
    QCOMPARE(headPages, QList<int>({1, 2, 3}));
    QCOMPARE(titlePages, QList<int>({1}));
}

void ReportEngineTest::pdfPagesAndPaper_data()
{
    QTest::addColumn<bool>("landscape");
    QTest::addColumn<QSizeF>("paperMm");
    QTest::newRow("portrait") << false << QSizeF(100, 120);
    QTest::newRow("landscape") << true << QSizeF(120, 100);
}

void ReportEngineTest::pdfPagesAndPaper()
{
    QFETCH(bool, landscape);
    QFETCH(QSizeF, paperMm);
    ReportTemplate report = smallReport();
    // Landscape swaps the paper's sides, so the same 100 × 120 template must come out 120 × 100
    // mm.
    report.landscape = landscape;
    const MemoryRecords rows = shipments(40);
    ReportDocument document(report, printFields(), rows, kCompany, false);
    document.LayOut();
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("r.pdf"));
    QVERIFY(WritePagesPdf(document, file, nullptr));
    QCOMPARE(pdfPageCount(file), document.PageCount());
    const QSizeF paper = pdfPaperMm(file);
    QVERIFY2(qAbs(paper.width() - paperMm.width()) < 0.5 &&
                 qAbs(paper.height() - paperMm.height()) < 0.5,
             qPrintable(QStringLiteral("%1 x %2").arg(paper.width()).arg(paper.height())));
    const QString text = PdfText(file).replace(QLatin1Char('\t'), QLatin1Char(' '));
    // The last page's line names the page count twice, so it checks the final page number and the
    // total together.
    QVERIFY(text.contains(QStringLiteral("第 %1 页 共 %1 页").arg(document.PageCount())));

    // A file that cannot be written is no file, with the reason.
    QString error;
    // The target directory does not exist, so the write fails; it must report a reason and leave
    // no file behind.
    QVERIFY(!WritePagesPdf(document, dir.filePath(QStringLiteral("无此目录/r.pdf")), &error));
    QVERIFY(!error.isEmpty());
    QVERIFY(!QFile::exists(dir.filePath(QStringLiteral("无此目录/r.pdf"))));
}

void ReportEngineTest::fontSizeIsTheSameOnEveryDevice()
{
    // One large character; its ink measured in millimetres must not depend
    // on the device's dots per millimetre.
    ReportTemplate report;
    // One 36 pt character on a borderless title in a small page with no page numbers, so the only
    // ink is the glyph.
    report.pageMm = QSizeF(60, 40);
    report.marginsMm = QMarginsF(5, 5, 5, 5);
    report.pageNumbers = false;
    report.title = {30, {cell(QStringLiteral("田"), 50, CellAlign::Center, 36)}};
    report.title.cells[0].border = false;
    const MemoryRecords none({}, {});
    ReportDocument document(report, {}, none, {}, false);
    document.LayOut();
    QList<double> heightsMm;
    // The page is painted at two very different resolutions, and each ink height is divided back
    // into millimetres before comparing.
    for (const double dotsPerMm : {4.0, 11.811}) {
        const QImage image = paintedPage(document, 0, dotsPerMm);
        const QRect ink = inkBox(image, image.rect());
        QVERIFY(!ink.isEmpty());
        heightsMm << ink.height() / dotsPerMm;
    }
    // 36 pt is 12.7 mm of em; the ideograph inks most of it.
    QVERIFY2(qAbs(heightsMm[0] - heightsMm[1]) < 0.5,
             qPrintable(QStringLiteral("%1 %2").arg(heightsMm[0]).arg(heightsMm[1])));
    // The glyph must be taller than 9 mm and shorter than its 12.7 mm em, at the finer resolution.
    QVERIFY2(heightsMm[1] > 9 && heightsMm[1] < 12.7, qPrintable(QString::number(heightsMm[1])));
}

void ReportEngineTest::textStaysInItsCell()
{
    // A long value in a narrow cell stays inside the cell, and the cell
    // beside it keeps its own text clear.
    ReportTemplate report = smallReport();
    // Only the detail band is left, with cells 0 and 1 frameless and cell 1 empty, so no frame
    // lines appear in the measured areas.
    report.pageNumbers = false;
    report.title = {};
    report.head = {};
    report.footer = {};
    report.detail.cells[0].border = false;
    report.detail.cells[1].border = false;
    report.detail.cells[1].text.clear();
    const MemoryRecords rows({QStringLiteral("NAME")},
                             {{QStringLiteral("上海市徐汇区漕溪北路八十八号圣爱大厦")}});
    ReportDocument document(report, printFields(), rows, {}, false);
    document.LayOut();
    const double dotsPerMm = 10;
    const QImage image = paintedPage(document, 0, dotsPerMm);
    auto at = [&](double mm) { return qRound(mm * dotsPerMm); };
    const QRect first(at(10), at(10), at(30), at(8));
    QVERIFY(!inkBox(image, first).isEmpty());
    // Cell 0 spans 10–40 mm. The check starts at 39.2, so the last 0.8 mm of cell 0 must stay
    // clear as well as the empty cell 1; it ends at 59.2, before cell 2's frame at 60.
    const QRect beyond(at(39.2), at(10), at(20), at(8));
    QCOMPARE(inkBox(image, beyond), QRect());
}

void ReportEngineTest::fillerRowsAreRuled_data()
{
    QTest::addColumn<bool>("fill");
    QTest::addColumn<int>("lines");
    // Last page of 25: head, 6 rows, (3 empty rows,) footer; shared edges
    // draw one line each.
    QTest::newRow("not filled") << false << 9;
    // The last page of 25 has head, 6 rows and footer: 8 bands with 9 edges. Three fillers add
    // three more edges, for 12.
    QTest::newRow("filled") << true << 12;
}

void ReportEngineTest::fillerRowsAreRuled()
{
    QFETCH(bool, fill);
    QFETCH(int, lines);
    const MemoryRecords rows = shipments(25);
    ReportDocument document(smallReport(), printFields(), rows, kCompany, fill);
    document.LayOut();
    const double dotsPerMm = 8;
    const QImage image = paintedPage(document, 2, dotsPerMm);
    // Down the padding of the first column, where no text is drawn.
    const int x = qRound(10.5 * dotsPerMm);
    // The column x sits 0.5 mm inside the first column, where only horizontal rules cross. The
    // scan stops at 104 mm so that the page number line is left out.
    int crossed = 0;
    bool inLine = false;
    for (int y = 0; y < qRound(104 * dotsPerMm); ++y) {
        const bool ink = dark(image, x, y);
        // Only the step from light to dark counts, so a rule several pixels thick still counts as
        // one line.
        crossed += ink && !inLine;
        inLine = ink;
    }
    QCOMPARE(crossed, lines);
}

void ReportEngineTest::printedThroughThePdfPrinter()
{
    QTemporaryDir dir;
    PdfFilePrinters pdf(dir.path());
    // While the guard lives, printing goes to the PDF-file backend, so the printed pages land as
    // files in the temporary directory.
    PrinterBackendGuard printers(&pdf);
    const MemoryRecords rows = shipments(25);
    ReportDocument document(smallReport(), printFields(), rows, kCompany, false);
    document.LayOut();
    QCOMPARE(document.PageCount(), 3);
    QVERIFY(PrintPages(document, QStringLiteral("发货清单")));

    const QStringList files = QDir(dir.path()).entryList(QDir::Files);
    // Exactly one file is written, and it is the one the backend reports as its last.
    QCOMPARE(files.size(), 1);
    QCOMPARE(dir.filePath(files.first()), pdf.lastFile());
    QCOMPARE(pdfPageCount(pdf.lastFile()), 3);
    const QSizeF paper = pdfPaperMm(pdf.lastFile());
    QVERIFY(qAbs(paper.width() - 100) < 0.5 && qAbs(paper.height() - 120) < 0.5);
    // This file is read at 600 dpi, unlike the 300 used for WritePagesPdf output.
    const QList<PdfRun> runs = readPdfRuns(pdf.lastFile(), 600);
    // The last run of the last page is its page number line, so the final page and the page count
    // both show here.
    QCOMPARE(runs.last().page, 3);
    QCOMPARE(runs.last().text, QStringLiteral("第 3 页 共 3 页"));

    // A second report is the next file; the first stays as it was.
    QVERIFY(PrintPages(document, QStringLiteral("发货清单")));
    // A second print adds a second file instead of overwriting the first.
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files).size(), 2);
}

namespace {

// The PDF printer with printers that can be taken away, or that fail.
class TestPrinters : public PdfFilePrinters
{
public:
    using PdfFilePrinters::PdfFilePrinters;
    // With installed false, the backend lists no printers, which makes PrintPages report that none
    // is installed.
    QStringList printerNames() override
    {
        return installed ? PdfFilePrinters::printerNames() : QStringList();
    }
    bool printPages(const QString& title, const QSizeF& paperMm, int pageCount,
                    const PaintPage& paint) override
    {
        // With broken set, the call fails before the base printer writes anything, so no file
        // appears.
        return !broken && PdfFilePrinters::printPages(title, paperMm, pageCount, paint);
    }
    bool installed = true;
    bool broken = false;
};

} // namespace

void ReportEngineTest::printRefusals_data()
{
    QTest::addColumn<bool>("installed");
    QTest::addColumn<bool>("broken");
    QTest::addColumn<QString>("message");
    QTest::newRow("no printer") << false << false << "未安装打印机";
    QTest::newRow("printer fails") << true << true << "打印过程发生错误";
}

void ReportEngineTest::printRefusals()
{
    QFETCH(bool, installed);
    QFETCH(bool, broken);
    QFETCH(QString, message);
    QTemporaryDir dir;
    TestPrinters pdf(dir.path());
    pdf.installed = installed;
    pdf.broken = broken;
    PrinterBackendGuard printers(&pdf);
    // The prompter collects the message texts that printing would show, so the test can check that
    // exactly one was shown.
    ScriptedPrompter prompts;
    const MemoryRecords rows = shipments(3);
    ReportDocument document(smallReport(), printFields(), rows, kCompany, false);
    document.LayOut();
    QVERIFY(!PrintPages(document, QStringLiteral("发货清单")));
    QCOMPARE(prompts.takeTexts(), QStringList{message});
    // Neither refusal may leave a file in the backend's directory.
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files), QStringList());
}

QTEST_MAIN(ReportEngineTest)
#include "tst_report_engine.moc"
