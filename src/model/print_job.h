#pragma once

#include "model/courier.h"

#include <QHash>
#include <QSizeF>
#include <QString>

class TKWQuery;

enum class PaperVariant { Single, Batch };
// The paper of one waybill in true millimetres (width × length).
QSizeF ApplyWaybillPaper(const WaybillCourier& courier, PaperVariant variant);

// Prints the current record of `records` on the courier's form and marks it
// "已打单" once the printer has the page. Single: refuses without printers,
// asks before printing a record already printed; false when it stopped
// there. A failing job throws KWError and leaves the status as it was.
bool PrintOneWaybill(TKWQuery& records, const WaybillCourier& courier,
                     const QHash<QString, QString>& sender, PaperVariant variant);
