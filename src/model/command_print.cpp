#include "model/command_print.h"

#include "data/connection.h"
#include "data/dates.h"
#include "data/errors.h"
#include "data/helpers.h"
#include "data/record_set.h"
#include "model/courier.h"
#include "model/print_pipeline.h"
#include "model/settings.h"
#include "model/waybill_printing.h"
#include "platform/printers.h"
#include "platform/prompts.h"
#include "session/app_globals.h"

#include <QRegularExpression>
#include <QSet>
#include <QThread>
#include <optional>

namespace {

const QString kPrinted = QStringLiteral("已打单");

// The date the main list's tree filters on; a setting that is no column
// name falls back to the record's creation date.
QString DateField()
{
    static const QRegularExpression column(QStringLiteral("^[A-Za-z_][A-Za-z0-9_]*$"));
    const QString field = GetSysValue(QStringLiteral("日期范围节点字段"));
    return column.match(field).hasMatch() ? field : QStringLiteral("CREATE_DATE");
}

QString Statement(const CommandPrintRequest& request)
{
    QStringList where;
    if (request.from.isValid())
        where << DateField() + QStringLiteral(" >= ") + SqlDate(DateText(request.from));
    if (request.to.isValid())
        where << DateField() + QStringLiteral(" <= ") + SqlDate(DateText(request.to));
    // Named records are all read: a printed one is named as skipped.
    if (!request.printedToo && request.keys.isEmpty())
        where << QStringLiteral("(STATUS IS NULL OR STATUS <> ") + QuotedStr(kPrinted) +
                     QLatin1Char(')');
    if (!request.keys.isEmpty()) {
        QStringList quoted;
        for (const QString& key : request.keys)
            quoted << QuotedStr(key);
        where << QStringLiteral("CLIENT_RECORD_ID IN (") + quoted.join(QLatin1Char(',')) +
                     QLatin1Char(')');
    }
    QString sql = QStringLiteral("SELECT * FROM KW_CLIENT_TABLE");
    if (!where.isEmpty())
        sql += QStringLiteral(" WHERE ") + where.join(QStringLiteral(" AND "));
    return sql + QStringLiteral(" ORDER BY CLIENT_RECORD_ID");
}

// The layout a record whose 快递名称 is `fastName` prints on, as the print
// window chooses it; an empty fastId when there is none. Looked up once a
// name for the run.
class CourierChoice
{
public:
    explicit CourierChoice(const CommandPrintRequest& request) : m_request(request) {}
    WaybillCourier operator()(const QString& fastName)
    {
        const QString name =
            m_request.courierName.isEmpty() ? fastName.trimmed() : m_request.courierName;
        auto found = m_couriers.find(name);
        if (found == m_couriers.end()) {
            WaybillCourier courier = CourierByName(name);
            if (courier.fastId.isEmpty() && m_request.courierName.isEmpty())
                courier = CourierByName(DefaultCourierName());
            found = m_couriers.insert(name, courier);
        }
        return *found;
    }

private:
    const CommandPrintRequest& m_request;
    QHash<QString, WaybillCourier> m_couriers;
};

// Why the current record has no layout to print on.
QString NoCourierMessage(const TKWQuery& records)
{
    const QString missing = MissingCourierMessage(records);
    return missing.isEmpty()
               ? QStringLiteral("该快递记录没有快递名称,也没有默认快递,不能打印快递单")
               : missing;
}

// Waits, as the batch window does, while the printer has more than one job
// queued; false when stopped meanwhile.
bool WaitForQueue(const std::atomic<bool>* stop)
{
    PrinterBackend& printers = CurrentPrinters();
    const QString printer = printers.defaultPrinter();
    while (printers.queueLength(printer) > 1) {
        if (stop && stop->load())
            return false;
        QThread::msleep(100);
    }
    return true;
}

// The keys asked for that the chosen records lack: each gets its line, a
// key no record has as failed.
void ReportMissingKeys(const CommandPrintRequest& request, const TKWQuery& records,
                       const std::function<void(const QString&)>& line, CommandPrintTally& tally)
{
    QSet<QString> found;
    const int key = records.FieldIndex(QStringLiteral("CLIENT_RECORD_ID"));
    for (int row = 0; row < records.RecordCount(); ++row)
        found.insert(records.CellText(row, key));
    QStringList missing;
    for (const QString& wanted : request.keys)
        if (!found.contains(wanted) && !missing.contains(wanted))
            missing << wanted;
    for (const QString& wanted : std::as_const(missing)) {
        if (GetSQLNumber(kDatabaseName, QStringLiteral("SELECT COUNT(*) FROM KW_CLIENT_TABLE WHERE "
                                                       "CLIENT_RECORD_ID = ") +
                                            QuotedStr(wanted)) > 0) {
            ++tally.skipped;
            line(QStringLiteral("skipped %1 %2").arg(wanted, QStringLiteral("不在所选日期范围内")));
        } else {
            ++tally.failed;
            line(QStringLiteral("failed %1 %2").arg(wanted, QStringLiteral("记录不存在")));
        }
    }
}

} // namespace

QString CheckCommandPrint(const CommandPrintRequest& request)
{
    if (!request.courierName.isEmpty() && CourierByName(request.courierName).fastId.isEmpty())
        return QStringLiteral("没有这个快递: ") + request.courierName;
    if (request.from.isValid() && request.to.isValid() && request.from > request.to)
        return QStringLiteral("开始日期在结束日期之后");
    if (request.dryRun)
        return {};
    if (CurrentPrinters().defaultPrinter().isEmpty())
        return QStringLiteral("没有默认的打印机，不能打印");
    // A printer out of paper or switched off is said before anything is claimed.
    return CurrentPrinters().problem();
}

CommandPrintTally RunCommandPrint(const CommandPrintRequest& request,
                                  const std::function<void(const QString&)>& line,
                                  const std::atomic<bool>* stop)
{
    TKWQuery records;
    records.DatabaseName = kDatabaseName;
    records.SetTableName(QStringLiteral("KW_CLIENT_TABLE"));
    records.SQL = Statement(request);
    records.VerifyName = request.user;
    records.VerifyDate = AppGlobals.WorkDate;
    records.OpenData();
    const QHash<QString, QString> sender = ReadSenderRow();
    CourierChoice courierOf(request);
    const int fastName = records.FieldIndex(QStringLiteral("FAST_NAME"));
    std::optional<WaybillPagesAhead> ahead;
    if (PrinterBackend* printers = WaybillPagesAhead::Printers(); printers && !request.dryRun)
        ahead.emplace(*printers, records, sender,
                      [&](int row) { return courierOf(records.CellText(row, fastName)); });

    CommandPrintTally tally;
    ReportMissingKeys(request, records, line, tally);
    StartPrintRun(records.DatabaseName);
    for (int row = 0; row < records.RecordCount(); ++row) {
        if (stop && stop->load()) {
            tally.stopped = true;
            break;
        }
        records.SetRecNo(row);
        const QString key = records.FieldText(QStringLiteral("CLIENT_RECORD_ID"));
        const WaybillCourier courier = courierOf(records.FieldText(QStringLiteral("FAST_NAME")));
        if (courier.fastId.isEmpty()) {
            ++tally.failed;
            line(QStringLiteral("failed %1 %2").arg(key, NoCourierMessage(records)));
            continue;
        }
        if (!request.printedToo && records.FieldText(QStringLiteral("STATUS")) == kPrinted) {
            ++tally.skipped;
            line(QStringLiteral("skipped %1 %2").arg(key, kPrinted));
            continue;
        }
        // Printed on the courier asked for, the record takes it as its own.
        const QString courierNote =
            NamesOtherCourier(records, courier) ? OtherCourierNote(records, courier) : QString();
        if (request.dryRun) {
            ++tally.printed;
            line(QStringLiteral("would-print %1 %2").arg(key, courier.name));
            if (!courierNote.isEmpty())
                line(QStringLiteral("note %1 %2").arg(key, courierNote));
            continue;
        }
        if (!WaitForQueue(stop)) {
            tally.stopped = true;
            break;
        }
        KeptMessages messages;
        try {
            if (ahead)
                ahead->drawFrom(row);
            switch (PrintOneWaybill(records, courier, sender, PaperVariant::Batch,
                                    {.reprintReason = QStringLiteral("命令行重打"),
                                     .pagesAhead = ahead ? &*ahead : nullptr,
                                     .otherCourierAgreed = true})) {
            case PrintOutcome::Printed:
                ++tally.printed;
                if (!courierNote.isEmpty())
                    line(QStringLiteral("note %1 %2").arg(key, courierNote));
                line(QStringLiteral("printed %1 %2 %3")
                         .arg(key, courier.name, LastPrintedFile())
                         .trimmed());
                break;
            case PrintOutcome::PrintedElsewhere:
                ++tally.skipped;
                line(QStringLiteral("skipped %1 %2").arg(key, QStringLiteral("已由其它桌面打印")));
                break;
            case PrintOutcome::Gone:
                ++tally.skipped;
                line(QStringLiteral("skipped %1 %2").arg(key, QStringLiteral("已被删除")));
                break;
            case PrintOutcome::Declined:
            case PrintOutcome::OtherCourier:
            case PrintOutcome::Stopped: // a barcode its value cannot make: not printed without it
                ++tally.failed;
                line(QStringLiteral("failed %1 %2").arg(key, messages.take().simplified()));
                break;
            }
        } catch (const PrinterFailed& e) {
            // The printer took nothing more: the records after it stay as they are.
            ++tally.failed;
            line(QStringLiteral("failed %1 %2").arg(key, e.message().simplified()));
            tally.stopped = true;
            break;
        } catch (const KWError& e) {
            ++tally.failed;
            const QString kept = messages.take();
            line(QStringLiteral("failed %1 %2")
                     .arg(key, (kept.isEmpty() ? e.message() : kept).simplified()));
        }
    }
    return tally;
}
