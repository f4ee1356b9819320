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

bool PrintOneWaybill(TKWQuery& records, const WaybillCourier& courier,
                     const QHash<QString, QString>& sender, PaperVariant variant)
{
    if (variant == PaperVariant::Single) {
        if (!PrintersExist()) {
            ShowMsg(QStringLiteral("没有安装打印机"));
            return false;
        }
        if (records.FieldText(QStringLiteral("STATUS")) == QStringLiteral("已打单") &&
            !AskYesNo(QStringLiteral("该快递单的打单状态是 已打单，是否打印")))
            return false;
    }
    const QList<WaybillField> fields = ReadPrintFields(courier.fastId);
    const WaybillValue value = RecordValues(records, sender);
    // A field the record lacks stops the print before any paper moves.
    for (const WaybillField& field : fields)
        value(field);
    const QString title =
        courier.name + QLatin1Char(' ') + records.FieldText(QStringLiteral("CLIENT_RECORD_ID"));
    std::unique_ptr<PrintJob> job =
        CurrentPrinters().beginJob(title, ApplyWaybillPaper(courier, variant));
    if (!job)
        throw KWError(QStringLiteral("Could Not Initialize TdeviceMode Structure"));
    const QList<WaybillRun> runs = ComputeWaybillRuns(
        courier, fields, value, WaybillScale::printer(job->dotsPerInchX(), job->dotsPerInchY()),
        WaybillMode::Printer, &job->metrics());
    if (!job->print([runs](QPainter& painter) { PaintWaybillRuns(painter, runs, Qt::black); }))
        throw KWError(QStringLiteral("打印过程发生错误"));
    records.SetStatus(QStringLiteral("已打单"));
    return true;
}
