// The calibration page: its grid at true millimetres and a crosshair where
// each layout item prints; the offsets computed from a measured crosshair.
#include "data/connection.h"
#include "data/helpers.h"
#include "data/record_set.h"
#include "model/calibration_page.h"
#include "model/printer_offsets.h"
#include "model/waybill_printing.h"
#include "pdf_text.h"
#include "platform/config.h"
#include "platform/printers.h"
#include "scripted_prompter.h"
#include "seam_guards.h"
#include "test_database.h"
#include "tool_run.h"
#include "waybill/calibration_form.h"
#include "waybill/printer_offsets_form.h"
#include "waybill_fixture.h"

#include <QComboBox>
#include <QDoubleSpinBox>
#include <QLabel>
#include <QPushButton>

#include <QRegularExpression>
#include <QSettings>
#include <QTemporaryDir>
#include <QtTest>

class CalibrationTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void gridAndCrosshairsAtTrueMillimetres();
    void offsetsFromAMeasuredCrosshair_data();
    void offsetsFromAMeasuredCrosshair();
    void calibrationWindow();
    void offsetsPerPrinter_data();
    void offsetsPerPrinter();
    void printerOffsetsWindow();
};

namespace {

struct Word
{
    QString text;
    double xMm;
    double yMm; // the top of the word's box
};

constexpr double kPtPerMm = 72 / 25.4;

// The words of the first page as pdftotext -bbox places them, in millimetres.
QList<Word> PdfWords(const QString& file)
{
    const ToolRun tool = RunTool(
        QStringLiteral("pdftotext"),
        ToolCall(QStringList{QStringLiteral("-bbox"), file, QStringLiteral("-")}).within(30000));
    static const QRegularExpression word(
        QStringLiteral("<word xMin=\"([\\d.]+)\" yMin=\"([\\d.]+)\"[^>]*>([^<]*)</word>"));
    QList<Word> words;
    for (auto it = word.globalMatch(tool.out); it.hasNext();) {
        const QRegularExpressionMatch m = it.next();
        words.append({m.captured(3), m.captured(1).toDouble() / kPtPerMm,
                      m.captured(2).toDouble() / kPtPerMm});
    }
    return words;
}

} // namespace

void CalibrationTest::gridAndCrosshairsAtTrueMillimetres()
{
    PrintDesk desk;
    WaybillCourier courier = ShunfengCourier(QStringLiteral("C1"));
    courier.leftMm = -1.5;
    courier.topMm = 2.5;
    QVERIFY(RunSQL(kDatabaseName,
                   QStringLiteral("INSERT INTO KW_FAST_NAME_PRINT_TABLE(FIELD_RECORD_ID,FAST_ID,"
                                  "FIELD_NAME,FIELD_DISPLAY_NAME,FIELD_NAME_LEFT,FIELD_NAME_TOP) "
                                  "VALUES('f1','C1','CLIENT_NAME','收件人',30,40),"
                                  "('f2','C1','CLIENT_ADD','收件地址',120.5,75),"
                                  "('f3','C1','CLIENT_PHONE','收件电话',300,75)")));
    QCOMPARE(PrintCalibrationPage(courier), QString());
    const QList<Word> words = PdfWords(desk.pdf.lastFile());
    QVERIFY(!words.isEmpty());

    // Every tenth millimetre across is numbered just right of its line.
    int numbers = 0;
    for (const Word& w : words) {
        bool isNumber = false;
        const int mm = w.text.toInt(&isNumber);
        if (!isNumber || w.yMm > 5 || mm % 10 != 0)
            continue;
        QVERIFY2(qAbs(w.xMm - (mm + 0.5)) < 0.1, qPrintable(w.text));
        ++numbers;
    }
    QCOMPARE(numbers, 24); // 10 … 240: the 250 mm edge leaves no room for one

    // A crosshair's name stands 1 mm right of the item's place plus the offsets.
    const struct
    {
        const char* name;
        double xMm;
    } marks[] = {{"收件人", 30 - 1.5 + 1}, {"收件地址", 120.5 - 1.5 + 1}};
    for (const auto& mark : marks) {
        const auto found = std::find_if(words.begin(), words.end(), [&](const Word& w) {
            return w.text == QString::fromUtf8(mark.name);
        });
        QVERIFY2(found != words.end(), mark.name);
        QVERIFY2(qAbs(found->xMm - mark.xMm) < 0.1, mark.name);
    }
    // A crosshair off the paper is named on it.
    QVERIFY(PdfText(desk.pdf.lastFile()).contains(QStringLiteral("十字不在纸上：收件电话")));
}

void CalibrationTest::offsetsFromAMeasuredCrosshair_data()
{
    QTest::addColumn<QPointF>("intended");
    QTest::addColumn<QPointF>("measured");
    QTest::addColumn<QPointF>("offsets"); // left, top after

    // The courier prints with left -1.5 and top 2.5.
    QTest::newRow("landed where meant") << QPointF(30, 40) << QPointF(30, 40) << QPointF(-1.5, 2.5);
    QTest::newRow("too far right and low")
        << QPointF(30, 40) << QPointF(32, 41.5) << QPointF(-3.5, 1);
    QTest::newRow("too far left and high")
        << QPointF(120, 75) << QPointF(118.5, 73) << QPointF(0, 4.5);
}

void CalibrationTest::offsetsFromAMeasuredCrosshair()
{
    QFETCH(QPointF, intended);
    QFETCH(QPointF, measured);
    QFETCH(QPointF, offsets);
    WaybillCourier courier;
    courier.leftMm = -1.5;
    courier.topMm = 2.5;
    const CalibratedOffsets result = CalibrateOffsets(courier, intended, measured);
    QCOMPARE(result.leftMm, offsets.x());
    QCOMPARE(result.topMm, offsets.y());
}

void CalibrationTest::calibrationWindow()
{
    WaybillCourier courier;
    courier.leftMm = -1.5;
    courier.topMm = 2.5;
    WaybillField name;
    name.displayName = QStringLiteral("收件人");
    name.leftMm = 30;
    name.topMm = 40;
    WaybillField address = name;
    address.displayName = QStringLiteral("收件地址");
    address.leftMm = 120;
    address.topMm = 75;
    TCalibrationForm form(courier, {name, address});
    // Unmeasured, nothing moves.
    QCOMPARE(form.Offsets().leftMm, -1.5);
    QCOMPARE(form.Offsets().topMm, 2.5);
    form.ItemBox()->setCurrentIndex(1);
    QCOMPARE(form.MeasuredLeft()->value(), 120.0);
    form.MeasuredLeft()->setValue(118.5);
    form.MeasuredTop()->setValue(73);
    QCOMPARE(form.Offsets().leftMm, 0.0);
    QCOMPARE(form.Offsets().topMm, 4.5);
    QPushButton* use = nullptr;
    for (QPushButton* b : form.findChildren<QPushButton*>())
        if (b->text() == QStringLiteral("使用这组边距"))
            use = b;
    QVERIFY(use && use->isEnabled());
    // A measurement that would move the print off the 220 mm form is not taken.
    form.MeasuredLeft()->setValue(0);
    QCOMPARE(form.Offsets().leftMm, 118.5);
    QVERIFY(!use->isEnabled());
    bool said = false;
    for (const QLabel* label : form.findChildren<QLabel*>())
        said = said ||
               label->text().contains(QStringLiteral(
                   "左边距118.5毫米太大，最多是快递单宽度的一半（±110毫米），请检查量得的位置"));
    QVERIFY(said);
    form.MeasuredLeft()->setValue(118.5);
    QVERIFY(use->isEnabled());
}

void CalibrationTest::offsetsPerPrinter_data()
{
    QTest::addColumn<QString>("printer");
    QTest::addColumn<QString>("deskFile"); // the desk's own group for printer A, or none
    QTest::addColumn<double>("xMm");       // where the name prints
    QTest::addColumn<int>("source");

    // The courier prints 2 mm right; printer A's shared row 10 mm, at 110 %
    // (stretched from the paper's corner, offset and all).
    QTest::newRow("printer A takes its own")
        << "A" << QString() << (30 + 10) * 1.1 << int(OffsetSource::Database);
    QTest::newRow("printer B keeps the courier's")
        << "B" << QString() << (30.0 + 2) << int(OffsetSource::Courier);
    QTest::newRow("the desk's file comes first")
        << "A"
        << "left=5" << (30.0 + 5) << int(OffsetSource::Desk);
}

void CalibrationTest::offsetsPerPrinter()
{
    QFETCH(QString, printer);
    QFETCH(QString, deskFile);
    QFETCH(double, xMm);
    QFETCH(int, source);
    TestDatabase db;
    ScriptedPrompter prompts;
    class NamedPrinter : public PdfFilePrinters
    {
    public:
        NamedPrinter(const QString& folder, QString name)
            : PdfFilePrinters(folder), m_name(std::move(name))
        {
        }
        QString defaultPrinter() override { return m_name; }

    private:
        QString m_name;
    };
    QTemporaryDir out;
    NamedPrinter named(out.path(), printer);
    PrinterBackendGuard printers(&named);
    WaybillCourier courier = ShunfengCourier(QStringLiteral("C1"));
    courier.leftMm = 2;
    QVERIFY(RunSQL(kDatabaseName,
                   QStringLiteral("INSERT INTO KW_FAST_PRINTER_OFFSET_TABLE(FAST_ID,PRINTER_NAME,"
                                  "FAST_LEFT,FAST_TOP,FAST_SCALE) VALUES('C1','A',10,0,110)")));
    if (!deskFile.isEmpty()) {
        QSettings file(DeskOffsetsPath(), QSettings::IniFormat);
        file.setValue(QStringLiteral("C1/A/") + deskFile.section(QLatin1Char('='), 0, 0),
                      deskFile.section(QLatin1Char('='), 1));
    }
    PrinterOffsets found = OffsetsFor(courier, printer);
    QCOMPARE(int(found.source), source);
    // Calibrating a printer's set stores it where it came from; the courier's
    // own are its record set's to write.
    const PrinterOffsets asFound = found;
    found.topMm = 1.5;
    QCOMPARE(StorePrinterOffsets(courier, printer, found), source != int(OffsetSource::Courier));
    QCOMPARE(OffsetsFor(courier, printer).topMm, source == int(OffsetSource::Courier) ? 0.0 : 1.5);
    QVERIFY(StorePrinterOffsets(courier, printer, asFound) || source == int(OffsetSource::Courier));
    QVERIFY(RunSQL(kDatabaseName,
                   QStringLiteral("INSERT INTO KW_FAST_NAME_PRINT_TABLE(FIELD_RECORD_ID,FAST_ID,"
                                  "FIELD_NAME,FIELD_FONT_NAME,FIELD_FONT_SIZE,FIELD_NAME_LEFT,"
                                  "FIELD_NAME_TOP,FIELD_FONT_NUMBER) VALUES('f1','C1',"
                                  "'CLIENT_NAME','宋体',12,30,40,25)")));
    QVERIFY(
        RunSQL(kDatabaseName, QStringLiteral("INSERT INTO KW_CLIENT_TABLE(CLIENT_RECORD_ID,"
                                             "CLIENT_NAME,STATUS) VALUES('1','张三','未打单')")));
    TKWQuery records;
    records.SetTableName(QStringLiteral("KW_CLIENT_TABLE"));
    records.OpenData();
    QCOMPARE(PrintOneWaybill(records, courier, {}, PaperVariant::Batch), PrintOutcome::Printed);
    const QList<Word> words = PdfWords(named.lastFile());
    const auto name = std::find_if(words.begin(), words.end(),
                                   [](const Word& w) { return w.text == QStringLiteral("张三"); });
    QVERIFY(name != words.end());
    QVERIFY2(qAbs(name->xMm - xMm) < 0.1, qPrintable(QString::number(name->xMm)));
}

void CalibrationTest::printerOffsetsWindow()
{
    TestDatabase db;
    ScriptedPrompter prompts;
    WaybillCourier courier;
    courier.fastId = QStringLiteral("C1");
    courier.name = QStringLiteral("顺丰速运");
    courier.leftMm = 2;
    const QString a = QStringLiteral("A");
    auto save = [&](OffsetSource place, double leftMm, double scale) {
        TPrinterOffsetsForm form(courier, a);
        form.PlaceBox()->setCurrentIndex(int(place));
        if (place != OffsetSource::Courier) {
            form.ValueBox(QStringLiteral("左边距"))->setValue(leftMm);
            form.ValueBox(QStringLiteral("缩放"))->setValue(scale);
        }
        return form.Save();
    };
    auto sharedRows = [] {
        return GetSQLNumber(kDatabaseName,
                            QStringLiteral("SELECT COUNT(*) FROM KW_FAST_PRINTER_OFFSET_TABLE"));
    };
    // Offsets keep the print on the 220 × 120 mm form: half its size either way.
    {
        TPrinterOffsetsForm form(courier, a);
        const std::pair<const char*, double> bounds[] = {
            {"左边距", 110}, {"上边距", 60}, {"下边距", 60}};
        for (const auto& [caption, half] : bounds) {
            QDoubleSpinBox* box = form.ValueBox(QString::fromUtf8(caption));
            QCOMPARE(box->maximum(), half);
            QCOMPARE(box->minimum(), -half);
        }
        form.PlaceBox()->setCurrentIndex(int(OffsetSource::Desk));
        QDoubleSpinBox* left = form.ValueBox(QStringLiteral("左边距"));
        left->setFocus();
        left->selectAll();
        QTest::keyClicks(left, QStringLiteral("999"));
        QVERIFY(left->value() <= 110);
    }
    // A new shared set for printer A; printer B keeps the courier's.
    QVERIFY(save(OffsetSource::Database, 7, 99.5));
    PrinterOffsets found = OffsetsFor(courier, a);
    QCOMPARE(int(found.source), int(OffsetSource::Database));
    QCOMPARE(found.leftMm, 7.0);
    QCOMPARE(found.scalePercent, 99.5);
    QCOMPARE(int(OffsetsFor(courier, QStringLiteral("B")).source), int(OffsetSource::Courier));
    // The window opens on the set in use; changed, the row is updated.
    {
        TPrinterOffsetsForm form(courier, a);
        QCOMPARE(form.PlaceBox()->currentIndex(), int(OffsetSource::Database));
        QCOMPARE(form.ValueBox(QStringLiteral("左边距"))->value(), 7.0);
    }
    QVERIFY(save(OffsetSource::Database, 8, 100));
    QCOMPARE(OffsetsFor(courier, a).leftMm, 8.0);
    QCOMPARE(sharedRows(), 1.0);
    // This desk's own comes first and leaves the shared set to the others.
    QVERIFY(save(OffsetSource::Desk, 3, 100));
    QCOMPARE(int(OffsetsFor(courier, a).source), int(OffsetSource::Desk));
    QCOMPARE(OffsetsFor(courier, a).leftMm, 3.0);
    QCOMPARE(sharedRows(), 1.0);
    // Back to the courier's: both sets go.
    QVERIFY(save(OffsetSource::Courier, 0, 0));
    found = OffsetsFor(courier, a);
    QCOMPARE(int(found.source), int(OffsetSource::Courier));
    QCOMPARE(found.leftMm, 2.0);
    QCOMPARE(sharedRows(), 0.0);
    QVERIFY(prompts.takeTexts().isEmpty());
}

QTEST_MAIN(CalibrationTest)
#include "tst_calibration.moc"
