#include "model/waybill_printing.h"

#include "data/errors.h"
#include "data/helpers.h"
#include "data/record_set.h"
#include "model/print_log.h"
#include "model/print_pipeline.h"
#include "model/waybill_number_use.h"
#include "platform/clock.h"
#include "platform/printers.h"
#include "platform/prompts.h"

#include <QCryptographicHash>
#include <QFile>
#include <QPainter>

QSizeF ApplyWaybillPaper(const WaybillCourier& courier, PaperVariant variant)
{
    // A single form gets room around it; a label roll has none to give.
    const double margin = variant == PaperVariant::Single && !IsBlankLabel(courier) ? 20 : 0;
    return QSizeF(courier.widthMm + margin, courier.heightMm + margin + courier.bottomMm);
}

namespace {

const QString kPrinted = QStringLiteral("已打单");
const QString kNoJob = QStringLiteral("Could Not Initialize TdeviceMode Structure");

// Asks before printing a printed record again, naming its last print, and
// for the reason; empty when declined. Nobody to ask: the reason given.
QString reprintReason(const TKWQuery& records, const PrintChoices& choices)
{
    if (!choices.questions)
        return choices.reprintReason;
    const LastPrint last =
        LastPrintOf(records.DatabaseName, records.FieldText(QStringLiteral("CLIENT_RECORD_ID")),
                    records.FieldText(QStringLiteral("VERIFY_NAME")),
                    records.FieldText(QStringLiteral("VERIFY_DATE")));
    return choices.questions->reprintReason(ReprintQuestion(last));
}

PrintLogEntry logEntry(const TKWQuery& records, const WaybillCourier& courier)
{
    PrintLogEntry entry;
    entry.id = NewPrintLogId();
    entry.recordKey = records.FieldText(QStringLiteral("CLIENT_RECORD_ID"));
    entry.orderId = records.FieldText(QStringLiteral("CLIENT_ORDER_ID"));
    entry.clientName = records.FieldText(QStringLiteral("CLIENT_NAME"));
    entry.fastId = courier.fastId;
    entry.fastName = courier.name;
    entry.user = records.VerifyName;
    // A label printer named by a long URI: the log keeps what its column holds.
    entry.printer = CurrentPrinters().defaultPrinter().left(120);
    entry.desk = PrintDeskName();
    return entry;
}

// Thrown inside the claim's transaction: the number is another record's.
struct NumberHeld
{
    QString message;
};

// The claim's own checks and writes beside the status: the log row, and for
// a number written new (or a record moving to this courier) that no other
// record of the courier holds it, the courier's last number moved on.
TKWQuery::Alongside claimWrites(const TKWQuery& records, const WaybillCourier& courier,
                                const PrintLogEntry& entry, const QString& number,
                                bool numberChanges, bool stackNumber)
{
    const QString key = records.FieldText(QStringLiteral("CLIENT_RECORD_ID"));
    return [&entry, &courier, number, numberChanges, stackNumber, key](QSqlDatabase& db) {
        if (numberChanges)
            if (const QString held = WaybillNumberHeldElsewhere(db, courier.name, number, key);
                !held.isEmpty())
                throw NumberHeld{held};
        if (stackNumber)
            StoreLastNumber(db, courier, number);
        InsertPrintLog(db, entry);
    };
}

// The value of a field as the claim will leave the record: `writes` over
// the record's own.
WaybillValue ClaimedValues(const TKWQuery& records, const QHash<QString, QString>& sender,
                           const TKWQuery::FieldTexts& writes)
{
    return [value = RecordValues(records, sender), writes](const WaybillField& field) {
        if (!field.isSenderField())
            for (const auto& [name, text] : writes)
                if (name.compare(field.fieldName, Qt::CaseInsensitive) == 0)
                    return text;
        return value(field);
    };
}

} // namespace

PrinterLayout ReadPrinterLayout(const WaybillCourier& courier, const QString& printer)
{
    PrinterLayout layout;
    layout.offsets = OffsetsFor(courier, printer);
    layout.placed = CourierForPrinter(courier, layout.offsets);
    layout.fields = ReadPrintFields(courier.fastId);
    return layout;
}

QList<WaybillRun> PrinterPageRuns(const WaybillCourier& placed, const PrinterOffsets& offsets,
                                  const QList<WaybillField>& fields, const WaybillValue& value,
                                  const QPaintDevice& page, QStringList* barcodeFailures)
{
    WaybillScale scale = WaybillScale::printer(page.logicalDpiX(), page.logicalDpiY());
    scale.x *= offsets.scalePercent / 100;
    scale.y *= offsets.scalePercent / 100;
    return ComputeWaybillRuns(placed, fields, value, scale, WaybillMode::Printer, &page,
                              barcodeFailures);
}

QString BarcodeFailureReport(const TKWQuery& records, const QStringList& failures)
{
    return QStringLiteral("快件记录（%1）：\n%2")
        .arg(RecordDescription(records), failures.join(u'\n'));
}

void StartPrintRun(const QString& databaseName)
{
    const QSqlDatabase db = QSqlDatabase::database(databaseName, false);
    // Short and without spaces, for the reservations the printers write.
    const QByteArray where = (db.driverName() + u'|' + db.hostName() + u'|' +
                              QString::number(db.port()) + u'|' + db.databaseName())
                                 .toUtf8();
    const QString database = QString::fromLatin1(
        QCryptographicHash::hash(where, QCryptographicHash::Sha1).toHex().left(16));
    CurrentPrinters().startRun(database, [databaseName](const QString& file) {
        return GetSQLNumber(databaseName,
                            QStringLiteral("SELECT COUNT(*) FROM KW_PRINT_LOG_TABLE WHERE "
                                           "PRINT_JOB = ") +
                                QuotedStr(file)) > 0;
    });
}

QString LastPrintedFile()
{
    const auto* pdf = dynamic_cast<const PdfFilePrinters*>(&CurrentPrinters().activeBackend());
    return pdf ? pdf->lastFile() : QString();
}

QString OtherCourierNote(const TKWQuery& records, const WaybillCourier& courier)
{
    return QStringLiteral("快件记录（%1）的快递名称是 %2，将按 %3 打印，快递名称改为 %3")
        .arg(RecordDescription(records), records.FieldText(QStringLiteral("FAST_NAME")).trimmed(),
             courier.name);
}

bool NamesOtherCourier(const TKWQuery& records, const WaybillCourier& courier)
{
    const QString own = records.FieldText(QStringLiteral("FAST_NAME")).trimmed();
    return !own.isEmpty() && own != courier.name;
}

PrintOutcome PrintOneWaybill(TKWQuery& records, const WaybillCourier& courier,
                             const QHash<QString, QString>& sender, PaperVariant variant,
                             const PrintChoices& choices)
{
    const QString title =
        courier.name + QLatin1Char(' ') + records.FieldText(QStringLiteral("CLIENT_RECORD_ID"));
    PrintLogEntry entry = logEntry(records, courier);
    entry.job = title;
    const bool printedBefore = records.FieldText(QStringLiteral("STATUS")) == kPrinted;
    if (printedBefore) {
        entry.kind = kReprintKind;
        entry.reason = choices.reprintReason;
    }
    if (variant == PaperVariant::Single) {
        if (!PrintersExist()) {
            ShowMsg(QStringLiteral("没有安装打印机"));
            return PrintOutcome::Declined;
        }
        if (printedBefore && choices.questions) {
            entry.reason = reprintReason(records, choices);
            if (entry.reason.isEmpty())
                return PrintOutcome::Declined;
        }
    }
    if (NamesOtherCourier(records, courier) && !choices.otherCourierAgreed) {
        if (variant == PaperVariant::Batch || !choices.questions)
            return PrintOutcome::OtherCourier;
        if (!choices.questions->printAnyway(OtherCourierNote(records, courier) +
                                            QStringLiteral("，是否继续打印")))
            return PrintOutcome::Declined;
    }
    const PrinterLayout layout = choices.pagesAhead ? choices.pagesAhead->layoutOf(courier)
                                                    : ReadPrinterLayout(courier, entry.printer);
    if (const QString problem = CourierPrintProblem(layout.placed); !problem.isEmpty()) {
        ShowMsg(problem);
        return PrintOutcome::Stopped;
    }
    const QList<WaybillField>& fields = layout.fields;
    const WaybillValue value = RecordValues(records, sender);
    // A field the record lacks stops the print before any paper moves.
    for (const WaybillField& field : fields)
        if (field.showsValue())
            value(field);
    const QStringList unreadable = BarcodeFailures(fields, value);
    // The operator decides; with nobody to ask, it is said and not printed.
    auto printAnyway = [&](const QStringList& failures, const QString& question,
                           const QString& refusal) {
        if (failures.isEmpty())
            return true;
        const QString report = BarcodeFailureReport(records, failures) + u'\n';
        if (choices.questions)
            return choices.questions->printAnyway(report + question);
        ShowMsg(report + refusal);
        return false;
    };
    if (!printAnyway(unreadable, QStringLiteral("条码处将空白，是否继续打印"),
                     QStringLiteral("条码无法生成，未打印")) ||
        !printAnyway(LayoutFitFailures(layout.placed, fields, value),
                     QStringLiteral("这些项目不能完整打印，是否继续打印"),
                     QStringLiteral("这些项目不能完整打印，未打印")))
        return PrintOutcome::Stopped;

    const QSizeF paper = ApplyWaybillPaper(layout.placed, variant);
    // A page made before the claim: a file's name is known before its page
    // (the claim writes it into the log row), and a job dropped unclaimed
    // leaves nothing behind.
    std::unique_ptr<PrintJob> job;
    if (CurrentPrinters().stagesPages()) {
        job = CurrentPrinters().beginJob(title, paper);
        if (!job)
            throw KWError(kNoJob);
        entry.job = job->fileName();
    }
    const QString status = records.FieldText(QStringLiteral("STATUS"));
    const QString verifier = records.FieldText(QStringLiteral("VERIFY_NAME"));
    const QString verified = records.FieldText(QStringLiteral("VERIFY_DATE"));
    const QString number = records.FieldText(QStringLiteral("FAST_ID"));
    const QString courierBefore = records.FieldText(QStringLiteral("FAST_NAME"));
    TKWQuery::FieldTexts writes;
    if (courierBefore.trimmed() != courier.name)
        writes << std::pair(QStringLiteral("FAST_NAME"), courier.name);
    if (!choices.waybillNumber.isEmpty())
        writes << std::pair(QStringLiteral("FAST_ID"), choices.waybillNumber);
    const QString claimedNumber = choices.waybillNumber.isEmpty() ? number : choices.waybillNumber;
    const bool numberChanges = !writes.isEmpty();
    // The runs of the record as the claim leaves it: checked, and for a
    // page written aside drawn, before the claim.
    auto claimedRuns = [&](const QPaintDevice& page) {
        QStringList failures;
        QList<WaybillRun> runs =
            PrinterPageRuns(layout.placed, layout.offsets, fields,
                            ClaimedValues(records, sender, writes), page, &failures);
        // A value changed by another desk since the question: nobody agreed
        // to print it without its barcode.
        for (const QString& failure : failures)
            if (!unreadable.contains(failure))
                throw KWError(BarcodeFailureReport(records, failures));
        return runs;
    };
    bool claimed = false;
    for (int attempt = 0; attempt < 5 && !claimed; ++attempt) {
        if (job && job->staged()) {
            const QList<WaybillRun> runs = claimedRuns(job->metrics());
            const QString drawn =
                choices.pagesAhead ? choices.pagesAhead->take(entry.recordKey, title, paper, runs)
                                   : QString();
            const bool taken = !drawn.isEmpty() && job->stageDrawnPage(drawn);
            if (!drawn.isEmpty() && !taken)
                CurrentPrinters().activeBackend().dropAhead(drawn);
            if (!taken && !job->stage([&runs](QPainter& painter) {
                    PaintWaybillRuns(painter, runs, Qt::black);
                }))
                throw KWError(QStringLiteral("打印过程发生错误"));
        }
        entry.time = CurrentDateTime();
        TKWQuery::RowWrite outcome = TKWQuery::RowWrite::Failed;
        try {
            outcome =
                records.ClaimStatus(kPrinted, records.VerifyName, records.VerifyDate, writes,
                                    claimWrites(records, courier, entry, claimedNumber,
                                                numberChanges, !choices.waybillNumber.isEmpty()));
        } catch (const NumberHeld& held) {
            ShowMsg(held.message);
            return PrintOutcome::Stopped;
        }
        switch (outcome) {
        case TKWQuery::RowWrite::Written:
            claimed = true;
            break;
        case TKWQuery::RowWrite::Deleted:
            if (variant == PaperVariant::Single)
                ShowMsg(QStringLiteral("该记录已被其它用户删除或在其它窗口被删除"));
            return PrintOutcome::Gone;
        case TKWQuery::RowWrite::Changed:
            // Read again: looked at once more, and its page drawn again.
            if (records.FieldText(QStringLiteral("STATUS")) != kPrinted)
                continue;
            if (variant == PaperVariant::Batch || !choices.questions)
                return PrintOutcome::PrintedElsewhere;
            entry.reason = reprintReason(records, choices);
            if (entry.reason.isEmpty())
                return PrintOutcome::Declined;
            entry.kind = kReprintKind;
            continue;
        default:
            throw KWError(QStringLiteral("打印过程发生错误"));
        }
    }
    if (!claimed)
        throw KWError(QStringLiteral("该记录已被其它用户修改,请重新读取数据后再修改"));
    // Without its page the record is not printed: the status goes back with
    // its log row, its courier and the number it was given, which stays on
    // the stack for the next record.
    // `printerSays`: the job's own words, when it failed with some.
    auto unclaim = [&](const QString& failure, bool printerFailed = true,
                       const QString& printerSays = {}) {
        TKWQuery::FieldTexts before;
        for (const auto& [field, text] : writes)
            before << std::pair(field, field == QLatin1String("FAST_ID") ? number : courierBefore);
        const auto removeRow = [&entry](QSqlDatabase& db) { RemovePrintLog(db, entry.id); };
        if (records.ClaimStatus(status, verifier, verified, before, removeRow) !=
            TKWQuery::RowWrite::Written) {
            QSqlDatabase db = QSqlDatabase::database(records.DatabaseName);
            removeRow(db);
        }
        if (printerFailed)
            throw PrinterFailed(failure, printerSays);
        throw KWError(failure);
    };
    const auto jobFailed = [&] {
        const QString said = job->failure();
        unclaim(said.isEmpty() ? QStringLiteral("打印过程发生错误") : said, true, said);
    };
    if (job && job->staged()) {
        if (!job->publish())
            jobFailed();
        return PrintOutcome::Printed;
    }
    if (!job)
        job = CurrentPrinters().beginJob(title, paper);
    if (!job)
        unclaim(kNoJob);
    QList<WaybillRun> runs;
    try {
        runs = claimedRuns(job->metrics());
    } catch (const KWError& e) {
        unclaim(e.message(), false);
    }
    if (!job->print([runs](QPainter& painter) { PaintWaybillRuns(painter, runs, Qt::black); }))
        jobFailed();
    return PrintOutcome::Printed;
}
