#pragma once

#include <QImage>
#include <QRect>
#include <QString>
#include <QStringList>

// What zbarimg reads on a label image, one symbol an entry; empty when none.
QStringList DecodeLabelBarcodes(const QImage& image);

// Whether the 1-D barcode in `area` was printed without smearing: along every
// row crossing it, each bar and space is a whole multiple of the narrowest run
// (no 2-dot and 3-dot "same" bars), at most `maxModules` of it, and all rows
// agree. Dark: grey below 128. A 1-dot module cannot be judged this way beyond
// the ratio. `why` says what is wrong.
bool BarsAreWholeModules(const QImage& image, const QRect& area, QString* why, int maxModules = 4);
