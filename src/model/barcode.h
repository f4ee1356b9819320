#pragma once

#include "model/courier.h"

#include <QList>
#include <QRectF>
#include <QString>

// A barcode symbol as filled rectangles, in modules (X dimensions), with the
// symbology's quiet zones around it. Drawn as rectangles at any scale, it
// stays sharp on every printer; a bitmap scaled to the page would not.
struct BarcodeSymbol
{
    QList<QRectF> bars;
    double widthModules = 0;  // quiet zones included
    double heightModules = 0; // a linear symbol's bars are this tall, to be stretched
    QString error;            // why the value cannot be encoded; empty when it can
    bool ok() const { return error.isEmpty(); }
};

// Encodes `value` (UTF-8 into the symbol; Code 128 picks its subsets itself).
BarcodeSymbol EncodeBarcode(Symbology symbology, const QString& value);

// "快递单号无法生成条码: …" for a field whose value a barcode item cannot encode.
QString BarcodeFailureText(const WaybillField& field, const QString& value, const QString& error);

// A value the symbology encodes, for drawing a barcode item where there is
// no record (the designer): the size of a typical waybill number.
QString BarcodeSampleValue(Symbology symbology);
