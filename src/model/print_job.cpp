/*
 * Prints one waybill for the current record and records it in the print log. The record's status
 * is switched to printed, together with a print-log row, before the page goes out, and is put back
 * if the page then fails. PrintOneWaybill builds the log entry, asks the reprint questions, reads
 * the courier layout and checks every field value and barcode. It then sizes the paper and claims
 * the record through claim(), and only after that finishes the job and paints the runs. claim
 * retries the conditional status write when another desk changed the row, and unclaim reverses
 * that write after any later failure before throwing KWError.
 */
#include "model/print_job.h"

#include "data/errors.h"
#include "data/record_set.h"
#include "model/print_log.h"
#include "model/print_pipeline.h"
#include "platform/clock.h"
#include "platform/printers.h"
#include "platform/prompts.h"

#include <QFile>
#include <QPainter>

// A single 230 × 127 form with bottomMm 10 gives 250 × 157. The same form in a batch, or a blank
// label, gives 230 × 137.
QSizeF ApplyWaybillPaper(const WaybillCourier& courier, PaperVariant variant)
{
    // A single form gets room around it; a label roll has none to give.
    const double margin = variant == PaperVariant::Single && !IsBlankLabel(courier) ? 20 : 0;
    return QSizeF(courier.widthMm + margin, courier.heightMm + margin + courier.bottomMm);
}

namespace {

// The status text a claimed record receives. Finding it on a record also means the record was
// printed before.
const QString kPrinted = QStringLiteral("已打单");
const QString kNoJob = QStringLiteral("Could Not Initialize TdeviceMode Structure");

// Asks before printing a printed record again, naming its last print, and
// for the reason; empty when the operator declines.
QString askReprintReason(const TKWQuery& records)
{
    // LastPrintOf falls back to the record's own VERIFY_NAME and VERIFY_DATE when the log has no
    // row for the record.
    const LastPrint last =
        LastPrintOf(records.DatabaseName, records.FieldText(QStringLiteral("CLIENT_RECORD_ID")),
                    records.FieldText(QStringLiteral("VERIFY_NAME")),
                    records.FieldText(QStringLiteral("VERIFY_DATE")));
    if (!AskQuestion(ReprintQuestion(last)))
        return {};
    // The operator picks a listed reason or types one, limited to ReprintReasonBytes().
    return ChooseText(QStringLiteral("请选择或输入重打的原因"), ReprintReasons(),
                      ReprintReasonBytes());
}

// Fills the parts of the log row known before printing. The caller and claim set time, kind,
// reason and job later.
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
    entry.printer = CurrentPrinters().defaultPrinter();
    entry.desk = PrintDeskName();
    return entry;
}

// Marks the record printed, with its log row, if no other desk changed it
// since it was read; a changed record is read again and looked at once more.
PrintOutcome claim(TKWQuery& records, PaperVariant variant, PrintLogEntry& entry,
                   const TKWQuery::FieldTexts& alsoWrite)
{
    // Allows at most five attempts. Each Changed outcome that leaves the record unprinted, or a
    // reprint the operator agreed to, loops again; once the attempts run out, it throws.
    for (int attempt = 0; attempt < 5; ++attempt) {
        // The time is taken on each attempt, so the log row carries the moment of the write that
        // succeeded.
        entry.time = CurrentDateTime();
        // Writes the printed status, this desk's verifier and date, and any extra fields. The log
        // insert runs through the callback on the database handle that ClaimStatus passes in.
        switch (records.ClaimStatus(kPrinted, records.VerifyName, records.VerifyDate, alsoWrite,
                                    [&entry](QSqlDatabase& db) { InsertPrintLog(db, entry); })) {
        case TKWQuery::RowWrite::Written:
            return PrintOutcome::Printed;
        case TKWQuery::RowWrite::Deleted:
            if (variant == PaperVariant::Single)
                ShowMsg(QStringLiteral("该记录已被其它用户删除或在其它窗口被删除"));
            return PrintOutcome::Gone;
        // If the reread row is still not printed, the write is simply retried. If another desk
        // printed it, a batch skips the record, while a single print asks for a reason and retries
        // as a reprint.
        case TKWQuery::RowWrite::Changed:
            if (records.FieldText(QStringLiteral("STATUS")) != kPrinted)
                continue;
            if (variant == PaperVariant::Batch)
                return PrintOutcome::PrintedElsewhere;
            entry.reason = askReprintReason(records);
            if (entry.reason.isEmpty())
                return PrintOutcome::Declined;
            entry.kind = kReprintKind;
            continue;
        // Any other RowWrite outcome stops with a general print error.
        default:
            throw KWError(QStringLiteral("打印过程发生错误"));
        }
    }
    throw KWError(QStringLiteral("该记录已被其它用户修改,请重新读取数据后再修改"));
}

} // namespace

// Looks up the offsets for this printer and places the courier by them. The print fields are then
// read for its fastId.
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
    // The scale starts from the page's logical DPI and is then multiplied by the printer's scale
    // percent; 100 leaves it unchanged.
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

QString BarcodeQuestion(const TKWQuery& records, const QStringList& failures)
{
    return BarcodeFailureReport(records, failures) + QStringLiteral("\n条码处将空白，是否继续打印");
}

QString LastPrintedFile()
{
    // Only the PDF printer set keeps a last file. Any other printer set gives an empty string.
    const auto* pdf = dynamic_cast<const PdfFilePrinters*>(&CurrentPrinters());
    return pdf ? pdf->lastFile() : QString();
}

PrintOutcome PrintOneWaybill(TKWQuery& records, const WaybillCourier& courier,
                             const QHash<QString, QString>& sender, PaperVariant variant,
                             const PrintChoices& choices)
{
    const QString title =
        courier.name + QLatin1Char(' ') + records.FieldText(QStringLiteral("CLIENT_RECORD_ID"));
    PrintLogEntry entry = logEntry(records, courier);
    entry.job = title;
    // The status is read before the claim, and printedBefore sets the log kind. A batch takes the
    // caller's reprint reason without asking.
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
        if (printedBefore) {
            entry.reason = askReprintReason(records);
            if (entry.reason.isEmpty())
                return PrintOutcome::Declined;
        }
    }
    // A prepared pages-ahead source supplies the layout when there is one. Otherwise the layout is
    // read for the default printer recorded in the entry.
    const PrinterLayout layout = choices.pagesAhead ? choices.pagesAhead->layoutOf(courier)
                                                    : ReadPrinterLayout(courier, entry.printer);
    const QList<WaybillField>& fields = layout.fields;
    const WaybillValue value = RecordValues(records, sender);
    // A field the record lacks stops the print before any paper moves.
    for (const WaybillField& field : fields)
        if (field.showsValue())
            value(field);
    // Barcodes that cannot be encoded are reported before anything is written. Declining returns
    // Stopped with the record untouched.
    const QStringList unreadable = BarcodeFailures(fields, value);
    if (!unreadable.isEmpty() && !AskYesNo(BarcodeQuestion(records, unreadable)))
        return PrintOutcome::Stopped;

    const QSizeF paper = ApplyWaybillPaper(layout.placed, variant);
    // A file's name is known before its page: the claim writes it into the
    // log row, and a job dropped unclaimed leaves nothing behind.
    std::unique_ptr<PrintJob> job;
    if (CurrentPrinters().writesFiles()) {
        job = CurrentPrinters().beginJob(title, paper);
        if (!job)
            throw KWError(kNoJob);
        entry.job = job->fileName();
    }
    // These four values are the row as read, kept so unclaim can write them back. number is the
    // FAST_ID before a new waybill number replaces it.
    const QString status = records.FieldText(QStringLiteral("STATUS"));
    const QString verifier = records.FieldText(QStringLiteral("VERIFY_NAME"));
    const QString verified = records.FieldText(QStringLiteral("VERIFY_DATE"));
    const QString number = records.FieldText(QStringLiteral("FAST_ID"));
    TKWQuery::FieldTexts numbered;
    if (!choices.waybillNumber.isEmpty())
        numbered = {{QStringLiteral("FAST_ID"), choices.waybillNumber}};
    // claim may change entry.kind and entry.reason, and the log row it inserts carries them.
    if (const PrintOutcome claimed = claim(records, variant, entry, numbered);
        claimed != PrintOutcome::Printed)
        return claimed;
    // Without its page the record is not printed: the status goes back with
    // its log row, and the number it was given stays on the stack for the
    // next record.
    auto unclaim = [&](const QString& failure) {
        TKWQuery::FieldTexts before;
        if (!choices.waybillNumber.isEmpty())
            before = {{QStringLiteral("FAST_ID"), number}};
        const auto removeRow = [&entry](QSqlDatabase& db) { RemovePrintLog(db, entry.id); };
        // Restores the status, verifier, date and old FAST_ID, removing the log row in the same
        // write. If that write fails, the log row is removed on its own through the record's
        // connection.
        if (records.ClaimStatus(status, verifier, verified, before, removeRow) !=
            TKWQuery::RowWrite::Written) {
            QSqlDatabase db = QSqlDatabase::database(records.DatabaseName);
            removeRow(db);
        }
        throw KWError(failure);
    };
    // Printers that do not write files start their job only after the claim.
    if (!job)
        job = CurrentPrinters().beginJob(title, paper);
    if (!job)
        unclaim(kNoJob);
    // The values as claimed: another desk may have changed them before.
    QStringList failures;
    const QList<WaybillRun> runs =
        PrinterPageRuns(layout.placed, layout.offsets, fields, RecordValues(records, sender),
                        job->metrics(), &failures);
    // A value changed by another desk since the question: nobody agreed to
    // print it without its barcode.
    for (const QString& failure : failures)
        if (!unreadable.contains(failure))
            unclaim(BarcodeFailureReport(records, failures));
    // pagesAhead may have drawn this page already, and its file is handed to the job. A drawn page
    // the job does not take is deleted, and the runs are painted instead.
    const QString drawn = choices.pagesAhead
                              ? choices.pagesAhead->take(entry.recordKey, title, paper, runs)
                              : QString();
    const bool taken = !drawn.isEmpty() && job->takeDrawnPage(drawn);
    if (!drawn.isEmpty() && !taken)
        QFile::remove(drawn);
    if (!taken &&
        !job->print([runs](QPainter& painter) { PaintWaybillRuns(painter, runs, Qt::black); }))
        unclaim(QStringLiteral("打印过程发生错误"));
    return PrintOutcome::Printed;
}
