// The calibration page: its grid at true millimetres and a crosshair where
// each layout item prints; the offsets computed from a measured crosshair.
#include "data/connection.h"
#include "data/helpers.h"
#include "model/calibration_page.h"
#include "platform/printers.h"
#include "scripted_prompter.h"
#include "seam_guards.h"
#include "test_database.h"
#include "waybill/calibration_form.h"

#include <QComboBox>
#include <QDoubleSpinBox>

#include <QProcess>
#include <QRegularExpression>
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
    QProcess tool;
    tool.start(QStringLiteral("pdftotext"), {QStringLiteral("-bbox"), file, QStringLiteral("-")});
    if (!tool.waitForFinished(30000))
        return {};
    static const QRegularExpression word(
        QStringLiteral("<word xMin=\"([\\d.]+)\" yMin=\"([\\d.]+)\"[^>]*>([^<]*)</word>"));
    QList<Word> words;
    for (auto it = word.globalMatch(QString::fromUtf8(tool.readAllStandardOutput()));
         it.hasNext();) {
        const QRegularExpressionMatch m = it.next();
        words.append({m.captured(3), m.captured(1).toDouble() / kPtPerMm,
                      m.captured(2).toDouble() / kPtPerMm});
    }
    return words;
}

} // namespace

void CalibrationTest::gridAndCrosshairsAtTrueMillimetres()
{
    TestDatabase db;
    ScriptedPrompter prompts;
    QTemporaryDir out;
    PdfFilePrinters pdf(out.path());
    PrinterBackendGuard printers(&pdf);
    WaybillCourier courier;
    courier.fastId = QStringLiteral("C1");
    courier.name = QStringLiteral("顺丰速运");
    courier.widthMm = 230;
    courier.heightMm = 127;
    courier.leftMm = -1.5;
    courier.topMm = 2.5;
    QVERIFY(RunSQL(kDatabaseName,
                   QStringLiteral("INSERT INTO KW_FAST_NAME_PRINT_TABLE(FIELD_RECORD_ID,FAST_ID,"
                                  "FIELD_NAME,FIELD_DISPLAY_NAME,FIELD_NAME_LEFT,FIELD_NAME_TOP) "
                                  "VALUES('f1','C1','CLIENT_NAME','收件人',30,40),"
                                  "('f2','C1','CLIENT_ADD','收件地址',120.5,75)")));
    QVERIFY(PrintCalibrationPage(courier));
    const QList<Word> words = PdfWords(pdf.lastFile());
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
}

QTEST_MAIN(CalibrationTest)
#include "tst_calibration.moc"
