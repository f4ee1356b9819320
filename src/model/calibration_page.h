#pragma once

#include "model/courier.h"

#include <QList>
#include <QPointF>
#include <QSizeF>
#include <QString>

class QPainter;
struct WaybillScale;

// The calibration page of a courier's layout: a millimetre grid over the
// single-print paper (a tick every millimetre along the edges, a numbered
// line every ten), the page edges marked, and a crosshair with its name
// where each layout item prints, the courier's offsets included. Laid over
// a blank form it shows how far the printer is off.

struct CalibrationMark
{
    QString name;
    QPointF atMm; // on the paper, offsets included
};

// Where the layout's items print on the paper.
QList<CalibrationMark> CalibrationMarks(const WaybillCourier& courier,
                                        const QList<WaybillField>& fields);
// Paints the page in device units of `scale`.
void PaintCalibrationPage(QPainter& painter, const WaybillScale& scale, const QSizeF& paperMm,
                          const QList<CalibrationMark>& marks);
// One job on the printers in use; why it could not be printed, empty when
// it was.
QString PrintCalibrationPage(const WaybillCourier& courier);

struct CalibratedOffsets
{
    double leftMm = 0;
    double topMm = 0;
};
// The offsets that bring an item meant for `intendedMm` (its place in the
// layout) to it, when with the courier's offsets its crosshair landed at
// `measuredMm` on the form.
CalibratedOffsets CalibrateOffsets(const WaybillCourier& courier, QPointF intendedMm,
                                   QPointF measuredMm);
