#include "labels/label_bitmap.h"

#include <QImage>
#include <QPainter>
#include <cmath>

namespace {

// Grey 0 … 255 below which a dot is ink.
constexpr int kMidGrey = 128;

// Qt paints a waybill page on 32-bit colour in 40 % of the time it takes
// on 8-bit grey (1.8 against 4.6 ms), more than the wider threshold costs.
constexpr QImage::Format kPaintFormat = QImage::Format_RGB32;

int Dots(double mm, int dpi)
{
    // A "203 dpi" head has 8 dots a millimetre (203.2 dpi): 100 mm are 800
    // dots. A part of a dot is left off, so the page never runs past the label.
    const double dotsPerMm = dpi == 203 ? 8.0 : dpi / 25.4;
    return int(std::floor(mm * dotsPerMm + 1e-6));
}

// 1 when the colour is darker than mid-grey (Qt's qGray weights).
inline quint8 Ink(QRgb colour)
{
    return quint8((qRed(colour) * 11 + qGreen(colour) * 16 + qBlue(colour) * 5) / 32 < kMidGrey);
}

} // namespace

bool LabelBitmap::ink(int x, int y) const
{
    const auto byte = quint8(rows.at(y * bytesPerRow() + x / 8));
    return byte & (0x80 >> (x % 8));
}

LabelBitmap DrawLabelBitmap(const QSizeF& paperMm, int dpi,
                            const std::function<void(QPainter&)>& paint)
{
    QImage image(Dots(paperMm.width(), dpi), Dots(paperMm.height(), dpi), kPaintFormat);
    image.setDotsPerMeterX(int(std::lround(dpi / 0.0254)));
    image.setDotsPerMeterY(image.dotsPerMeterX());
    image.fill(Qt::white);
    {
        QPainter painter(&image);
        painter.setRenderHint(QPainter::Antialiasing, false);
        painter.setRenderHint(QPainter::TextAntialiasing, false);
        painter.setRenderHint(QPainter::SmoothPixmapTransform, false);
        paint(painter);
    }
    return ThresholdLabelImage(image);
}

LabelBitmap ThresholdLabelImage(const QImage& picture)
{
    const QImage image =
        picture.format() == kPaintFormat ? picture : picture.convertToFormat(kPaintFormat);
    LabelBitmap bitmap;
    bitmap.width = image.width();
    bitmap.height = image.height();
    const int perRow = bitmap.bytesPerRow();
    const int whole = bitmap.width / 8;
    bitmap.rows = QByteArray(qsizetype(perRow) * bitmap.height, '\0');
    auto* out = reinterpret_cast<quint8*>(bitmap.rows.data());
    for (int y = 0; y < bitmap.height; ++y) {
        const auto* colours = reinterpret_cast<const QRgb*>(image.constScanLine(y));
        quint8* row = out + qsizetype(y) * perRow;
        // Eight dots a byte; a page is mostly white, and white is quick.
        for (int b = 0; b < whole; ++b) {
            const QRgb* dots = colours + b * 8;
            QRgb all = dots[0];
            for (int k = 1; k < 8; ++k)
                all &= dots[k];
            if (all == 0xffffffff)
                continue;
            quint8 byte = 0;
            for (int k = 0; k < 8; ++k)
                byte = quint8((byte << 1) | Ink(dots[k]));
            row[b] = byte;
        }
        for (int x = whole * 8; x < bitmap.width; ++x)
            row[x >> 3] |= quint8(Ink(colours[x]) << (7 - (x & 7)));
    }
    return bitmap;
}
