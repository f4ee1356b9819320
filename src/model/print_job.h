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
// "已打单" together with its row of the print log. Desks sharing the
// records claim it first, by a status write that only succeeds on the row
// as read: of two desks printing it at once, one prints. A batch skips a
// record another desk marked; a single print asks as for any printed
// record. Single: refuses without printers, asks before printing a record
// already printed, naming its last print, and for the reason. A printed
// record printed again is logged "重打" with that reason (a batch's is
// `reprintReason`). A failing job throws KWError and puts the status back
// and takes the log row away, so no record says printed without its page.
PrintOutcome PrintOneWaybill(TKWQuery& records, const WaybillCourier& courier,
                             const QHash<QString, QString>& sender, PaperVariant variant,
                             const QString& reprintReason = {});

// The file the last job went to when the printers in use write PDF files.
QString LastPrintedFile();
