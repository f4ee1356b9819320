#include "label_stream_reader.h"

#include <cmath>

bool DotCanvas::sizeAllowed(qint64 widthDots, qint64 heightDots)
{
    return widthDots > 0 && heightDots > 0 && widthDots <= kMaxWidthDots &&
           heightDots <= kMaxHeightDots;
}

DotCanvas::DotCanvas(int widthDots, int heightDots, bool withImage)
    : m_width(widthDots), m_height(heightDots)
{
    if (!withImage)
        return;
    m_image = QImage(widthDots, heightDots, QImage::Format_Mono);
    m_image.setColorTable({qRgb(255, 255, 255), qRgb(0, 0, 0)});
    m_image.fill(0);
}

void DotCanvas::clear()
{
    if (!m_image.isNull())
        m_image.fill(0);
}

qint64 DotCanvas::draw(int xDots, int yDots, int widthBytes, const QByteArray& rows, Op op,
                       bool printedBit)
{
    if (widthBytes <= 0)
        return 0;
    const auto* data = reinterpret_cast<const uchar*>(rows.constData());
    const qint64 rowCount = rows.size() / widthBytes;
    const bool writing = !m_image.isNull();
    qint64 clipped = 0;
    for (qint64 r = 0; r < rowCount; ++r) {
        const uchar* row = data + r * widthBytes;
        const qint64 y = yDots + r;
        const bool rowInside = y >= 0 && y < m_height;
        uchar* line = rowInside && writing ? m_image.scanLine(int(y)) : nullptr;
        for (int b = 0; b < widthBytes; ++b) {
            // Printed dots as 1 bits, whatever the language's polarity.
            const uchar dots = printedBit ? row[b] : uchar(~row[b]);
            const qint64 x0 = xDots + qint64(b) * 8;
            if (rowInside && x0 >= 0 && x0 + 8 <= m_width) {
                if (!line)
                    continue;
                // The whole byte lands inside: fast path for the usual full-width bitmap.
                const qint64 shift = x0 % 8;
                uchar* at = line + x0 / 8;
                const uchar hi = uchar(dots >> shift);
                const uchar lo = shift ? uchar(dots << (8 - shift)) : 0;
                const uchar maskHi = uchar(0xFF >> shift);
                const uchar maskLo = shift ? uchar(0xFF << (8 - shift)) : 0;
                switch (op) {
                case Op::Overwrite:
                    at[0] = uchar((at[0] & ~maskHi) | hi);
                    if (shift)
                        at[1] = uchar((at[1] & ~maskLo) | lo);
                    break;
                case Op::Or:
                    at[0] |= hi;
                    if (shift)
                        at[1] |= lo;
                    break;
                case Op::Xor:
                    at[0] ^= hi;
                    if (shift)
                        at[1] ^= lo;
                    break;
                }
                continue;
            }
            for (int bit = 0; bit < 8; ++bit) {
                const bool printed = dots & (0x80 >> bit);
                const qint64 x = x0 + bit;
                if (!rowInside || x < 0 || x >= m_width) {
                    clipped += printed ? 1 : 0;
                    continue;
                }
                if (!line)
                    continue;
                uchar& at = line[x / 8];
                const uchar mask = uchar(0x80 >> (x % 8));
                if (op == Op::Overwrite)
                    at = printed ? uchar(at | mask) : uchar(at & ~mask);
                else if (printed && op == Op::Or)
                    at |= mask;
                else if (printed)
                    at ^= mask;
            }
        }
    }
    return clipped;
}

void LabelStreamReader::feed(const QByteArray& chunk)
{
    m_counted += chunk.size();
    // More than any label's stream: a stream that never ends a label is not kept whole.
    constexpr qsizetype kMaxKept = 128 << 20;
    if (m_sink.keepImages() && !m_bytesDropped) {
        if (m_bytes.size() + chunk.size() <= kMaxKept) {
            m_bytes += chunk;
        } else {
            m_sink.error(QStringLiteral("more than %1 bytes without a label").arg(kMaxKept));
            m_bytes.clear();
            m_bytesDropped = true;
        }
    }
    consume(chunk);
}

void LabelStreamReader::makeLabel(const QImage& image, const QStringList& settings,
                                  qsizetype unreadAfter)
{
    m_lastLength = qMax<qint64>(0, m_counted - unreadAfter);
    m_counted -= m_lastLength;
    QByteArray bytes;
    if (m_sink.keepImages()) {
        const qsizetype length = qBound<qsizetype>(0, m_bytes.size() - unreadAfter, m_bytes.size());
        bytes = m_bytes.left(length);
        m_bytes.remove(0, length);
    } else {
        m_bytes.clear();
    }
    m_bytesDropped = false;
    m_sink.labelMade(image, bytes, settings);
}

qint64 HeadDots(double inches, int dpi)
{
    const double headDpi = dpi == 203 ? 8 * 25.4 : dpi;
    return qint64(std::floor(inches * headDpi + 1e-6));
}

bool ReadInt(const QByteArray& text, qint64* value)
{
    bool ok = false;
    const QByteArray trimmed = text.trimmed();
    *value = trimmed.toLongLong(&ok);
    return ok && !trimmed.isEmpty();
}
