#pragma once

#include "data/errors.h"
#include "model/courier.h"
#include "model/printer_offsets.h"
#include "model/renderer.h"

#include <QHash>
#include <QSizeF>
#include <QString>
#include <QStringList>

class QPaintDevice;
class TKWQuery;
class WaybillPagesAhead;

enum class PaperVariant { Single, Batch };
// The paper of one waybill in true millimetres (width × length).
QSizeF ApplyWaybillPaper(const WaybillCourier& courier, PaperVariant variant);

enum class PrintOutcome {
    Printed,
    Declined,         // no printer, or the operator chose not to print again
    PrintedElsewhere, // batch: another desk marked it printed meanwhile
    Gone,             // the record was deleted meanwhile
    Stopped,          // not without the operator: a barcode that cannot take its
                      // value, a waybill number another record holds (said)
    OtherCourier,     // batch: the record names another courier; not agreed yet
};

// A courier's layout on one printer: the courier with the printer's offsets
// (else its own) in place, and the items it prints.
struct PrinterLayout
{
    WaybillCourier placed;
    PrinterOffsets offsets;
    QList<WaybillField> fields;
};
PrinterLayout ReadPrinterLayout(const WaybillCourier& courier, const QString& printer);

// The runs of a printer page: `placed` already carries the printer's
// offsets, `offsets.scalePercent` stretches; measured on `page`.
QList<WaybillRun> PrinterPageRuns(const WaybillCourier& placed, const PrinterOffsets& offsets,
                                  const QList<WaybillField>& fields, const WaybillValue& value,
                                  const QPaintDevice& page, QStringList* barcodeFailures);

// "快件记录（订单编号 …，收件人 …）：" and the lines "快递单号无法生成条码: …"
// of the current record.
QString BarcodeFailureReport(const TKWQuery& records, const QStringList& failures);

// Prints the current record of `records` on the courier's form, marked
// "已打单" together with its row of the print log. Desks sharing the
// records claim it first, by a status write that only succeeds on the row
// as read: of two desks printing it at once, one prints. A batch skips a
// record another desk marked; a single print asks as for any printed
// record. Single: refuses without printers, asks before printing a record
// already printed, naming its last print, and for the reason. A printed
// record printed again is logged "重打" with that reason (a batch's, or
// one nobody is asked about, is `choices.reprintReason`). A failing job throws KWError and puts the
// status back and takes the log row away, so no record says printed
// without its page. A barcode whose value its symbology cannot encode is
// named (record and field) and the operator asked whether to print without
// it, before anything is claimed: stopping leaves the record unprinted.
// With `choices.waybillNumber`, the record's 快递单号 becomes that number in
// the same write as the claim (the next form of a numbered stack), and goes
// back with the status when the page fails; the courier's last number is
// moved on in that write. The courier printed on becomes the record's
// 快递名称 in the claim too, so record and log agree: a record that names
// another courier is printed on this one only when agreed (a single print
// asks; a batch, or a print nobody is asked about, returns OtherCourier
// unless `choices.otherCourierAgreed`). The questions go to
// `choices.questions`.
// A waybill number written new, or moved to another courier, that another
// record of the courier holds stops the print, naming that record. With
// `choices.pagesAhead`, a page drawn ahead for the record is taken when it
// holds what the claimed record draws. Printers that write files get the
// page written aside before the claim and put in place after it.
// The questions a print may have for whoever started it. A window asks the
// operator; a run nobody watches (the command line, a service) gives none,
// and then: a printed record is printed again with the reason given (a
// record another desk printed meanwhile is not), a record naming another
// courier is left as OtherCourier, and a barcode that cannot take its value
// or an item that cannot print whole stops the print with a statement.
class PrintQuestions
{
public:
    virtual ~PrintQuestions() = default;
    // Printing a printed record again; `question` names its last print.
    // The reason, empty when not to print.
    virtual QString reprintReason(const QString& question) = 0;
    // Whether to print all the same; `question` says what is wrong.
    virtual bool printAnyway(const QString& question) = 0;
};

struct PrintChoices
{
    QString waybillNumber = {};
    QString reprintReason = {};
    WaybillPagesAhead* pagesAhead = nullptr;
    bool otherCourierAgreed = false;
    PrintQuestions* questions = nullptr; // nobody to ask
};
// The printer did not take a claimed record's page (refused, out of paper,
// no answer …): the record was given back, and the next would fare no
// better, so a run stops.
class PrinterFailed : public KWError
{
public:
    // `printerSays`: the printer's own reason (out of paper …), when it gave one.
    PrinterFailed(const QString& message, QString printerSays)
        : KWError(message), m_printerSays(std::move(printerSays))
    {
    }
    const QString& printerSays() const { return m_printerSays; }
    const char* className() const override { return "PrinterFailed"; }

private:
    QString m_printerSays;
};

PrintOutcome PrintOneWaybill(TKWQuery& records, const WaybillCourier& courier,
                             const QHash<QString, QString>& sender, PaperVariant variant,
                             const PrintChoices& choices = {});

// The file the last job went to when the printers in use write PDF files.
QString LastPrintedFile();

// A run of prints on the records of database connection `databaseName`
// begins: the printers in use settle what runs that died left behind, by
// that database's print log.
void StartPrintRun(const QString& databaseName);

// "快件记录（…）的快递名称是 A，将按 B 打印，快递名称改为 B": the record's own
// courier is not the one printed on.
QString OtherCourierNote(const TKWQuery& records, const WaybillCourier& courier);
// Whether the current record names a courier other than `courier`.
bool NamesOtherCourier(const TKWQuery& records, const WaybillCourier& courier);
