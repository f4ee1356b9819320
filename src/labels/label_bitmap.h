#pragma once

#include <QByteArray>
#include <QSizeF>
#include <functional>

class QImage;
class QPainter;

// One label as the printer's dots: rows of (width + 7) / 8 bytes, the most
// significant bit the leftmost dot, a set bit ink.
struct LabelBitmap
{
    int width = 0;
    int height = 0;
    QByteArray rows;

    int bytesPerRow() const { return (width + 7) / 8; }
    bool ink(int x, int y) const;
    bool operator==(const LabelBitmap&) const = default;
};

// A page of `paperMm` at `dpi` (round(mm / 25.4 * dpi) dots each way),
// white, painted in dots by `paint` without antialiasing; a dot is ink when
// darker than mid-grey. A threshold, never dithering: a thermal head has no
// grey, and barcode bars must keep their widths.
LabelBitmap DrawLabelBitmap(const QSizeF& paperMm, int dpi,
                            const std::function<void(QPainter&)>& paint);
// The same threshold over a picture of any format.
LabelBitmap ThresholdLabelImage(const QImage& image);
