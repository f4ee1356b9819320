// Waybills printed straight to thermal label printers: kwfast-print and the
// batch window against the label printer emulator, every barcode read back
// from the printer's image, and printers that cannot print leaving every
// record as it was.
#include "buttons.h"
#include "data/connection.h"
#include "data/helpers.h"
#include "data/record_set.h"
#include "label_images.h"
#include "label_printer_emulator.h"
#include "labels/desk_printers.h"
#include "labels/label_address.h"
#include "labels/label_printers.h"
#include "model/courier.h"
#include "model/demo_data.h"
#include "platform/config.h"
#include "platform/printers.h"
#include "scripted_prompter.h"
#include "seam_guards.h"
#include "test_database.h"
#include "test_main.h"
#include "tool_run.h"
#include "waybill/batch_print_form.h"
#include "waybill/label_printers_form.h"
#include "waybill/print_form.h"
#include "waybill_fixture.h"

#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QtTest>

using Language = LabelPrinterEmulator::Language;
using Answer = LabelPrinterEmulator::Answer;
Q_DECLARE_METATYPE(Language)
Q_DECLARE_METATYPE(Answer)

class LabelPrintingTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void init();
    void cleanup();
    void commandPrintsEveryEWaybill_data();
    void commandPrintsEveryEWaybill();
    void printerThatCannotPrintChangesNothing_data();
    void printerThatCannotPrintChangesNothing();
    void paperRunningOutGivesTheRecordBack();
    void batchWindowPrintsToALabelPrinter_data();
    void batchWindowPrintsToALabelPrinter();
    void labelPrintersWindowKeepsTheDesksPrinters();

private:
    std::unique_ptr<TestDatabase> m_db;
};

namespace {

const QString kLabelCourier = QStringLiteral("快运电子面单");
const QString kUnprinted = QStringLiteral("(STATUS IS NULL OR STATUS <> '已打单')");

int Count(const QString& table, const QString& where)
{
    return GetSQLValue(kDatabaseName,
                       QStringLiteral("SELECT COUNT(*) FROM %1 WHERE %2").arg(table, where))
        .toInt();
}

// Only the demo's e-waybills are left to print.
QStringList UnprintedEWaybills()
{
    [] {
        QVERIFY(RunSQL(kDatabaseName,
                       QStringLiteral("UPDATE KW_CLIENT_TABLE SET STATUS = CASE WHEN FAST_NAME = "
                                      "'%1' THEN '未打单' ELSE '已打单' END")
                           .arg(kLabelCourier)));
    }();
    QStringList numbers;
    auto rows = OpenSQL(kDatabaseName, QStringLiteral("SELECT FAST_ID FROM KW_CLIENT_TABLE WHERE "
                                                      "FAST_NAME = '%1' ORDER BY CLIENT_RECORD_ID")
                                           .arg(kLabelCourier));
    while (rows->next())
        numbers << rows->value(0).toString();
    return numbers;
}

ToolRun RunPrint(const QStringList& args)
{
    return RunTool(BuiltProgram(QStringLiteral("kwfast-print")), args);
}

// The dots of the first Code 128 of the e-waybill's layout on a label of `dpi`.
QRect FirstBarcodeDots(int dpi)
{
    const WaybillCourier courier = CourierByName(kLabelCourier);
    for (const WaybillField& field : ReadPrintFields(courier.fastId)) {
        if (field.kind != ItemKind::Barcode || field.symbology != Symbology::Code128 ||
            field.rotation != 0)
            continue;
        const auto dots = [dpi](double mm) { return qRound(mm * dpi / 25.4); };
        // The bars' half of the box: the number is printed under them.
        return {dots(field.leftMm + courier.leftMm), dots(field.topMm + courier.topMm),
                dots(field.widthMm), dots(field.heightMm / 2)};
    }
    return {};
}

} // namespace

void LabelPrintingTest::init()
{
    m_db = std::make_unique<TestDatabase>();
    QVERIFY(m_db->ok());
    QCOMPARE(InstallDemoData(config::ReadAlias(kAliasName)), QString());
}

void LabelPrintingTest::cleanup()
{
    SetPrinterBackend(nullptr);
    SetDeskPrinters(nullptr);
    m_db.reset();
}

void LabelPrintingTest::commandPrintsEveryEWaybill_data()
{
    QTest::addColumn<Language>("language");
    QTest::addColumn<int>("dpi");
    QTest::addColumn<bool>("byName"); // the desk's name for it, not its URI
    QTest::newRow("tspl 203") << Language::Tspl << 203 << false;
    QTest::newRow("zpl 203 by name") << Language::Zpl << 203 << true;
    QTest::newRow("zpl 300") << Language::Zpl << 300 << false;
}

void LabelPrintingTest::commandPrintsEveryEWaybill()
{
    QFETCH(Language, language);
    QFETCH(int, dpi);
    QFETCH(bool, byName);
    const QStringList numbers = UnprintedEWaybills();
    QVERIFY(numbers.size() >= 2);
    LabelPrinterEmulator printer(language);
    printer.setDpi(dpi);
    QString uri = printer.uri(dpi);
    if (byName) {
        QVERIFY(StoreDeskLabelPrinters({{QStringLiteral("仓库标签机"), uri}}));
        uri = QStringLiteral("仓库标签机");
    }

    const ToolRun run = RunPrint({QStringLiteral("--unprinted"), QStringLiteral("--printer"), uri});
    QCOMPARE(run.exitCode, 0);
    QCOMPARE(run.outLines().last(),
             QStringLiteral("printed=%1 skipped=0 failed=0").arg(numbers.size()));
    QVERIFY(printer.waitForLabels(int(numbers.size()), 5000));
    QCOMPARE(printer.errors(), QStringList());
    const QList<LabelPrinterEmulator::Label> labels = printer.labels();
    QCOMPARE(labels.size(), numbers.size());
    for (int i = 0; i < labels.size(); ++i) {
        // Every number reads back from what the printer printed, its bars whole modules.
        QVERIFY2(DecodeLabelBarcodes(labels[i].image).contains(numbers[i]), qPrintable(numbers[i]));
        QString why;
        QVERIFY2(BarsAreWholeModules(labels[i].image, FirstBarcodeDots(dpi), &why),
                 qPrintable(why));
    }
    QCOMPARE(Count(QStringLiteral("KW_CLIENT_TABLE"), kUnprinted), 0);
    QCOMPARE(
        Count(QStringLiteral("KW_PRINT_LOG_TABLE"), QStringLiteral("PRINTER_NAME = '%1'").arg(uri)),
        numbers.size());
}

void LabelPrintingTest::printerThatCannotPrintChangesNothing_data()
{
    QTest::addColumn<Language>("language");
    QTest::addColumn<Answer>("answer");
    QTest::addColumn<QString>("reason");
    QTest::newRow("tspl paper out") << Language::Tspl << Answer::PaperOut << QStringLiteral("缺纸");
    QTest::newRow("zpl head open")
        << Language::Zpl << Answer::HeadOpen << QStringLiteral("打印头未合上");
    QTest::newRow("tspl silent") << Language::Tspl << Answer::Silent << QStringLiteral("没有应答");
    QTest::newRow("zpl silent") << Language::Zpl << Answer::Silent << QStringLiteral("没有应答");
}

void LabelPrintingTest::printerThatCannotPrintChangesNothing()
{
    QFETCH(Language, language);
    QFETCH(Answer, answer);
    QFETCH(QString, reason);
    const int unprinted = int(UnprintedEWaybills().size());
    LabelPrinterEmulator printer(language);
    printer.setAnswer(answer);

    const ToolRun run = RunPrint({QStringLiteral("--unprinted"), QStringLiteral("--printer"),
                                  printer.uri(203, QStringLiteral("timeout=0.5"))});
    QCOMPARE(run.exitCode, 1);
    QVERIFY2(run.err.contains(reason), qPrintable(run.err));
    QCOMPARE(printer.labelCount(), 0);
    QCOMPARE(Count(QStringLiteral("KW_CLIENT_TABLE"), kUnprinted), unprinted);
    QCOMPARE(Count(QStringLiteral("KW_PRINT_LOG_TABLE"), QStringLiteral("1 = 1")), 0);
}

// The printer took two labels, then says it is out of paper once the
// third arrived: that record is given back and the run stops.
void LabelPrintingTest::paperRunningOutGivesTheRecordBack()
{
    const QStringList numbers = UnprintedEWaybills();
    QVERIFY(numbers.size() >= 3);
    LabelPrinterEmulator printer(Language::Tspl);
    printer.setAnswer(Answer::PaperOut, 3);

    const ToolRun run =
        RunPrint({QStringLiteral("--unprinted"), QStringLiteral("--printer"), printer.uri(203)});
    QCOMPARE(run.exitCode, 1);
    const QStringList lines = run.outLines();
    QCOMPARE(lines.filter(QRegularExpression(QStringLiteral("^printed "))).size(), 2);
    const QStringList failed = lines.filter(QRegularExpression(QStringLiteral("^failed ")));
    QCOMPARE(failed.size(), 1);
    QVERIFY2(failed.first().contains(QStringLiteral("缺纸")), qPrintable(failed.first()));
    QVERIFY(lines.contains(QStringLiteral("stopped")));
    QCOMPARE(Count(QStringLiteral("KW_CLIENT_TABLE"), kUnprinted), numbers.size() - 2);
    QCOMPARE(Count(QStringLiteral("KW_PRINT_LOG_TABLE"), QStringLiteral("1 = 1")), 2);
}

void LabelPrintingTest::batchWindowPrintsToALabelPrinter_data()
{
    QTest::addColumn<Language>("language");
    QTest::newRow("tspl") << Language::Tspl;
    QTest::newRow("zpl") << Language::Zpl;
}

void LabelPrintingTest::batchWindowPrintsToALabelPrinter()
{
    QFETCH(Language, language);
    ScriptedPrompter prompts;
    const QStringList numbers = UnprintedEWaybills();
    LabelPrinterEmulator emulator(language);
    QString reason;
    const std::optional<LabelPrinterAddress> address =
        ParseLabelPrinterUri(emulator.uri(203, QStringLiteral("timeout=0.5")), &reason);
    QVERIFY2(address, qPrintable(reason));
    LabelPrinters printer(QStringLiteral("仓库标签机"), *address);
    PrinterBackendGuard installed(&printer);
    TKWQuery records;
    OpenRecords(records, QStringLiteral("王五"));
    const WaybillCourier courier = CourierByName(kLabelCourier);

    // Out of paper before the run: nothing is claimed, the reason is shown.
    emulator.setAnswer(Answer::PaperOut);
    {
        TPrintForm batch(&records, courier, ReadSenderRow(), true);
        batch.show();
        QVERIFY(!batch.Running());
        const QStringList said = prompts.takeTexts();
        QCOMPARE(said.size(), 1);
        QVERIFY2(said.first().contains(QStringLiteral("缺纸")), qPrintable(said.first()));
        QCOMPARE(Count(QStringLiteral("KW_CLIENT_TABLE"), kUnprinted), numbers.size());
        prompts.answers.enqueue(true);
        batch.reject();
        prompts.takeTexts();
    }
    // Paper loaded: the run prints every e-waybill and skips the rest.
    emulator.setAnswer(Answer::Ready);
    records.First();
    TPrintForm batch(&records, courier, ReadSenderRow(), true);
    batch.show();
    QTRY_VERIFY(!batch.Running());
    QCOMPARE(prompts.takeTexts(), QStringList{QStringLiteral("打印命令全部发送完毕")});
    QCOMPARE(batch.Sent(), numbers.size());
    QVERIFY(emulator.waitForLabels(int(numbers.size()), 5000));
    QStringList read;
    for (const LabelPrinterEmulator::Label& label : emulator.labels())
        read << DecodeLabelBarcodes(label.image);
    for (const QString& number : numbers)
        QVERIFY2(read.contains(number), qPrintable(number));
    QCOMPARE(
        Count(QStringLiteral("KW_PRINT_LOG_TABLE"), QStringLiteral("PRINTER_NAME = '仓库标签机'")),
        numbers.size());
    prompts.answers.enqueue(true);
    batch.reject();
}

void LabelPrintingTest::labelPrintersWindowKeepsTheDesksPrinters()
{
    ScriptedPrompter prompts;
    DeskPrinters desk;
    SetDeskPrinters(&desk);
    {
        TLabelPrintersForm form;
        const auto type = [&form](const QString& name, const QString& uri) {
            form.NameEdit()->setText(name);
            form.UriEdit()->setText(uri);
        };
        // Refused with the reason, nothing kept.
        type(QStringLiteral("仓库"), QStringLiteral("tspl://10.0.0.9"));
        ButtonOf(&form, QStringLiteral("增加"))->click();
        QCOMPARE(prompts.takeTexts().size(), 1);
        QCOMPARE(DeskLabelPrinters().size(), 0);
        type(QStringLiteral("仓库"), QStringLiteral("tspl://10.0.0.9?dpi=203"));
        ButtonOf(&form, QStringLiteral("增加"))->click();
        type(QStringLiteral("前台"), QStringLiteral("zpl:/dev/usb/lp0?dpi=300"));
        ButtonOf(&form, QStringLiteral("增加"))->click();
        // A name taken is refused.
        ButtonOf(&form, QStringLiteral("增加"))->click();
        QCOMPARE(prompts.takeTexts(), QStringList{QStringLiteral("已有名为“前台”的标签打印机")});
        form.List()->selectRow(0);
        QCOMPARE(form.NameEdit()->text(), QStringLiteral("仓库"));
        form.UriEdit()->setText(QStringLiteral("tspl://10.0.0.10?dpi=203&darkness=8"));
        ButtonOf(&form, QStringLiteral("修改"))->click();
        QCOMPARE(prompts.takeTexts(), QStringList());
    }
    const QList<NamedLabelPrinter> kept = DeskLabelPrinters();
    QCOMPARE(kept,
             (QList<NamedLabelPrinter>{
                 {QStringLiteral("仓库"), QStringLiteral("tspl://10.0.0.10?dpi=203&darkness=8")},
                 {QStringLiteral("前台"), QStringLiteral("zpl:/dev/usb/lp0?dpi=300")}}));
    // Offered where a printer is chosen; the choice is the desk's from then on.
    TKWQuery records;
    OpenRecords(records);
    TKWQuery couriers;
    ConfigureCourierQuery(couriers, QStringLiteral("王五"), QStringLiteral("2026-12-13"));
    couriers.OpenData();
    {
        TFastPrintForm window(&records, &couriers);
        window.show();
        QComboBox* printers = nullptr;
        for (QComboBox* box : window.findChildren<QComboBox*>())
            if (box->accessibleName() == QStringLiteral("打印机"))
                printers = box;
        QVERIFY(printers);
        const int front = printers->findText(QStringLiteral("前台"));
        QVERIFY(front >= 0);
        printers->setCurrentIndex(front);
        emit printers->activated(front);
        QCOMPARE(CurrentPrinters().defaultPrinter(), QStringLiteral("前台"));
    }
    DeskPrinters again;
    QCOMPARE(again.defaultPrinter(), QStringLiteral("前台"));

    TLabelPrintersForm form;
    form.List()->selectRow(1);
    prompts.answers.enqueue(true);
    ButtonOf(&form, QStringLiteral("删除"))->click();
    QCOMPARE(DeskLabelPrinters().size(), 1);
}

KWFAST_TEST_MAIN(LabelPrintingTest)
#include "tst_label_printing.moc"
