// Prints 1 000 waybills of 20 fields each (Chinese addresses with line
// breaks, two postcodes) through the PDF-file printer, one job per waybill,
// and reports the rate. With --label tspl|zpl it prints 1 000 e-waybills to
// the label printer emulator on 127.0.0.1 instead (--wal: the database in
// WAL mode) and reports labels_per_s, bytes_per_label and first_label_ms.
#include "bench_setup.h"
#include "label_printer_emulator.h"

#include "data/connection.h"
#include "data/helpers.h"
#include "data/record_set.h"
#include "labels/label_address.h"
#include "labels/label_printers.h"
#include "model/courier.h"
#include "model/demo_data.h"
#include "model/print_pipeline.h"
#include "model/renderer.h"
#include "model/waybill_printing.h"
#include "platform/config.h"
#include "platform/printers.h"
#include "platform/prompts.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QGuiApplication>
#include <QPdfWriter>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTextStream>
#include <cstdio>
#include <optional>

namespace {
// A smaller run for profiling: BENCH_WAYBILLS=50.
const int kWaybills = qEnvironmentVariableIntValue("BENCH_WAYBILLS") > 0
                          ? qEnvironmentVariableIntValue("BENCH_WAYBILLS")
                          : 1000;
// Prints `count` records from the first on the courier's layout, pages drawn
// ahead on the workers unless `inlineOnly`; says how many were not printed.
void printRun(TKWQuery& records, const WaybillCourier& courier,
              const QHash<QString, QString>& sender, int count, bool inlineOnly)
{
    std::optional<WaybillPagesAhead> ahead;
    if (!inlineOnly && WaybillPagesAhead::Printers())
        ahead.emplace(*WaybillPagesAhead::Printers(), records, sender,
                      [&courier](int) { return courier; });
    records.First();
    int missed = 0;
    for (int printed = 0; printed < count; ++printed, records.Next()) {
        if (ahead)
            ahead->drawFrom(records.RecNo());
        // Every record on this courier, whichever it names.
        missed += PrintOneWaybill(records, courier, sender, PaperVariant::Batch,
                                  {.pagesAhead = ahead ? &*ahead : nullptr,
                                   .otherCourierAgreed = true}) != PrintOutcome::Printed;
    }
    if (missed > 0)
        std::fprintf(stderr, "%d of %d not printed\n", missed, count);
}

// For a comparison with another label program: the layout's items (one
// line each, positions in mm) and, for the first `count` records, the text
// each item shows, one CSV row a record.
void exportLayout(TKWQuery& records, const WaybillCourier& courier,
                  const QHash<QString, QString>& sender, int count, const QString& stem)
{
    const QList<WaybillField> fields = ReadPrintFields(courier.fastId);
    QFile itemsFile(stem + QStringLiteral("-items.tsv"));
    QFile valuesFile(stem + QStringLiteral(".csv"));
    if (!itemsFile.open(QIODevice::WriteOnly) || !valuesFile.open(QIODevice::WriteOnly)) {
        std::fprintf(stderr, "cannot write %s\n", qPrintable(stem));
        return;
    }
    QTextStream items(&itemsFile);
    QTextStream values(&valuesFile);
    items << "column\tkind\tsymbology\tx\ty\tw\th\tpoints\tchars\trotation\tbold\tline\n";
    items << "paper\t\t\t0\t0\t" << courier.widthMm << '\t' << courier.heightMm << "\t\t\t\t\t\n";
    QStringList columns;
    for (int i = 0; i < fields.size(); ++i) {
        const WaybillField& f = fields[i];
        const QString column = QStringLiteral("c%1").arg(i);
        if (f.showsValue() || f.kind == ItemKind::StaticText)
            columns << column;
        items << column << '\t' << ItemKindCode(f.kind) << '\t' << SymbologyCode(f.symbology)
              << '\t' << f.leftMm << '\t' << f.topMm << '\t' << f.widthMm << '\t' << f.heightMm
              << '\t' << f.fontSize << '\t' << f.fontNumber << '\t' << f.rotation << '\t'
              << int(f.bold) << '\t' << f.lineMm << '\n';
    }
    values << columns.join(u',') << '\n';
    const auto quoted = [](QString text) {
        return u'"' + text.replace(u'"', QStringLiteral("\"\"")).replace(u'\n', u' ') + u'"';
    };
    records.First();
    for (int n = 0; n < count && !records.Eof(); ++n, records.Next()) {
        const WaybillValue value = RecordValues(records, sender);
        QStringList row;
        for (const WaybillField& f : fields)
            if (f.showsValue())
                row << quoted(value(f));
            else if (f.kind == ItemKind::StaticText)
                row << quoted(f.text);
        values << row.join(u',') << '\n';
    }
}
// The demo's e-waybills (100 × 150 mm, two Code 128, a QR code) printed to
// the emulator in `language` at 203 dpi, one job a label with the printer's
// status asked after each, as the batch window prints them.
int printLabels(TKWQuery& records, const QHash<QString, QString>& sender,
                LabelPrinterEmulator::Language language, bool wal)
{
    if (wal) {
        QSqlQuery pragma(QSqlDatabase::database(kDatabaseName));
        if (!pragma.exec(QStringLiteral("PRAGMA journal_mode=WAL")) || !pragma.next() ||
            pragma.value(0).toString() != QStringLiteral("wal")) {
            std::fprintf(stderr, "cannot switch to WAL\n");
            return 1;
        }
    }
    LabelPrinterEmulator emulator(language);
    emulator.setKeepImages(false);
    QString reason;
    const std::optional<LabelPrinterAddress> address =
        ParseLabelPrinterUri(emulator.uri(203), &reason);
    if (!address) {
        std::fprintf(stderr, "%s\n", qPrintable(reason));
        return 1;
    }
    LabelPrinters printer(QStringLiteral("bench"), *address);
    SetPrinterBackend(&printer);
    const WaybillCourier label = CourierByName(QStringLiteral("快运电子面单"));
    RunSQL(kDatabaseName, QStringLiteral("UPDATE KW_CLIENT_TABLE SET STATUS = '未打单'"));
    records.CloseData();
    records.OpenData();
    const int count = qMin(kWaybills, records.RecordCount());
    const qint64 start = LabelPrinterEmulator::SteadyNowNs();
    QElapsedTimer timer;
    timer.start();
    if (const QString problem = printer.problem(); !problem.isEmpty()) {
        std::fprintf(stderr, "%s\n", qPrintable(problem));
        return 1;
    }
    printRun(records, label, sender, count, false);
    const double seconds = timer.nsecsElapsed() / 1e9;
    SetPrinterBackend(nullptr);
    if (!emulator.waitForLabels(count, 10000) || !emulator.errors().isEmpty()) {
        std::fprintf(stderr, "the printer has %d labels of %d: %s\n", emulator.labelCount(), count,
                     qPrintable(emulator.errors().join(u'\n')));
        return 1;
    }
    const QList<LabelPrinterEmulator::Label> labels = emulator.labels();
    qint64 bytes = 0;
    for (const LabelPrinterEmulator::Label& one : labels)
        bytes += one.length;
    std::printf("%s, %s journal: %d labels in %.2f s\n",
                language == LabelPrinterEmulator::Language::Tspl ? "tspl" : "zpl",
                wal ? "WAL" : "rollback", count, seconds);
    std::printf("labels_per_s=%.0f bytes_per_label=%lld first_label_ms=%.1f\n", count / seconds,
                static_cast<long long>(bytes / qMax(1, int(labels.size()))),
                (labels.first().lastByteNs - start) / 1e6);
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    QTemporaryDir home;
    if (!OpenBenchDatabase(home, true))
        return 1;

    RunSQL(kDatabaseName,
           QStringLiteral(
               "INSERT INTO SYS_COMPANY_TABLE(COMPANY_ID,COMPANY_NAME,COMPANY_EMPLOYEE_NAME,"
               "COMPANY_ADDRESS,COMPANY_POSTCODE,COMPANY_PHONE,COMPANY_POSTCODE_WIDTH) "
               "VALUES('000001',"
               "'凯维贸易有限公司','李四','上海市徐汇区漕溪北路88号圣爱大厦1808室','200030',"
               "'021-64871234',3)"));
    // The demo layout has 15 fields; five more make the 20 of a full form.
    const QString fastId = QStringLiteral("240101090000");
    const char* extra[] = {"CLIENT_NAME", "CLIENT_ADD", "FAST_NAME", "FAST_ID", "TEXT_FIELD1"};
    for (int i = 0; i < 5; ++i)
        RunSQL(kDatabaseName,
               QStringLiteral("INSERT INTO KW_FAST_NAME_PRINT_TABLE(FIELD_RECORD_ID,FAST_ID,"
                              "FIELD_NAME,FIELD_FONT_NAME,FIELD_FONT_SIZE,FIELD_NAME_LEFT,"
                              "FIELD_NAME_TOP,FIELD_FONT_NUMBER) VALUES('bench%1','%2','%3',"
                              "'宋体',9,%4,%5,12)")
                   .arg(i)
                   .arg(fastId, QString::fromLatin1(extra[i]))
                   .arg(120 + i * 20)
                   .arg(108));
    // 1 000 records made from the demo ones.
    for (int i = 0; i < kWaybills / 30 + 1; ++i)
        RunSQL(kDatabaseName,
               QStringLiteral("INSERT INTO KW_CLIENT_TABLE SELECT 'B%1' || SUBSTR(CLIENT_RECORD_ID,"
                              " 2), CLIENT_ORDER_ID, CLIENT_ORDER_DATE, CLIENT_NAME, CLIENT_PHONE,"
                              " CLIENT_HANDSET_PHONE, CLIENT_ADD || '东门传达室转交', "
                              "CLIENT_POSTCODE, FAST_NAME, FAST_ID, FAST_MONEY, "
                              "CLIENT_EMPLOYEE_NAME, DATE_FIELD1, DATE_FIELD2, DATE_FIELD3, "
                              "TEXT_FIELD1, TEXT_FIELD2, TEXT_FIELD3, TEXT_FIELD4, TEXT_FIELD5, "
                              "TEXT_FIELD6, TEXT_FIELD7, TEXT_FIELD8, TEXT_FIELD9, TEXT_NOTE, "
                              "NUMBER_FIELD1, NUMBER_FIELD2, NUMBER_FIELD3, "
                              "CLIENT_POSTCODE_WIDTH, '未打单', NULL, NULL, EDIT_NAME, EDIT_DATE,"
                              " CREATE_NAME, CREATE_DATE FROM KW_CLIENT_TABLE WHERE "
                              "CLIENT_RECORD_ID NOT LIKE 'B%'")
                   .arg(i, 3, 10, QLatin1Char('0')));

    // One number a parcel: each copy its own, so printing moves no number
    // another record holds.
    RunSQL(kDatabaseName, QStringLiteral("UPDATE KW_CLIENT_TABLE SET FAST_ID = CLIENT_RECORD_ID "
                                         "WHERE CLIENT_RECORD_ID LIKE 'B%'"));
    TKWQuery records;
    records.SetTableName(QStringLiteral("KW_CLIENT_TABLE"));
    records.SQL = QStringLiteral("SELECT * FROM KW_CLIENT_TABLE WHERE CLIENT_RECORD_ID LIKE 'B%'");
    records.VerifyName = QStringLiteral("王五");
    records.VerifyDate = QStringLiteral("2024-03-05");
    records.OpenData();
    const WaybillCourier courier = CourierByName(QStringLiteral("顺丰速运"));
    const auto sender = ReadSenderRow();
    std::printf("fields per waybill: %lld, records: %d\n",
                static_cast<long long>(ReadPrintFields(courier.fastId).size()),
                records.RecordCount());
    for (int i = 1; i + 1 < argc; ++i)
        if (qstrcmp(argv[i], "--label") == 0) {
            const bool wal = QCoreApplication::arguments().contains(QStringLiteral("--wal"));
            const bool zpl = qstrcmp(argv[i + 1], "zpl") == 0;
            const int status = printLabels(records, sender,
                                           zpl ? LabelPrinterEmulator::Language::Zpl
                                               : LabelPrinterEmulator::Language::Tspl,
                                           wal);
            CloseSession();
            return status;
        }

    const QString out = home.filePath(QStringLiteral("pdf"));
    PdfFilePrinters pdf(out);
    SetPrinterBackend(&pdf);
    QElapsedTimer timer;
    // The drawing alone, without the status written back to the database.
    const QList<WaybillField> fields = ReadPrintFields(courier.fastId);
    const int drawnOnly = qMin(200, kWaybills);
    timer.start();
    records.First();
    for (int i = 0; i < drawnOnly; ++i, records.Next()) {
        auto job =
            pdf.beginJob(QStringLiteral("bench"), ApplyWaybillPaper(courier, PaperVariant::Batch));
        const QList<WaybillRun> runs =
            ComputeWaybillRuns(courier, fields, RecordValues(records, sender),
                               WaybillScale::printer(job->dotsPerInchX(), job->dotsPerInchY()),
                               WaybillMode::Printer, &job->metrics());
        job->print([runs](QPainter& painter) { PaintWaybillRuns(painter, runs, Qt::black); });
    }
    std::printf("drawing only: %.2f ms per waybill\n", timer.nsecsElapsed() / 1e6 / drawnOnly);
    timer.start();
    for (int i = 0; i < 200; ++i)
        pdf.beginJob(QStringLiteral("bench"), ApplyWaybillPaper(courier, PaperVariant::Batch))
            ->print([](QPainter&) {});
    std::printf("empty pages: %.2f ms per waybill\n", timer.nsecsElapsed() / 1e6 / 200);
    {
        QPdfWriter metrics(home.filePath(QStringLiteral("metrics.pdf")));
        metrics.setResolution(600);
        timer.start();
        for (int i = 0; i < 200; ++i)
            ComputeWaybillRuns(courier, fields, RecordValues(records, sender),
                               WaybillScale::printer(600, 600), WaybillMode::Printer, &metrics);
        std::printf("placing the text only: %.2f ms per waybill\n",
                    timer.nsecsElapsed() / 1e6 / 200);
    }

    // bench_waybills [--inline] [--export-layouts DIR] [FILE]: --inline
    // draws every page in turn (no workers); --export-layouts writes both
    // layouts and their values (bench/compare_glabels.py); FILE keeps one
    // sample page.
    bool inlineOnly = false;
    QString sample;
    QString layouts; // --export-layouts DIR
    for (int i = 1; i < argc; ++i) {
        if (qstrcmp(argv[i], "--inline") == 0)
            inlineOnly = true;
        else if (qstrcmp(argv[i], "--export-layouts") == 0 && i + 1 < argc)
            layouts = QString::fromLocal8Bit(argv[++i]);
        else
            sample = QString::fromLocal8Bit(argv[i]);
    }
    if (!layouts.isEmpty())
        exportLayout(records, courier, sender, kWaybills,
                     QDir(layouts).filePath(QStringLiteral("waybill")));
    timer.start();
    const int printed = kWaybills;
    printRun(records, courier, sender, printed, inlineOnly);
    const double seconds = timer.nsecsElapsed() / 1e9;
    std::printf("%d waybills in %.2f s; last file %s\n", printed, seconds,
                qPrintable(QDir(out).relativeFilePath(pdf.lastFile())));
    if (!sample.isEmpty())
        QFile::copy(pdf.lastFile(), sample);

    // E-waybills: the demo's 100 × 150 label (two Code 128, one QR, rules and
    // a border) with five more texts, 20 in all, on the same records.
    const WaybillCourier label = CourierByName(QStringLiteral("快运电子面单"));
    for (int i = 0; i < 5; ++i)
        RunSQL(kDatabaseName,
               QStringLiteral("INSERT INTO KW_FAST_NAME_PRINT_TABLE(FIELD_RECORD_ID,FAST_ID,"
                              "FIELD_NAME,FIELD_FONT_NAME,FIELD_FONT_SIZE,FIELD_NAME_LEFT,"
                              "FIELD_NAME_TOP,FIELD_FONT_NUMBER,ITEM_KIND,ITEM_TEXT) VALUES("
                              "'benchtext%1','%2','','黑体',8,%3,144,25,'TEXT','第%1联')")
                   .arg(i)
                   .arg(label.fastId)
                   .arg(30 + i * 12));
    int texts = 0;
    int symbols = 0;
    for (const WaybillField& field : ReadPrintFields(label.fastId)) {
        texts += field.kind == ItemKind::Field || field.kind == ItemKind::StaticText;
        symbols += field.kind == ItemKind::Barcode;
    }
    std::printf("e-waybill: %d texts, %d barcodes\n", texts, symbols);
    RunSQL(kDatabaseName, QStringLiteral("UPDATE KW_CLIENT_TABLE SET STATUS = '未打单' WHERE "
                                         "CLIENT_RECORD_ID LIKE 'B%'"));
    records.CloseData();
    records.OpenData();
    if (!layouts.isEmpty())
        exportLayout(records, label, sender, kWaybills,
                     QDir(layouts).filePath(QStringLiteral("ewaybill")));
    timer.start();
    const int labels = kWaybills;
    printRun(records, label, sender, labels, inlineOnly);
    const double labelSeconds = timer.nsecsElapsed() / 1e9;
    std::printf("%d e-waybills in %.2f s\n", labels, labelSeconds);
    std::printf("waybills_per_s=%.0f ewaybills_per_s=%.0f\n", printed / seconds,
                labels / labelSeconds);
    SetPrinterBackend(nullptr);
    CloseSession();
    return 0;
}
