#pragma once

#include "model/courier.h"

#include <QHash>
#include <QSizeF>
#include <QString>

class TKWQuery;

enum class PaperVariant { Single, Batch };
// The paper of one waybill in true millimetres (width × length).
QSizeF ApplyWaybillPaper(const WaybillCourier& courier, PaperVariant variant);

enum class PrintOutcome {
    Printed,
    Declined,         // no printer, or the operator chose not to print again
    PrintedElsewhere, // batch: another desk marked it printed meanwhile
    Gone,             // the record was deleted meanwhile
};

// Prints the current record of `records` on the courier's form, marked
// "已打单". Desks sharing the records claim it first, by a status write that
// only succeeds on the row as read: of two desks printing it at once, one
// prints. A batch skips a record another desk marked; a single print asks
// as for any printed record. Single: refuses without printers, asks before
// printing a record already printed. A failing job throws KWError and puts
// the status back, so no record says printed without its page.
// With `waybillNumber`, the record's 快递单号 becomes that number in the
// same write as the claim (the next form of a numbered stack), and goes
// back with the status when the page fails.
PrintOutcome PrintOneWaybill(TKWQuery& records, const WaybillCourier& courier,
                             const QHash<QString, QString>& sender, PaperVariant variant,
                             const QString& waybillNumber = {});
