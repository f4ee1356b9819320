#include "labels/label_commands.h"

#include <QString>
#include <array>

namespace {

QByteArray Millimetres(double mm)
{
    return QByteArray::number(mm, 'g', 6);
}

// The rows with every bit flipped.
QByteArray Inverted(const QByteArray& rows)
{
    QByteArray flipped(rows.size(), Qt::Uninitialized);
    const auto* in = reinterpret_cast<const quint8*>(rows.constData());
    auto* out = reinterpret_cast<quint8*>(flipped.data());
    for (qsizetype i = 0; i < rows.size(); ++i)
        out[i] = quint8(~in[i]);
    return flipped;
}

} // namespace

QByteArray TsplLabel(const LabelBitmap& bitmap, const QSizeF& paperMm,
                     const LabelPrinterAddress& address)
{
    QByteArray out;
    out.reserve(bitmap.rows.size() + 256);
    out +=
        "SIZE " + Millimetres(paperMm.width()) + " mm," + Millimetres(paperMm.height()) + " mm\r\n";
    switch (address.media) {
    case LabelMedia::Gap:
        out += "GAP " + Millimetres(address.gapMm) + " mm,0 mm\r\n";
        break;
    case LabelMedia::Mark:
        out += "BLINE " + Millimetres(address.gapMm) + " mm,0 mm\r\n";
        break;
    case LabelMedia::Continuous:
        out += "GAP 0,0\r\n";
        break;
    }
    out += "DIRECTION 1,0\r\nREFERENCE 0,0\r\n";
    if (address.darkness)
        out += "DENSITY " + QByteArray::number(*address.darkness) + "\r\n";
    if (address.speed)
        out += "SPEED " + QByteArray::number(*address.speed, 'g', 6) + "\r\n";
    out += "CLS\r\nBITMAP 0,0," + QByteArray::number(bitmap.bytesPerRow()) + ',' +
           QByteArray::number(bitmap.height) + ",0,";
    // TSPL prints a dot where its bit is 0: the rows go inverted unless
    // the printer is one that prints the set bits.
    out += address.invert ? bitmap.rows : Inverted(bitmap.rows);
    out += "\r\nPRINT 1,1\r\n";
    return out;
}

QByteArray ZplLabel(const LabelBitmap& bitmap, const LabelPrinterAddress& address)
{
    QByteArray out;
    if (address.darkness)
        out += "~SD" + QByteArray::number(*address.darkness).rightJustified(2, '0');
    out += "^XA^PW" + QByteArray::number(bitmap.width) + "^LL" + QByteArray::number(bitmap.height) +
           "^LH0,0";
    if (address.speed)
        out += "^PR" + QByteArray::number(int(*address.speed));
    switch (address.media) {
    case LabelMedia::Gap:
        out += "^MNY";
        break;
    case LabelMedia::Mark:
        out += "^MNM";
        break;
    case LabelMedia::Continuous:
        out += "^MNN";
        break;
    }
    const QByteArray total = QByteArray::number(bitmap.rows.size());
    // ^GF prints the set bits; invert is for a printer that does not.
    out += "^FO0,0^GFA," + total + ',' + total + ',' + QByteArray::number(bitmap.bytesPerRow()) +
           ",:Z64:" + Z64Encode(address.invert ? Inverted(bitmap.rows) : bitmap.rows) + "^FS";
    out += "^PQ1^XZ";
    return out;
}

QByteArray EncodeLabel(const LabelBitmap& bitmap, const QSizeF& paperMm,
                       const LabelPrinterAddress& address)
{
    return address.language == LabelLanguage::Tspl ? TsplLabel(bitmap, paperMm, address)
                                                   : ZplLabel(bitmap, address);
}

QByteArray Z64Encode(const QByteArray& data)
{
    // Level 1: a waybill page in 0.4 ms instead of 6 ms at level 9, for
    // 6.5 KB instead of 4.5 KB; the printer takes seconds to print it.
    constexpr int kLevel = 1;
    // qCompress puts the length, 4 bytes big-endian, before the zlib stream.
    const QByteArray base64 = qCompress(data, kLevel).mid(4).toBase64();
    return base64 + ':' + QByteArray::number(Z64Crc(base64), 16).toUpper().rightJustified(4, '0');
}

quint16 Z64Crc(const QByteArray& base64)
{
    static const auto table = [] {
        std::array<quint16, 256> entries{};
        for (int byte = 0; byte < 256; ++byte) {
            quint16 crc = quint16(byte << 8);
            for (int bit = 0; bit < 8; ++bit)
                crc = (crc & 0x8000) ? quint16((crc << 1) ^ 0x1021) : quint16(crc << 1);
            entries[byte] = crc;
        }
        return entries;
    }();
    quint16 crc = 0;
    for (const char c : base64)
        crc = quint16((crc << 8) ^ table[((crc >> 8) ^ quint8(c)) & 0xff]);
    return crc;
}
