#include "labels/label_bitmap.h"

#include <QImage>
#include <QPainter>
#include <cmath>

namespace {

// Grey 0 … 255 below which a dot is ink.
constexpr int kMidGrey = 128;

// One byte a dot: a quarter of the memory of 32-bit colour to clear and
// read back, and Qt paints on it directly.
constexpr QImage::Format kPaintFormat = QImage::Format_Grayscale8;

int Dots(double mm, int dpi)
{
    return int(std::lround(mm / 25.4 * dpi));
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
    const QImage image = picture.format() == QImage::Format_Grayscale8
                             ? picture
                             : picture.convertToFormat(QImage::Format_Grayscale8);
    LabelBitmap bitmap;
    bitmap.width = image.width();
    bitmap.height = image.height();
    const int perRow = bitmap.bytesPerRow();
    const int whole = bitmap.width / 8;
    bitmap.rows = QByteArray(qsizetype(perRow) * bitmap.height, '\0');
    auto* out = reinterpret_cast<quint8*>(bitmap.rows.data());
    for (int y = 0; y < bitmap.height; ++y) {
        const uchar* grey = image.constScanLine(y);
        quint8* row = out + qsizetype(y) * perRow;
        // Eight dots a byte without branches: a grey's top bit is clear
        // exactly when it is below mid-grey (128).
        for (int b = 0; b < whole; ++b) {
            const uchar* dots = grey + b * 8;
            quint8 byte = 0;
            for (int k = 0; k < 8; ++k)
                byte = quint8((byte << 1) | ((dots[k] >> 7) ^ 1));
            row[b] = byte;
        }
        for (int x = whole * 8; x < bitmap.width; ++x) {
            if (grey[x] < kMidGrey)
                row[x >> 3] |= quint8(0x80 >> (x & 7));
        }
    }
    return bitmap;
}
