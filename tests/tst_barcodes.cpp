/*
 * Tests the layout items of a waybill label (barcodes, boxes, lines, pictures and plain field
 * text) in two ways. Some tests write layout rows and client records into a test database, print
 * one record through PrintOneWaybill to a PDF, rasterise the page and read it back with a barcode
 * scanner. Others call the encoder, the fit check, the picture loader or ComputeWaybillRuns
 * directly. Every helper works on the single 100 × 150 mm label built by label(), so the layout
 * rows and the print calls share its fastId. Prompts are scripted: answers are queued before a
 * print and the asked texts are taken afterwards, which lets a test check both the question and
 * whether the record's status changed.
 */
#include "barcode_scan.h"
#include "data/connection.h"
#include "data/helpers.h"
#include "data/record_set.h"
#include "model/barcode.h"
#include "model/courier.h"
#include "model/demo_data.h"
#include "model/renderer.h"
#include "model/waybill_printing.h"
#include "platform/config.h"
#include "platform/printers.h"
#include "print_asking.h"
#include "scripted_prompter.h"
#include "seam_guards.h"
#include "test_database.h"
#include "waybill_fixture.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QPdfWriter>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

// Barcodes and the other layout items of e-waybills, printed through the
// real print path to PDF and read back as a scanner would.
class BarcodeTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    // Each *_data slot supplies rows that QtTest feeds to the slot of the same name without the
    // suffix.
    void printedBarcodeScans_data();
    void printedBarcodeScans();
    void demoLabelsScan();
    void symbologies_data();
    void symbologies();
    void unencodableValueIsNamedBeforeClaim();
    void itemFit_data();
    void itemFit();
    void unfitItemsAskedBeforeClaim();
    void printerDotsKeepAFittingBarcodeInItsBox();
    void turnedItemsKeepTheirCorner_data();
    void turnedItemsKeepTheirCorner();
    void pictureItems_data();
    void pictureItems();
    void storedLargeLogoDrawnAtItsBoxSize();
    void olderRowsAreFields();
};

namespace {

// Dots per millimetre at 300 dpi, about 11.81. The rasterised pages are measured against this
// value, so a 0.33 mm module should span about 3.9 dots.
constexpr double kDotsPerMm300 = 300 / 25.4;

// The label every test prints on. It is built fresh on each call, so the rows added by insertItem
// and the label passed to the print and layout calls always carry the same fastId.
WaybillCourier label()
{
    WaybillCourier c;
    c.fastId = QStringLiteral("241201000000");
    c.name = QStringLiteral("电子面单");
    c.widthMm = 100;
    c.heightMm = 150;
    return c;
}

// One row of the label's layout; `columns` beyond the position.
void insertItem(const QString& id, QVariantMap columns)
{
    // Font columns are filled only when the caller gave none, so every row carries a font even for
    // barcodes and pictures, and any font the caller passes wins.
    if (!columns.contains(QStringLiteral("FIELD_FONT_NAME")))
        columns.insert(QStringLiteral("FIELD_FONT_NAME"), QStringLiteral("黑体"));
    if (!columns.contains(QStringLiteral("FIELD_FONT_SIZE")))
        columns.insert(QStringLiteral("FIELD_FONT_SIZE"), 9);
    // Rows are filed under the label's fastId, which is the key ReadPrintFields uses later to find
    // them.
    AddLayoutRow(label().fastId, id, columns);
}

// The 快递单号's barcode, `widthMm` × 20 mm at (8, 12); `more` adds or overrides columns.
void insertNumberBarcode(double widthMm, const QVariantMap& more = {})
{
    // The barcode takes its value from the record's FAST_ID column, which insertRecord fills with
    // the waybill number under test.
    QVariantMap columns{{QStringLiteral("ITEM_KIND"), QStringLiteral("BARCODE")},
                        {QStringLiteral("FIELD_NAME"), QStringLiteral("FAST_ID")},
                        {QStringLiteral("FIELD_DISPLAY_NAME"), QStringLiteral("快递单号")},
                        {QStringLiteral("FIELD_NAME_LEFT"), 8},
                        {QStringLiteral("FIELD_NAME_TOP"), 12},
                        {QStringLiteral("ITEM_WIDTH"), widthMm},
                        {QStringLiteral("ITEM_HEIGHT"), 20}};
    // QMap::insert of a whole map replaces keys that are already present, so `more` can override
    // the width or height as well as add rotation, symbology, module and caption columns.
    columns.insert(more);
    // Every call uses the id b1, so a test holds at most one number barcode.
    insertItem(QStringLiteral("b1"), columns);
}

// The fixed recipient name in this record is the name that the prompts quote in their first line.
void insertRecord(const QString& id, const QString& waybillNumber)
{
    AddRecord(id, {{QStringLiteral("FAST_ID"), waybillNumber},
                   {QStringLiteral("CLIENT_NAME"), QStringLiteral("张三")}});
}

// The narrowest dark run across the middle of the ink: along the middle row,
// or the middle column when the bars lie across the page.
int narrowestBar(const QImage& image, bool alongColumn)
{
    // Finds the bounding box of every pixel darker than mid-grey. It treats each scan-line byte as
    // one pixel's grey level.
    QRect ink;
    for (int y = 0; y < image.height(); ++y) {
        const uchar* line = image.constScanLine(y);
        for (int x = 0; x < image.width(); ++x)
            if (line[x] < 128)
                ink |= QRect(x, y, 1, 1);
    }
    // The scan covers the whole ink extent along the chosen axis, through the ink's centre line on
    // the other axis.
    const int length = alongColumn ? ink.height() : ink.width();
    // Starts at the full length so that any run found lowers it. With no ink the length is 0, the
    // loop finds no run, and 0 is returned.
    int narrowest = length;
    int run = 0;
    // The loop goes one step past the end with dark forced false, so a run that touches the last
    // pixel is still closed and counted. For example, dark 4, light 3, dark 8 gives runs of 4 and
    // 8 and returns 4, because light gaps are not counted.
    for (int i = 0; i <= length; ++i) {
        const int x = alongColumn ? ink.center().x() : ink.left() + i;
        const int y = alongColumn ? ink.top() + i : ink.center().y();
        // This step uses the pixel colour's lightness rather than the raw byte read above; both
        // tests cut at 128.
        const bool dark = i < length && image.pixelColor(x, y).lightness() < 128;
        if (dark) {
            ++run;
        } else if (run > 0) {
            narrowest = qMin(narrowest, run);
            run = 0;
        }
    }
    return narrowest;
}

} // namespace

// Each row holds a symbology, a value, a turn in degrees, a module width in mm (0 lets the barcode
// fit its box) and whether the caption is printed under the bars.
void BarcodeTest::printedBarcodeScans_data()
{
    QTest::addColumn<QString>("symbology");
    QTest::addColumn<QString>("value");
    QTest::addColumn<int>("rotation");
    QTest::addColumn<double>("moduleMm");
    QTest::addColumn<bool>("humanReadable");

    QTest::newRow("code 128, digits (subset C)") << "CODE128"
                                                 << "SF7000000013" << 0 << 0.33 << true;
    QTest::newRow("code 128, mixed subsets") << "CODE128"
                                             << "ab12CD-3456/xyz~" << 0 << 0.25 << false;
    QTest::newRow("code 128, fitted to width") << "CODE128"
                                               << "YT9876543210" << 0 << 0.0 << true;
    QTest::newRow("code 128, turned 90") << "CODE128"
                                         << "SF7000000026" << 90 << 0.33 << true;
    QTest::newRow("code 128, turned 270") << "CODE128"
                                          << "JD0012345678" << 270 << 0.3 << false;
    QTest::newRow("code 128, upside down") << "CODE128"
                                           << "SF7000000039" << 180 << 0.33 << true;
    QTest::newRow("QR, order number") << "QR"
                                      << "202412-0001" << 0 << 0.5 << false;
    // Chinese text in a turned QR code checks that non-Latin content survives encoding and that a
    // rotated matrix symbol still scans.
    QTest::newRow("QR, Chinese") << "QR"
                                 << "订单号：北京市海淀区 12号" << 90 << 0.5 << false;
}

// Prints one record on the batch path and expects no prompt. It then rasterises the PDF, and the
// scanner must read back exactly the stored value.
void BarcodeTest::printedBarcodeScans()
{
    QFETCH(QString, symbology);
    QFETCH(QString, value);
    QFETCH(int, rotation);
    QFETCH(double, moduleMm);
    QFETCH(bool, humanReadable);
    // The fixture supplies the prompter, the output folder and the PDF printer used below through
    // desk.prompts, desk.out and desk.pdf.
    PrintDesk desk;
    insertRecord(QStringLiteral("1"), value);
    // Each value gets an 84 mm wide box at (8, 12) mm. The caption choice is stored as the yes or
    // no text the layout table holds.
    insertNumberBarcode(84, {{QStringLiteral("ITEM_ROTATION"), rotation},
                             {QStringLiteral("BARCODE_TYPE"), symbology},
                             {QStringLiteral("BARCODE_MODULE"), moduleMm},
                             {QStringLiteral("BARCODE_TEXT"),
                              humanReadable ? QStringLiteral("是") : QStringLiteral("否")}});
    TKWQuery records;
    OpenRecords(records);
    QCOMPARE(PrintOneWaybill(records, label(), ReadSenderRow(), PaperVariant::Batch),
             PrintOutcome::Printed);
    // An empty list shows that no encoding or fit question was asked for any of these values.
    QCOMPARE(desk.prompts.takeTexts(), QStringList());

    const QString png = desk.out.filePath(QStringLiteral("page.png"));
    QImage page = RasterisePdf(desk.pdf.lastFile(), png);
    QVERIFY(!page.isNull());
    QCOMPARE(ScanBarcodes(png), value);
    // The module is measured only when it was set; a fitted barcode has no fixed module to compare
    // against.
    if (moduleMm > 0) {
        // Without its caption, so that only bars cross the measured line.
        if (humanReadable)
            return;
        // At 90 or 270 degrees the bars lie across the page, so the runs are measured down the
        // middle column instead of along the middle row.
        const bool across = rotation == 90 || rotation == 270;
        const int narrowest = narrowestBar(page, across);
        // One dot of slack covers rounding to the raster. A 0.25 mm module is 2.95 dots and passes
        // at 2 or 3; a 0.33 mm module is 3.90 dots and passes at 3 or 4.
        QVERIFY2(qAbs(narrowest - moduleMm * kDotsPerMm300) <= 1,
                 qPrintable(QStringLiteral("%1 dots").arg(narrowest)));
    }
}

// Installs the demo data and sets every client record back to unprinted. It then prints the ten
// records of the demo label one by one and checks that each page's codes scan back to the record's
// numbers.
void BarcodeTest::demoLabelsScan()
{
    TestDatabase db;
    ScriptedPrompter prompts;
    // An empty return is the success this test requires before going on.
    QCOMPARE(InstallDemoData(config::ReadAlias(kAliasName)), QString());
    QTemporaryDir out;
    PdfFilePrinters pdf(out.path());
    // Printing goes to PDF files in the temporary folder through this backend, so pdf.lastFile()
    // is the page just printed.
    PrinterBackendGuard printers(&pdf);
    const WaybillCourier courier = CourierByName(QStringLiteral("快运电子面单"));
    QCOMPARE(courier.widthMm, 100.0);
    QCOMPARE(courier.heightMm, 150.0);
    // Resetting the status makes every demo record printable again, whatever state the installed
    // data left them in.
    QVERIFY(RunSQL(kDatabaseName, QStringLiteral("UPDATE KW_CLIENT_TABLE SET STATUS = '未打单'")));
    TKWQuery records;
    records.SetTableName(QStringLiteral("KW_CLIENT_TABLE"));
    records.SQL = QStringLiteral("SELECT * FROM KW_CLIENT_TABLE WHERE FAST_NAME = '快运电子面单'");
    records.OpenData();
    // The demo data must hold exactly ten records for this label.
    QCOMPARE(records.RecordCount(), 10);
    const QHash<QString, QString> sender = ReadSenderRow();
    for (int row = 0; row < records.RecordCount(); ++row) {
        records.SetRecNo(row);
        QCOMPARE(PrintOneWaybill(records, courier, sender, PaperVariant::Batch),
                 PrintOutcome::Printed);
        const QImage page = RasterisePdf(pdf.lastFile(), out.filePath(QStringLiteral("label.png")));
        QVERIFY(!page.isNull());
        // The waybill number at the top and at the bottom, the order number
        // in the QR code beside the second.
        const QString number = records.FieldText(QStringLiteral("FAST_ID"));
        const QString order = records.FieldText(QStringLiteral("CLIENT_ORDER_ID"));
        // The page is cut in half so that each scan sees one part. The top half holds only the
        // waybill number; the bottom half holds the number again and the QR code with the order
        // number.
        const int half = page.height() / 2;
        const QString top = out.filePath(QStringLiteral("top.png"));
        const QString bottom = out.filePath(QStringLiteral("bottom.png"));
        QVERIFY(page.copy(0, 0, page.width(), half).save(top));
        QVERIFY(page.copy(0, half, page.width(), page.height() - half).save(bottom));
        QCOMPARE(ScanBarcodes(top), number);
        // The scanner returns one value per line with no fixed order, so the two values are
        // sorted; the expected list puts the order first, which the sort must reproduce.
        QStringList scanned = ScanBarcodes(bottom).split(QLatin1Char('\n'));
        scanned.sort();
        QCOMPARE(scanned, QStringList({order, number}));
    }
    // No prompt was raised across all ten prints.
    QCOMPARE(prompts.takeTexts(), QStringList());
}

// Each row encodes a value directly, with no page. It gives the expected error text and the
// smallest quiet zone, in modules, required on each side.
void BarcodeTest::symbologies_data()
{
    QTest::addColumn<QString>("symbology");
    QTest::addColumn<QString>("value");
    QTest::addColumn<QString>("error");       // empty when it encodes
    QTest::addColumn<double>("quietModules"); // on each side, at least

    // The Code 128 message names the character it cannot encode; %1 takes that character.
    const QString latinOnly =
        QStringLiteral("Code 128 只能编码数字、英文字母和西文符号，不能编码“%1”");
    QTest::newRow("code 128") << "CODE128"
                              << "SF7000000013"
                              << "" << 10.0;
    QTest::newRow("code 128, Chinese") << "CODE128"
                                       << "AB顺丰" << latinOnly.arg(QStringLiteral("顺")) << 0.0;
    // A character outside the Basic Multilingual Plane is named whole, not as one half of its
    // UTF-16 surrogate pair.
    QTest::newRow("code 128, beyond the BMP") << "CODE128"
                                              << "SF😀" << latinOnly.arg(QStringLiteral("😀")) << 0.0;
    // Accented Latin-1 letters such as ü and ß must encode, so Code 128's limit lies above plain
    // ASCII.
    QTest::newRow("code 128, Latin-1 accents") << "CODE128"
                                               << "Müller-Straße 5"
                                               << "" << 10.0;
    QTest::newRow("code 128, empty") << "CODE128"
                                     << ""
                                     << "没有内容" << 0.0;
    QTest::newRow("QR") << "QR"
                        << "订单 202412-0001"
                        << "" << 4.0;
    QTest::newRow("data matrix") << "DATAMATRIX"
                                 << "DM-12345"
                                 << "" << 1.0;
    QTest::newRow("PDF417") << "PDF417"
                            << "PDF417 1234567890"
                            << "" << 2.0;
    // The too-long messages quote the character count: 8000 for QR and 300 for Code 128.
    QTest::newRow("QR, too long") << "QR" << QString(8000, u'码')
                                  << "内容太长（8000个字符），QR 码放不下" << 0.0;
    QTest::newRow("code 128, too long")
        << "CODE128" << QString(300, u'7') << "内容太长（300个字符），Code 128放不下" << 0.0;
    // The designer draws these where there is no record.
    for (const char* code : {"CODE128", "QR", "DATAMATRIX", "PDF417"})
        QTest::addRow("sample of %s", code)
            << code << BarcodeSampleValue(SymbologyFromCode(QString::fromLatin1(code))) << ""
            << 1.0;
}

// Encodes without printing and checks the error text. On success it checks the quiet zones against
// the union of all bars, measured in modules.
void BarcodeTest::symbologies()
{
    QFETCH(QString, symbology);
    QFETCH(QString, value);
    QFETCH(QString, error);
    QFETCH(double, quietModules);
    const BarcodeSymbol symbol = EncodeBarcode(SymbologyFromCode(symbology), value);
    QCOMPARE(symbol.error, error);
    if (!error.isEmpty()) {
        // A failed encode must carry no bars, so nothing half-drawn can reach a page.
        QVERIFY(symbol.bars.isEmpty());
        return;
    }
    QRectF ink;
    for (const QRectF& bar : symbol.bars)
        ink |= bar;
    // Ink starting at or after quietModules leaves that zone on the left; the right zone is the
    // symbol width minus the ink's right edge. For example, a 130-module symbol with ink from 10
    // to 120 has 10 modules on each side and passes a 10-module minimum.
    QVERIFY(ink.left() >= quietModules);
    QVERIFY(symbol.widthModules - ink.right() >= quietModules);
    // Symbologies that IsMatrixSymbology accepts must also come out square in modules.
    if (IsMatrixSymbology(SymbologyFromCode(symbology)))
        QCOMPARE(symbol.widthModules, symbol.heightModules);
}

// A Code 128 value holding a Chinese character cannot be encoded. Printing must ask before the
// record is claimed, naming the recipient, the value and the reason, and then stop or continue on
// the answer.
void BarcodeTest::unencodableValueIsNamedBeforeClaim()
{
    PrintDesk desk;
    insertRecord(QStringLiteral("241201080000"), QStringLiteral("顺丰123"));
    insertNumberBarcode(84);
    insertItem(QStringLiteral("t1"), {{QStringLiteral("FIELD_NAME"), QStringLiteral("CLIENT_NAME")},
                                      {QStringLiteral("FIELD_NAME_LEFT"), 8},
                                      {QStringLiteral("FIELD_NAME_TOP"), 50}});
    TKWQuery records;
    OpenRecords(records);
    // The question has three lines: the record by its recipient, the field and value with the
    // encoder's message, and the choice to print with the barcode left blank.
    const QString question = QStringLiteral(
        "快件记录（收件人 张三）：\n快递单号无法生成条码: 顺丰123（Code 128 "
        "只能编码数字、英文字母和西文符号，不能编码“顺”）\n条码处将空白，是否继续打印 ?");
    // Reads the one record's status, so each outcome can be checked against the database.
    auto status = [] {
        return GetSQLValue(kDatabaseName, QStringLiteral("SELECT STATUS FROM KW_CLIENT_TABLE"));
    };
    // Both paper variants must ask. One answer is queued per print, and each refusal is checked
    // before the next print.
    for (PaperVariant variant : {PaperVariant::Single, PaperVariant::Batch}) {
        // Stopped: no page, the record stays unprinted.
        desk.prompts.answers.enqueue(false);
        QCOMPARE(PrintOneWaybill(records, label(), {}, variant, Asking()), PrintOutcome::Stopped);
        QCOMPARE(desk.prompts.takeTexts(), QStringList{question});
        QCOMPARE(status(), QStringLiteral("未打单"));
        // An empty output folder shows that stopping happens before any page file is written.
        QCOMPARE(QDir(desk.out.path()).entryList(QDir::Files), QStringList());
    }
    // Printed without it: the page has the name and nothing in the barcode's box.
    desk.prompts.answers.enqueue(true);
    QCOMPARE(PrintOneWaybill(records, label(), {}, PaperVariant::Batch, Asking()),
             PrintOutcome::Printed);
    QCOMPARE(desk.prompts.takeTexts(), QStringList{question});
    // The status moves to printed only on the print the operator accepted.
    QCOMPARE(status(), QStringLiteral("已打单"));
    const QImage page =
        RasterisePdf(desk.pdf.lastFile(), desk.out.filePath(QStringLiteral("page.png")));
    // The barcode's 84 × 20 mm box at (8, 12) mm, converted to 300 dpi dots to match the raster.
    const QRect barcodeBox =
        QRectF(8 * kDotsPerMm300, 12 * kDotsPerMm300, 84 * kDotsPerMm300, 20 * kDotsPerMm300)
            .toRect();
    // Dark pixels inside the box count 1000 and those outside count 1. So 0 < dark < 1000 means
    // the name was printed somewhere while the box stayed fully blank.
    int dark = 0;
    for (int y = 0; y < page.height(); ++y)
        for (int x = 0; x < page.width(); ++x)
            if (qGray(page.pixel(x, y)) < 128)
                dark += barcodeBox.contains(x, y) ? 1000 : 1;
    QVERIFY(dark > 0 && dark < 1000);
}

// Each row is one item on the 100 × 150 mm label: its kind (empty for a plain field), symbology,
// module, box in mm, rotation and value. The last column is a fragment the problem text must
// contain, or empty when the item fits.
void BarcodeTest::itemFit_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("symbology");
    QTest::addColumn<double>("moduleMm");
    QTest::addColumn<QRectF>("boxMm"); // left, top, width, height
    QTest::addColumn<int>("rotation");
    QTest::addColumn<QString>("value");
    QTest::addColumn<QString>("problem"); // what the text says, or empty

    // On the 100 × 150 mm label.
    const QString number = QStringLiteral("SF7000000013");
    QTest::newRow("barcode in its box")
        << "BARCODE"
        << "CODE128" << 0.3 << QRectF(8, 12, 84, 20) << 0 << number << "";
    // At 0.6 mm per module this value needs more width than the 40 mm box gives.
    QTest::newRow("module wider than the box takes")
        << "BARCODE"
        << "CODE128" << 0.6 << QRectF(8, 12, 40, 20) << 0 << number << "快递单号的条码比它的框宽";
    QTest::newRow("fitted to the box")
        << "BARCODE"
        << "CODE128" << 0.0 << QRectF(8, 12, 40, 20) << 0 << number << "";
    // Squeezing 40 characters into 20 mm would make the bars thinner than a printer dot, and that
    // is reported even though the module was left to fit.
    QTest::newRow("fitted, bars thinner than a printer's dot")
        << "BARCODE"
        << "CODE128" << 0.0 << QRectF(8, 12, 20, 20) << 0 << QString(40, u'x') << "线条太细";
    QTest::newRow("QR taller than its box")
        << "BARCODE"
        << "QR" << 1.0 << QRectF(8, 12, 40, 10) << 0 << "202412-0001"
        << "快递单号的条码比它的框高";
    // The box reaches 60 + 56 = 116 mm, past the label's 100 mm width.
    QTest::newRow("barcode past the right edge")
        << "BARCODE"
        << "CODE128" << 0.3 << QRectF(60, 12, 56, 18) << 0 << number << "快递单号超出快递单的边";
    // Turned by 90 degrees, the 84 mm length runs down from 100 mm to 184 mm, past the 150 mm
    // bottom.
    QTest::newRow("turned barcode past the bottom")
        << "BARCODE"
        << "CODE128" << 0.3 << QRectF(8, 100, 84, 20) << 90 << number << "超出快递单的边";
    // A negative left edge puts part of the box off the label.
    QTest::newRow("box left of the label") << "BOX"
                                           << "" << 0.0 << QRectF(-5, 10, 30, 10) << 0 << ""
                                           << "方框超出快递单的边";
    // A line is 0 mm tall and still fits.
    QTest::newRow("rule across the label") << "LINE"
                                           << "" << 0.0 << QRectF(2, 24, 96, 0) << 0 << ""
                                           << "";
    QTest::newRow("picture in the corner") << "PICTURE"
                                           << "" << 0.0 << QRectF(75, 125, 25, 25) << 0 << ""
                                           << "";
    // Text rows have no size, so only their starting point is checked, and 101 mm lies outside the
    // label.
    QTest::newRow("text starting past the edge") << ""
                                                 << "" << 0.0 << QRectF(101, 10, 0, 0) << 0 << ""
                                                 << "快递单号超出快递单的边";
    // At 95 mm the text still starts on the label and must not be reported, since it wraps.
    QTest::newRow("text near the edge wraps") << ""
                                              << "" << 0.0 << QRectF(95, 10, 0, 0) << 0 << ""
                                              << "";
    // A negative top edge is outside as well.
    QTest::newRow("text above the label") << ""
                                          << "" << 0.0 << QRectF(10, -3, 0, 0) << 0 << ""
                                          << "超出快递单的边";
}

// Builds the item in memory, without the database. ItemFitProblem's text must contain the expected
// fragment, and the text found is printed on failure.
void BarcodeTest::itemFit()
{
    QFETCH(QString, kind);
    QFETCH(QString, symbology);
    QFETCH(double, moduleMm);
    QFETCH(QRectF, boxMm);
    QFETCH(int, rotation);
    QFETCH(QString, value);
    QFETCH(QString, problem);
    WaybillField item;
    item.kind = ItemKindFromCode(kind);
    // Boxes carry no display name, so their message is not prefixed with the field's name.
    item.displayName = item.kind == ItemKind::Box ? QString() : QStringLiteral("快递单号");
    item.fieldName = QStringLiteral("FAST_ID");
    item.fontName = QStringLiteral("黑体");
    item.fontSize = 9;
    item.symbology = SymbologyFromCode(symbology);
    item.moduleMm = moduleMm;
    item.leftMm = boxMm.left();
    item.topMm = boxMm.top();
    item.widthMm = boxMm.width();
    item.heightMm = boxMm.height();
    item.rotation = rotation;
    const QString found = ItemFitProblem(label(), item, value);
    QVERIFY2(problem.isEmpty() ? found.isEmpty() : found.contains(problem), qPrintable(found));
}

// Two fit problems on one label must produce a single question that lists both, asked before the
// record is claimed. Refusing leaves no page and no status change.
void BarcodeTest::unfitItemsAskedBeforeClaim()
{
    PrintDesk desk;
    insertRecord(QStringLiteral("241201080000"), QStringLiteral("SF7000000013"));
    // Wider than its box at this module, and a box hanging off the label.
    insertNumberBarcode(40, {{QStringLiteral("BARCODE_MODULE"), 0.6}});
    insertItem(QStringLiteral("x1"), {{QStringLiteral("ITEM_KIND"), QStringLiteral("BOX")},
                                      {QStringLiteral("FIELD_NAME_LEFT"), 90},
                                      {QStringLiteral("FIELD_NAME_TOP"), 10},
                                      {QStringLiteral("ITEM_WIDTH"), 30},
                                      {QStringLiteral("ITEM_HEIGHT"), 10}});
    TKWQuery records;
    OpenRecords(records);
    auto status = [] {
        return GetSQLValue(kDatabaseName, QStringLiteral("SELECT STATUS FROM KW_CLIENT_TABLE"));
    };
    // The question has four lines: the recipient, the barcode's problem, the box's problem, then
    // the choice.
    auto checkQuestion = [&desk] {
        const QStringList texts = desk.prompts.takeTexts();
        QCOMPARE(texts.size(), 1);
        const QStringList lines = texts.first().split(u'\n');
        QCOMPARE(lines.size(), 4);
        QCOMPARE(lines[0], QStringLiteral("快件记录（收件人 张三）："));
        QVERIFY2(lines[1].startsWith(QStringLiteral("快递单号的条码比它的框宽（条码")),
                 qPrintable(lines[1]));
        QVERIFY2(lines[2].startsWith(QStringLiteral("方框超出快递单的边（左90、上10毫米")),
                 qPrintable(lines[2]));
        QCOMPARE(lines[3], QStringLiteral("这些项目不能完整打印，是否继续打印 ?"));
    };
    for (PaperVariant variant : {PaperVariant::Single, PaperVariant::Batch}) {
        desk.prompts.answers.enqueue(false);
        QCOMPARE(PrintOneWaybill(records, label(), {}, variant, Asking()), PrintOutcome::Stopped);
        checkQuestion();
        QCOMPARE(status(), QStringLiteral("未打单"));
        QCOMPARE(QDir(desk.out.path()).entryList(QDir::Files), QStringList());
    }
    // Accepting prints despite both problems and marks the record printed.
    desk.prompts.answers.enqueue(true);
    QCOMPARE(PrintOneWaybill(records, label(), {}, PaperVariant::Batch, Asking()),
             PrintOutcome::Printed);
    checkQuestion();
    QCOMPARE(status(), QStringLiteral("已打单"));
}

void BarcodeTest::printerDotsKeepAFittingBarcodeInItsBox()
{
    // A box exactly as wide as the symbol at the module set: 0.33 mm is
    // 7.8 dots at 600 dpi, and rounding it up to 8 would overrun the box.
    const QString value = QStringLiteral("SF7000000013");
    // The box is set exactly to the encoded width, 0.33 mm times widthModules, with no slack at
    // all.
    const BarcodeSymbol symbol = EncodeBarcode(Symbology::Code128, value);
    QVERIFY(symbol.ok());
    WaybillField item;
    item.kind = ItemKind::Barcode;
    item.moduleMm = 0.33;
    item.widthMm = 0.33 * symbol.widthModules;
    item.heightMm = 15;
    item.humanReadable = false;
    // The fit check must accept the box before the printed dots are measured.
    QVERIFY(ItemFitProblem(label(), item, value).isEmpty());
    QTemporaryDir dir;
    QPdfWriter page(dir.filePath(QStringLiteral("m.pdf")));
    page.setResolution(600);
    // 600 dots per inch on both axes, so scale.x converts millimetres to dots at about 23.62 per
    // mm.
    const WaybillScale scale = WaybillScale::printer(600, 600);
    // The value function returns the test's value for any field. In printer mode the bars come
    // back in dots, so they are compared with the box width times scale.x.
    const QList<WaybillRun> runs = ComputeWaybillRuns(
        label(), {item}, [&value](const WaybillField&) { return value; }, scale,
        WaybillMode::Printer, &page);
    // One item gives exactly one run.
    QCOMPARE(runs.size(), 1);
    QRectF ink;
    for (const QRectF& bar : runs[0].bars)
        ink |= bar;
    // The quiet zones on both sides are as wide as the space left of the ink.
    QVERIFY2(ink.right() + ink.left() <= item.widthMm * scale.x,
             qPrintable(QStringLiteral("%1 dots in %2")
                            .arg(ink.right() + ink.left())
                            .arg(item.widthMm * scale.x)));
}

// Each row turns a 40 × 10 mm item and gives the page rectangle its ink must occupy. Every turn
// keeps the ink starting at (10, 20) mm, and 90 or 270 degrees swap the width and height.
void BarcodeTest::turnedItemsKeepTheirCorner_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<int>("rotation");
    QTest::addColumn<QRectF>("expectedMm"); // where the item's ink lies on the page

    // A 40 × 10 mm box at (10, 20) mm, turned about its own top-left corner.
    for (const char* kind : {"BOX", "BARCODE"}) {
        QTest::addRow("%s 0", kind) << kind << 0 << QRectF(10, 20, 40, 10);
        QTest::addRow("%s 90", kind) << kind << 90 << QRectF(10, 20, 10, 40);
        QTest::addRow("%s 180", kind) << kind << 180 << QRectF(10, 20, 40, 10);
        QTest::addRow("%s 270", kind) << kind << 270 << QRectF(10, 20, 10, 40);
    }
    // Rotations are reduced modulo 360, negative ones included.
    QTest::addRow("rotation 450 is 90") << "BOX" << 450 << QRectF(10, 20, 10, 40);
    QTest::addRow("rotation -90 is 270") << "BOX" << -90 << QRectF(10, 20, 10, 40);
}

// Reads the item back from the database so the rotation passes through ReadPrintFields. It then
// maps the run's own ink through the run's transform into page dots.
void BarcodeTest::turnedItemsKeepTheirCorner()
{
    QFETCH(QString, kind);
    QFETCH(int, rotation);
    QFETCH(QRectF, expectedMm);
    TestDatabase db;
    insertItem(QStringLiteral("i1"), {{QStringLiteral("ITEM_KIND"), kind},
                                      {QStringLiteral("FIELD_NAME"), QStringLiteral("FAST_ID")},
                                      {QStringLiteral("FIELD_NAME_LEFT"), 10},
                                      {QStringLiteral("FIELD_NAME_TOP"), 20},
                                      {QStringLiteral("ITEM_WIDTH"), 40},
                                      {QStringLiteral("ITEM_HEIGHT"), 10},
                                      {QStringLiteral("ITEM_ROTATION"), rotation},
                                      {QStringLiteral("BARCODE_TEXT"), QStringLiteral("否")}});
    const QList<WaybillField> fields = ReadPrintFields(label().fastId);
    QCOMPARE(fields.size(), 1);
    QTemporaryDir dir;
    QPdfWriter page(dir.filePath(QStringLiteral("m.pdf")));
    page.setResolution(600);
    const WaybillScale scale = WaybillScale::printer(600, 600);
    const QList<WaybillRun> runs = ComputeWaybillRuns(
        label(), fields, [](const WaybillField&) { return QStringLiteral("SF1"); }, scale,
        WaybillMode::Printer, &page);
    QCOMPARE(runs.size(), 1);
    // A box's ink is its outline rectangle; a barcode's ink is the union of its bars.
    QRectF own = runs[0].kind == RunKind::Box ? runs[0].box : QRectF();
    for (const QRectF& bar : runs[0].bars)
        own |= bar;
    // The outline's pen straddles the rectangle's edge, so half the pen width is added on each
    // side to reach the outer edge.
    if (runs[0].kind == RunKind::Box) // the outline's outer edge
        own.adjust(-runs[0].penWidth / 2, -runs[0].penWidth / 2, runs[0].penWidth / 2,
                   runs[0].penWidth / 2);
    // The run's geometry is in the item's own unturned frame; the transform turns it and places it
    // on the page.
    const QRectF onPage = runs[0].transform.mapRect(own);
    const QRectF expected(expectedMm.x() * scale.x, expectedMm.y() * scale.y,
                          expectedMm.width() * scale.x, expectedMm.height() * scale.y);
    // A barcode's ink starts past its quiet zone and may be narrower than its box.
    if (kind == QLatin1String("BARCODE")) {
        // A barcode must lie within its box, with one dot of slack on each side, and fill the
        // box's height. After a turn of 90 or 270 degrees that height is the page width.
        QVERIFY(expected.adjusted(-1, -1, 1, 1).contains(onPage));
        const bool across = rotation == 90 || rotation == 270;
        QVERIFY(qAbs((across ? onPage.width() : onPage.height()) -
                     (across ? expected.width() : expected.height())) < 1);
        return;
    }
    // A box must match the turned rectangle to within one dot on every edge.
    QVERIFY(qAbs(onPage.left() - expected.left()) < 1 && qAbs(onPage.top() - expected.top()) < 1);
    QVERIFY(qAbs(onPage.width() - expected.width()) < 1);
    QVERIFY(qAbs(onPage.height() - expected.height()) < 1);
}

// Each row gives the file the operator picks, the message the prompter must show (empty for none)
// and the size of the stored PNG. The size is invalid when nothing is kept.
void BarcodeTest::pictureItems_data()
{
    QTest::addColumn<QString>("chosen"); // the file the operator picks
    QTest::addColumn<QString>("message");
    QTest::addColumn<QSize>("stored"); // the picture kept, in pixels

    QTest::newRow("PNG") << "logo.png"
                         << "" << QSize(40, 20);
    QTest::newRow("JPEG") << "logo.JPG"
                          << "" << QSize(40, 20);
    // The 30 × 30 mm box needs 709 pixels a side at 600 dpi.
    QTest::newRow("larger than its box needs") << "big.png"
                                               << "" << QSize(709, 354);
    // 12000 pixels is more than the 10000-pixel side limit the message names.
    QTest::newRow("wider than any label") << "wide.png"
                                          << "图片太大（12000 × 10 像素），快递单上用不到这么大的"
                                             "图片，请选择每边10000像素以内的图片"
                                          << QSize();
    // 17 MB is over the 16 MB limit. The file holds no picture, so the size is checked before
    // decoding.
    QTest::newRow("file larger than any label needs")
        << "huge.png"
        << "图片文件太大（17.0 MB），快递单上用不到这么大的图片，请选择16 MB以内的文件" << QSize();
    // A .png name with text inside fails when it is loaded.
    QTest::newRow("not a picture") << "notes.png"
                                   << "图片装载过程发生错误" << QSize();
    // A BMP is refused by its format, although it is a valid picture.
    QTest::newRow("other format") << "logo.bmp"
                                  << "图片格式必须是: PNG 、JPG 或 JPEG 格式" << QSize();
}

// Writes the candidate files, puts an older 8 × 8 picture under the stored name, queues the chosen
// path for the prompter and loads the choice into a 30 × 30 mm box.
void BarcodeTest::pictureItems()
{
    QFETCH(QString, chosen);
    QFETCH(QString, message);
    QFETCH(QSize, stored);
    const bool drawn = stored.isValid();
    TestDatabase db;
    ScriptedPrompter prompts;
    QTemporaryDir source;
    // The 40 × 20 picture is small enough to be stored at its own size.
    QImage logo(40, 20, QImage::Format_RGB32);
    logo.fill(Qt::black);
    QVERIFY(logo.save(source.filePath(QStringLiteral("logo.png")), "PNG"));
    QVERIFY(logo.save(source.filePath(QStringLiteral("logo.JPG")), "JPEG"));
    QVERIFY(logo.save(source.filePath(QStringLiteral("logo.bmp")), "BMP"));
    QImage big(3000, 1500, QImage::Format_RGB32);
    big.fill(Qt::darkRed);
    QVERIFY(big.save(source.filePath(QStringLiteral("big.png")), "PNG"));
    QImage wide(12000, 10, QImage::Format_RGB32);
    wide.fill(Qt::black);
    QVERIFY(wide.save(source.filePath(QStringLiteral("wide.png")), "PNG"));
    QFile notes(source.filePath(QStringLiteral("notes.png")));
    QVERIFY(notes.open(QIODevice::WriteOnly) && notes.write("not a picture") > 0);
    notes.close();
    QFile huge(source.filePath(QStringLiteral("huge.png")));
    // resize makes a 17 MB file without writing any picture data.
    QVERIFY(huge.open(QIODevice::WriteOnly) && huge.resize(17 * 1024 * 1024));
    huge.close();

    // A picture there already stays unless the new one is taken; every
    // new one is kept as a PNG.
    const QString storedName = label().fastId + QStringLiteral("-p1.PNG");
    QVERIFY(QDir().mkpath(db.dbPath()));
    // The older 8 × 8 picture shows whether a refused file left it in place.
    QVERIFY(logo.scaled(8, 8).save(QDir(db.dbPath()).filePath(storedName), "PNG"));

    prompts.paths.enqueue(source.filePath(chosen));
    const QString name =
        LoadItemPicture(db.dbPath(), label().fastId, QStringLiteral("p1"), QSizeF(30, 30));
    // There must be either no prompt text or exactly the expected message.
    QCOMPARE(prompts.takeTexts(), message.isEmpty() ? QStringList() : QStringList{message});
    QCOMPARE(name, drawn ? storedName : QString());
    // Success replaces the 8 × 8 picture, and refusal keeps it. big.png is scaled to what the box
    // needs while keeping its 2:1 shape, which gives 709 × 354.
    QCOMPARE(QImage(QDir(db.dbPath()).filePath(storedName)).size(), drawn ? stored : QSize(8, 8));
    if (!drawn)
        return;
    // The stored file must be neither readable nor writable by other users.
    QCOMPARE(QFileInfo(QDir(db.dbPath()).filePath(name)).permissions() &
                 (QFile::ReadOther | QFile::WriteOther),
             QFileDevice::Permissions());

    // Drawn into its box keeping its shape; a stored name reaching out of
    // the folder, or a file gone, draws nothing.
    insertItem(QStringLiteral("p1"), {{QStringLiteral("ITEM_KIND"), QStringLiteral("PICTURE")},
                                      {QStringLiteral("FIELD_NAME_LEFT"), 10},
                                      {QStringLiteral("FIELD_NAME_TOP"), 10},
                                      {QStringLiteral("ITEM_WIDTH"), 30},
                                      {QStringLiteral("ITEM_HEIGHT"), 30},
                                      {QStringLiteral("PICTURE_FILE"), name}});
    // p2 names a path that climbs out of the picture folder. A real copy is put there below, so
    // only the path, and not a missing file, can keep it from being drawn.
    insertItem(QStringLiteral("p2"),
               {{QStringLiteral("ITEM_KIND"), QStringLiteral("PICTURE")},
                {QStringLiteral("ITEM_WIDTH"), 30},
                {QStringLiteral("ITEM_HEIGHT"), 30},
                {QStringLiteral("PICTURE_FILE"), QStringLiteral("../") + name}});
    // p3 names a file that does not exist.
    insertItem(QStringLiteral("p3"),
               {{QStringLiteral("ITEM_KIND"), QStringLiteral("PICTURE")},
                {QStringLiteral("ITEM_WIDTH"), 30},
                {QStringLiteral("ITEM_HEIGHT"), 30},
                {QStringLiteral("PICTURE_FILE"), QStringLiteral("gone.PNG")}});
    QVERIFY(QFile::copy(QDir(db.dbPath()).filePath(name),
                        QDir(db.dbPath()).filePath(QStringLiteral("../") + name)));
    QTemporaryDir dir;
    QPdfWriter page(dir.filePath(QStringLiteral("m.pdf")));
    page.setResolution(600);
    const WaybillScale scale = WaybillScale::printer(600, 600);
    // The folder passed last is where stored picture names are looked up.
    const QList<WaybillRun> runs = ComputeWaybillRuns(
        label(), ReadPrintFields(label().fastId), [](const WaybillField&) { return QString(); },
        scale, WaybillMode::Printer, &page, nullptr, db.dbPath());
    // Only p1 produces a run; p2 and p3 are dropped.
    QCOMPARE(runs.size(), 1);
    QCOMPARE(runs[0].kind, RunKind::Picture);
    const QRectF onPage = runs[0].transform.mapRect(runs[0].box);
    QVERIFY(qAbs(onPage.width() - 30 * scale.x) < 1);
    // The 2:1 picture keeps its shape in the square box: the full 30 mm width and a 15 mm height.
    QVERIFY(qAbs(onPage.height() - 15 * scale.y) < 1);
}

void BarcodeTest::storedLargeLogoDrawnAtItsBoxSize()
{
    // A logo stored whole by an older version: pages carry only what its box needs.
    TestDatabase db;
    QVERIFY(QDir().mkpath(db.dbPath()));
    // A square picture in a 30 × 20 mm box is limited by its height. 20 mm is 472.4 dots at 600
    // dpi, so the run carries 473 pixels a side instead of 3000.
    QImage logo(3000, 3000, QImage::Format_RGB32);
    logo.fill(Qt::darkBlue);
    QVERIFY(logo.save(QDir(db.dbPath()).filePath(QStringLiteral("old.PNG")), "PNG"));
    insertItem(QStringLiteral("p1"), {{QStringLiteral("ITEM_KIND"), QStringLiteral("PICTURE")},
                                      {QStringLiteral("ITEM_WIDTH"), 30},
                                      {QStringLiteral("ITEM_HEIGHT"), 20},
                                      {QStringLiteral("PICTURE_FILE"), QStringLiteral("old.PNG")}});
    QTemporaryDir dir;
    QPdfWriter page(dir.filePath(QStringLiteral("m.pdf")));
    page.setResolution(600);
    const WaybillScale scale = WaybillScale::printer(600, 600);
    const QList<WaybillRun> runs = ComputeWaybillRuns(
        label(), ReadPrintFields(label().fastId), [](const WaybillField&) { return QString(); },
        scale, WaybillMode::Printer, &page, nullptr, db.dbPath());
    QCOMPARE(runs.size(), 1);
    QCOMPARE(runs[0].image.size(), QSize(473, 473)); // 20 mm at 600 dpi
    // The drawn height still fills the 20 mm box.
    QVERIFY(qAbs(runs[0].transform.mapRect(runs[0].box).height() - 20 * scale.y) < 1);
}

void BarcodeTest::olderRowsAreFields()
{
    // Rows without an item kind are a field's text: no transform, no shape.
    TestDatabase db;
    insertItem(QStringLiteral("f1"), {{QStringLiteral("FIELD_NAME"), QStringLiteral("CLIENT_NAME")},
                                      {QStringLiteral("FIELD_NAME_LEFT"), 10},
                                      {QStringLiteral("FIELD_NAME_TOP"), 20},
                                      {QStringLiteral("FIELD_FONT_NUMBER"), 25}});
    // The row is read back through the same path the printer uses, so the defaults given to its
    // missing columns are what gets checked.
    const QList<WaybillField> fields = ReadPrintFields(label().fastId);
    QCOMPARE(fields.size(), 1);
    QCOMPARE(fields[0].kind, ItemKind::Field);
    QCOMPARE(fields[0].rotation, 0);
    QVERIFY(!fields[0].bold);
    QVERIFY(fields[0].showsValue());
}

// QTEST_MAIN creates the Qt application object and runs each private slot as a test, with each
// data function feeding its rows.
QTEST_MAIN(BarcodeTest)
#include "tst_barcodes.moc"
