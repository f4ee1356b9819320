/*
 * Gives every record set on KW_CLIENT_TABLE the same save rules, from the session's options or
 * from supplied ones. ConfigureShipmentRules installs insert defaults, edit stamps, uniqueness
 * checks and a BeforePost hook. It must run after the field definitions are set, because the 订单编号
 * check takes its caption from them.
 */
#include "model/shipment_rules.h"

#include "data/record_set.h"
#include "session/app_globals.h"

ShipmentRuleOptions SessionShipmentRuleOptions()
{
    return {AppGlobals.UserName, AppGlobals.WorkDate, AppGlobals.AutoOrderID,
            AppGlobals.CheckOrderID};
}

void ConfigureShipmentRules(TKWQuery& records, const ShipmentRuleOptions& options,
                            std::shared_ptr<ShipmentSaveRun> run)
{
    const QString a = QStringLiteral("A");
    TInsertDataArray inserts{
        InsertRule(QStringLiteral("CREATE_NAME"), a, options.userName),
        InsertRule(QStringLiteral("CREATE_DATE"), a, options.workDate),
        InsertRule(QStringLiteral("CLIENT_ORDER_DATE"), a, options.workDate),
        InsertRule(QStringLiteral("CLIENT_RECORD_ID"), QStringLiteral("T"), QString(), 12),
        InsertRule(QStringLiteral("STATUS"), a, QStringLiteral("未打单")),
        InsertRule(QStringLiteral("CLIENT_POSTCODE_WIDTH"), a, QStringLiteral("3"))};
    // The CLIENT_ORDER_ID rule (kind "M", width 10) is added only when automatic numbering is
    // chosen.
    if (options.autoOrderId)
        inserts << InsertRule(QStringLiteral("CLIENT_ORDER_ID"), QStringLiteral("M"), QString(),
                              10);
    records.SetInsertData(inserts);
    records.SetEditData(EditStamps(options.userName, options.workDate));
    const QString table = QStringLiteral("KW_CLIENT_TABLE");
    TCheckDataArray checks{
        UniqueCheck(table, QStringLiteral("CLIENT_RECORD_ID"), QStringLiteral("纪录编号重复"))};
    if (options.checkOrderId) {
        QString caption = QStringLiteral("订单编号");
        // Uses the record set's own display label for CLIENT_ORDER_ID when one is defined,
        // otherwise the default caption.
        for (const TFieldsData& d : records.FieldsData())
            if (d.FieldName == QLatin1String("CLIENT_ORDER_ID"))
                caption = d.DisplayLabel;
        checks << UniqueCheck(table, QStringLiteral("CLIENT_ORDER_ID"),
                              caption + QStringLiteral("重复"));
    }
    records.SetCheckData(checks);
    // With a run, the number rules read and the numbers given persist across all records of an
    // import. The hook holds the shared_ptr, so the run lives as long as the hook. Without a run,
    // each save checks on its own.
    if (run) {
        records.BeforePost = [&records, run] {
            CheckRecordWaybillNumber(records, run->numberRules);
            CheckWaybillNumberFree(records, &run->numbersGiven);
        };
    } else {
        records.BeforePost = [&records] {
            CheckRecordWaybillNumber(records);
            CheckWaybillNumberFree(records);
        };
    }
}
