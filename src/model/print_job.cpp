#include "model/print_job.h"

#include "data/errors.h"
#include "data/record_set.h"
#include "model/renderer.h"
#include "platform/printers.h"
#include "platform/prompts.h"

#include <QPainter>

QSizeF ApplyWaybillPaper(const WaybillCourier& courier, PaperVariant variant)
{
    const double margin = variant == PaperVariant::Single ? 20 : 0;
    return QSizeF(courier.widthMm + margin, courier.heightMm + margin + courier.bottomMm);
}

namespace {

const QString kPrinted = QStringLiteral("已打单");

bool askToPrintAgain()
{
    return AskYesNo(QStringLiteral("该快递单的打单状态是 已打单，是否打印"));
}

// Marks the record printed if no other desk changed it since it was read;
// a changed record is read again and looked at once more.
PrintOutcome claim(TKWQuery& records, PaperVariant variant, const TKWQuery::FieldTexts& alsoWrite)
{
    for (int attempt = 0; attempt < 5; ++attempt) {
        switch (records.ClaimStatus(kPrinted, records.VerifyName, records.VerifyDate, alsoWrite)) {
        case TKWQuery::RowWrite::Written:
            return PrintOutcome::Printed;
        case TKWQuery::RowWrite::Deleted:
            if (variant == PaperVariant::Single)
                ShowMsg(QStringLiteral("该记录已被其它用户删除或在其它窗口被删除"));
            return PrintOutcome::Gone;
        case TKWQuery::RowWrite::Changed:
            if (records.FieldText(QStringLiteral("STATUS")) != kPrinted)
                continue;
            if (variant == PaperVariant::Batch)
                return PrintOutcome::PrintedElsewhere;
            if (!askToPrintAgain())
                return PrintOutcome::Declined;
            continue;
        default:
            throw KWError(QStringLiteral("打印过程发生错误"));
        }
    }
    throw KWError(QStringLiteral("该记录已被其它用户修改,请重新读取数据后再修改"));
}

} // namespace

QString BarcodeFailureReport(const TKWQuery& records, const QStringList& failures)
{
    return QStringLiteral("快件记录（%1）：\n%2")
        .arg(RecordDescription(records), failures.join(u'\n'));
}

QString BarcodeQuestion(const TKWQuery& records, const QStringList& failures)
{
    return BarcodeFailureReport(records, failures) + QStringLiteral("\n条码处将空白，是否继续打印");
}

PrintOutcome PrintOneWaybill(TKWQuery& records, const WaybillCourier& courier,
                             const QHash<QString, QString>& sender, PaperVariant variant,
                             const QString& waybillNumber)
{
    if (variant == PaperVariant::Single) {
        if (!PrintersExist()) {
            ShowMsg(QStringLiteral("没有安装打印机"));
            return PrintOutcome::Declined;
        }
        if (records.FieldText(QStringLiteral("STATUS")) == kPrinted && !askToPrintAgain())
            return PrintOutcome::Declined;
    }
    const QList<WaybillField> fields = ReadPrintFields(courier.fastId);
    const WaybillValue value = RecordValues(records, sender);
    // A field the record lacks stops the print before any paper moves.
    for (const WaybillField& field : fields)
        if (field.showsValue())
            value(field);
    const QStringList unreadable = BarcodeFailures(fields, value);
    if (!unreadable.isEmpty() && !AskYesNo(BarcodeQuestion(records, unreadable)))
        return PrintOutcome::Stopped;

    const QString status = records.FieldText(QStringLiteral("STATUS"));
    const QString verifier = records.FieldText(QStringLiteral("VERIFY_NAME"));
    const QString verified = records.FieldText(QStringLiteral("VERIFY_DATE"));
    const QString number = records.FieldText(QStringLiteral("FAST_ID"));
    TKWQuery::FieldTexts numbered;
    if (!waybillNumber.isEmpty())
        numbered = {{QStringLiteral("FAST_ID"), waybillNumber}};
    if (const PrintOutcome claimed = claim(records, variant, numbered);
        claimed != PrintOutcome::Printed)
        return claimed;
    // Without its page the record is not printed: the status goes back, and
    // the number it was given stays on the stack for the next record.
    auto unclaim = [&](const QString& failure) {
        TKWQuery::FieldTexts before;
        if (!waybillNumber.isEmpty())
            before = {{QStringLiteral("FAST_ID"), number}};
        records.ClaimStatus(status, verifier, verified, before);
        throw KWError(failure);
    };
    const QString title =
        courier.name + QLatin1Char(' ') + records.FieldText(QStringLiteral("CLIENT_RECORD_ID"));
    std::unique_ptr<PrintJob> job =
        CurrentPrinters().beginJob(title, ApplyWaybillPaper(courier, variant));
    if (!job)
        unclaim(QStringLiteral("Could Not Initialize TdeviceMode Structure"));
    // The values as claimed: another desk may have changed them before.
    QStringList failures;
    const QList<WaybillRun> runs =
        ComputeWaybillRuns(courier, fields, RecordValues(records, sender),
                           WaybillScale::printer(job->dotsPerInchX(), job->dotsPerInchY()),
                           WaybillMode::Printer, &job->metrics(), &failures);
    // A value changed by another desk since the question: nobody agreed to
    // print it without its barcode.
    for (const QString& failure : failures)
        if (!unreadable.contains(failure))
            unclaim(BarcodeFailureReport(records, failures));
    if (!job->print([runs](QPainter& painter) { PaintWaybillRuns(painter, runs, Qt::black); }))
        unclaim(QStringLiteral("打印过程发生错误"));
    return PrintOutcome::Printed;
}
