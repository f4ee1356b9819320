#pragma once

#include "model/courier.h"
#include "model/waybill_units.h"

#include <QColor>
#include <QHash>
#include <QImage>
#include <QLineF>
#include <QList>
#include <QPoint>
#include <QRectF>
#include <QString>
#include <QStringList>
#include <QTransform>
#include <functional>

class QPainter;
class QPaintDevice;
class TKWQuery;

// Where and how a waybill is drawn. The printer adds the courier's offsets;
// the screen variants draw red over the picture of the blank form.
enum class WaybillMode {
    Printer,    // printer page
    ScreenFull, // print window
    Preview,    // preview window
};

enum class RunKind {
    Text,    // a line of a field or static text, or one digit of a postcode
    Bars,    // a barcode's filled rectangles
    Line,    // a rule
    Box,     // a rectangle's outline
    Picture, // a logo
};

// One piece placed on the waybill, in device units.
struct WaybillRun
{
    QString fieldName;
    QString text;
    QString fontName;
    int pointSize = 10;
    QPoint topLeft;
    QPoint corner; // the text is clipped to the rectangle topLeft .. corner
    RunKind kind = RunKind::Text;
    bool bold = false;
    // From the run's own coordinates to the page: identity for unrotated
    // text, whose coordinates are the page's.
    QTransform transform;
    QList<QRectF> bars; // Bars
    QLineF line;        // Line
    QRectF box;         // Box, Picture
    double penWidth = 0;
    QImage image;
    bool operator==(const WaybillRun&) const = default;
};

// The value of a field: the sender row for sender fields, the record otherwise.
using WaybillValue = std::function<QString(const WaybillField&)>;

// The value with CR LF inserted so that lines hold bytesPerLine GBK bytes
// (one more where a Chinese character would be cut; never inside one).
QString BreakFieldText(const QString& value, int bytesPerLine);

// Places every item: a field's text, barcodes, static text, lines, boxes
// and pictures; `metrics` is the device whose font metrics wrap and space
// the lines (the printer page or the screen). Text is clipped to the
// rectangle from its start to a corner: 2500 device units on screen (5000
// in the print window), the page's far corner on paper. A value a barcode
// cannot encode draws nothing there; its message (BarcodeFailureText) goes
// to `barcodeFailures`. Pictures are read from `pictureFolder` (the
// database folder).
QList<WaybillRun> ComputeWaybillRuns(const WaybillCourier& courier,
                                     const QList<WaybillField>& fields, const WaybillValue& value,
                                     const WaybillScale& scale, WaybillMode mode,
                                     const QPaintDevice* metrics,
                                     QStringList* barcodeFailures = nullptr,
                                     const QString& pictureFolder = QString());
// The messages of the barcodes that cannot encode their values, without
// laying anything out: asked before a record is claimed for printing.
QStringList BarcodeFailures(const QList<WaybillField>& fields, const WaybillValue& value);
// Why an item cannot print whole on the courier's waybill: a barcode wider
// than its box (a matrix symbol also taller), one whose value needs bars
// narrower than printers make, or an item reaching past the waybill's edges
// (text by where it starts, as it wraps). Measured in millimetres as laid
// out, without offsets; `value` is what a barcode encodes (one it cannot
// encode is BarcodeFailures' to name). Empty when it fits.
QString ItemFitProblem(const WaybillCourier& courier, const WaybillField& field,
                       const QString& value);
// Those of every item of a record, one line each: asked before it is claimed.
QStringList LayoutFitFailures(const WaybillCourier& courier, const QList<WaybillField>& fields,
                              const WaybillValue& value);
void PaintWaybillRuns(QPainter& painter, const QList<WaybillRun>& runs, const QColor& color);

// Reads the values of the current record of `records` and of the sender row.
WaybillValue RecordValues(const TKWQuery& records, const QHash<QString, QString>& sender);
// The same for the row `row` of `records`, wherever the cursor is.
WaybillValue RowValues(const TKWQuery& records, int row, const QHash<QString, QString>& sender);
