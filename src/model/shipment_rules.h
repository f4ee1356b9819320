#pragma once

#include "model/courier.h"
#include "model/waybill_number_use.h"

#include <QString>
#include <memory>

class TKWQuery;

// What the shipment record's rules depend on: who works, on which date, and
// the company's choices for the 订单编号.
struct ShipmentRuleOptions
{
    QString userName;
    QString workDate;          // "YYYY-MM-DD"
    bool autoOrderId = false;  // numbered by month when a record is added
    bool checkOrderId = false; // no two records share one
};
// The options of this desk's session.
ShipmentRuleOptions SessionShipmentRuleOptions();

// What a run saving many records (an import) remembers between them: each
// courier's number rule, read once, and the numbers given so far.
struct ShipmentSaveRun
{
    NumberRulesByCourier numberRules;
    NumbersGiven numbersGiven;
};

// Sets up a record set on KW_CLIENT_TABLE, whose field definitions are set
// already, with the shipment record's rules, so every window, import and
// service that saves records keeps the same ones: the values a new record
// starts with (its key, the stamps, 未打单, the postcode spacing, a numbered
// 订单编号), the stamps of an edit, a unique key (and 订单编号), and before
// each save the courier's waybill number rule and that no other record of
// the courier holds the number.
void ConfigureShipmentRules(TKWQuery& records, const ShipmentRuleOptions& options,
                            std::shared_ptr<ShipmentSaveRun> run = {});
