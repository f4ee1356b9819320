#pragma once

#include <QImage>
#include <QString>
#include <QStringList>

// Printed barcodes read back as a scanner would: the PDF page rasterised at
// 300 dpi without smoothing (pdftoppm), as a thermal head prints it, and the
// symbols decoded by zbarimg.
QImage RasterisePdf(const QString& pdf, const QString& png);
// What zbarimg reads in the picture, one symbol a line; empty when none.
QString ScanBarcodes(const QString& png);
