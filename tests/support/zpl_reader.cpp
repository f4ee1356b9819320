#include "zpl_reader.h"

#include <zlib.h>

namespace {

// A command longer than this (a ^GF of more than a 600 dpi page) is dropped.
constexpr qsizetype kMaxCommand = 48 << 20;
constexpr qint64 kMaxGraphicBytes = 24 << 20;

QString Shown(const QByteArray& text)
{
    const QByteArray trimmed = text.trimmed();
    return QString::fromLatin1(trimmed.size() > 60 ? trimmed.left(60) + "…" : trimmed);
}

int HexValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    return -1;
}

QByteArray WithoutLineBreaks(QByteArray text)
{
    text.replace('\r', QByteArray()).replace('\n', QByteArray());
    return text;
}

// zlib data of at most `limit` bytes once inflated.
bool Inflate(const QByteArray& in, qint64 limit, QByteArray* out, QString* why)
{
    z_stream stream{};
    if (inflateInit(&stream) != Z_OK) {
        *why = QStringLiteral("zlib cannot start");
        return false;
    }
    out->resize(limit + 1);
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(in.constData()));
    stream.avail_in = uInt(in.size());
    stream.next_out = reinterpret_cast<Bytef*>(out->data());
    stream.avail_out = uInt(out->size());
    const int result = inflate(&stream, Z_FINISH);
    out->resize(qsizetype(stream.total_out));
    inflateEnd(&stream);
    if (result == Z_STREAM_END)
        return true;
    *why = out->size() > limit ? QStringLiteral("more bytes inflated than declared")
                               : QStringLiteral("not zlib data or cut short (zlib %1)").arg(result);
    return false;
}

} // namespace

bool DecodeZplHex(const QByteArray& text, int rowBytes, qint64 limit, QByteArray* bytes,
                  QString* why)
{
    const int rowNibbles = rowBytes * 2;
    QByteArray row;
    QByteArray previous(rowBytes, '\0');
    qint64 count = 0;
    const auto endRow = [&](char fill) {
        row.append(rowNibbles - row.size(), fill);
        QByteArray packed(rowBytes, '\0');
        for (int i = 0; i < rowBytes; ++i)
            packed[i] = char((row.at(2 * i) << 4) | row.at(2 * i + 1));
        bytes->append(packed);
        previous = packed;
        row.clear();
    };
    bytes->clear();
    for (const char c : text) {
        if (c == ' ' || c == '\r' || c == '\n' || c == '\t')
            continue;
        if (bytes->size() >= limit) {
            *why = QStringLiteral("more data than the %1 bytes declared").arg(limit);
            return false;
        }
        if (c >= 'G' && c <= 'Y') {
            count = qMin<qint64>(count + (c - 'G' + 1), 2 * limit);
        } else if (c >= 'g' && c <= 'z') {
            count = qMin<qint64>(count + (c - 'g' + 1) * 20, 2 * limit);
        } else if (const int value = HexValue(c); value >= 0) {
            for (qint64 n = qMax<qint64>(count, 1); n > 0 && bytes->size() < limit; --n) {
                row.append(char(value));
                if (row.size() == rowNibbles)
                    endRow(0);
            }
            count = 0;
        } else if (c == ',' || c == '!') {
            endRow(c == ',' ? 0 : 0xF);
            count = 0;
        } else if (c == ':' && row.isEmpty()) {
            bytes->append(previous);
            count = 0;
        } else {
            *why = QStringLiteral("unexpected character '%1' in the hex data").arg(QLatin1Char(c));
            return false;
        }
    }
    if (count > 0) {
        *why = QStringLiteral("a repeat count without a hex digit after it");
        return false;
    }
    if (!row.isEmpty())
        endRow(0);
    bytes->truncate(limit);
    return true;
}

ZplReader::ZplReader(LabelSink& sink, int dpi)
    : LabelStreamReader(sink), m_widthDots(int(HeadDots(4, dpi))),
      m_lengthDots(int(HeadDots(6, dpi)))
{
}

quint16 ZplReader::crc16(const QByteArray& data)
{
    quint16 crc = 0;
    for (const char c : data) {
        crc ^= quint16(uchar(c)) << 8;
        for (int bit = 0; bit < 8; ++bit)
            crc = (crc & 0x8000) ? quint16((crc << 1) ^ 0x1021) : quint16(crc << 1);
    }
    return crc;
}

QByteArray ZplReader::hostStatus(const PrinterCondition& condition, int labelLengthDots,
                                 bool formatInProgress)
{
    // ~HS has no jam flag; a jammed printer's media sensor reads no label, as with paper out.
    const int paperOut = condition.paperOut || condition.paperJam ? 1 : 0;
    QByteArray status;
    status += "\x02" +
              QString::asprintf("030,%d,%d,%04d,000,0,0,%d,000,0,0,0", paperOut,
                                condition.paused ? 1 : 0, labelLengthDots, formatInProgress ? 1 : 0)
                  .toLatin1() +
              "\x03\r\n";
    status += "\x02" +
              QString::asprintf("000,0,%d,%d,0,2,6,0,00000000,1,000", condition.headOpen ? 1 : 0,
                                condition.ribbonOut ? 1 : 0)
                  .toLatin1() +
              "\x03\r\n";
    status += "\x02"
              "1234,0\x03\r\n";
    return status;
}

void ZplReader::consume(const QByteArray& chunk)
{
    m_pending += chunk;
    const qsizetype size = m_pending.size();
    qsizetype pos = 0;
    while (pos < size) {
        const char prefix = m_pending.at(pos);
        if (prefix != '^' && prefix != '~') {
            ++pos; // line breaks and the like between commands
            continue;
        }
        if (pos + 3 > size)
            break;
        const QByteArray name = m_pending.mid(pos + 1, 2).toUpper();
        // Commands without parameters act at once: ~HS is answered mid-stream
        // and ^XZ ends the label with its last byte.
        if ((prefix == '~' && name == "HS") ||
            (prefix == '^' && (name == "XA" || name == "XZ" || name == "FS"))) {
            pos += 3;
            command(prefix, name, {}, size - pos);
            continue;
        }
        // A long ^GF arriving in small pieces is searched once, not again with each piece.
        qsizetype end = pos + qMax<qsizetype>(3, m_searched);
        while (end < size && m_pending.at(end) != '^' && m_pending.at(end) != '~')
            ++end;
        if (end == size) {
            m_searched = end - pos;
            if (size - pos > kMaxCommand) {
                m_sink.error(QStringLiteral("a command longer than %1 bytes: %2")
                                 .arg(kMaxCommand)
                                 .arg(Shown(m_pending.mid(pos, 60))));
                // Its remaining bytes are read as text between commands and skipped.
                pos = size;
                m_searched = 0;
            }
            break;
        }
        m_searched = 0;
        command(prefix, name, m_pending.mid(pos + 3, end - pos - 3), size - end);
        pos = end;
    }
    m_pending.remove(0, pos);
}

void ZplReader::command(char prefix, const QByteArray& name, const QByteArray& parameters,
                        qsizetype unreadAfter)
{
    const QList<QByteArray> values = parameters.split(',');
    const auto number = [&](int index, qint64 fallback, qint64 low, qint64 high, qint64* value) {
        const QByteArray text = values.value(index).trimmed();
        *value = fallback;
        if (text.isEmpty())
            return true;
        return ReadInt(text, value) && *value >= low && *value <= high;
    };
    const auto malformed = [&] {
        m_sink.error(QStringLiteral("malformed command: %1%2%3")
                         .arg(QLatin1Char(prefix))
                         .arg(QString::fromLatin1(name))
                         .arg(Shown(parameters)));
    };
    if (prefix == '~') {
        if (name == "HS") {
            const PrinterCondition condition = m_sink.condition();
            if (!condition.silent)
                m_sink.send(hostStatus(condition, m_lengthDots, m_inFormat));
        } else if (name == "SD") {
            keepSetting(name, parameters, false);
        }
        return;
    }
    if (name == "XA") {
        if (m_inFormat)
            m_sink.error(QStringLiteral("^XA inside a format: the one before has no ^XZ"));
        m_inFormat = true;
        m_graphics.clear();
        m_graphicBytes = 0;
        m_formatSettings.clear();
        m_fieldX = 0;
        m_fieldY = 0;
        return;
    }
    if (name == "CC" || name == "CT") {
        m_sink.error(QStringLiteral("the command prefix cannot be changed here: ^%1")
                         .arg(QString::fromLatin1(name)));
        return;
    }
    if (!m_inFormat) {
        if (name == "XZ")
            m_sink.error(QStringLiteral("^XZ without ^XA"));
        return; // a printer ignores format commands outside a format
    }
    qint64 a = 0;
    qint64 b = 0;
    if (name == "XZ") {
        endFormat(unreadAfter);
    } else if (name == "PW") {
        if (!ReadInt(parameters, &a) || a < 2 || a > DotCanvas::kMaxWidthDots) {
            malformed();
        } else {
            m_widthDots = int(a);
            keepSetting(name, parameters, false);
        }
    } else if (name == "LL") {
        if (!number(0, -1, 1, DotCanvas::kMaxHeightDots, &a) || a < 0) {
            malformed();
        } else {
            m_lengthDots = int(a);
            keepSetting(name, parameters, false);
        }
    } else if (name == "LH") {
        if (!number(0, m_homeX, 0, DotCanvas::kMaxWidthDots, &a) ||
            !number(1, m_homeY, 0, DotCanvas::kMaxHeightDots, &b)) {
            malformed();
        } else {
            m_homeX = int(a);
            m_homeY = int(b);
            keepSetting(name, parameters, false);
        }
    } else if (name == "FO") {
        if (!number(0, 0, 0, 32000, &a) || !number(1, 0, 0, 32000, &b)) {
            malformed();
        } else {
            m_fieldX = int(a);
            m_fieldY = int(b);
        }
    } else if (name == "GF") {
        graphicField(parameters);
    } else if (name == "PQ") {
        keepSetting(name, parameters, true);
    } else if (name == "MD" || name == "PR" || name == "MN" || name == "MT" || name == "MM" ||
               name == "PO" || name == "LS" || name == "LT" || name == "PM" || name == "CI") {
        keepSetting(name, parameters, false);
    }
}

void ZplReader::graphicField(const QByteArray& parameters)
{
    const auto fail = [&](const QString& why) {
        m_sink.error(QStringLiteral("^GF%1: %2, the graphic is dropped")
                         .arg(Shown(parameters.left(40)), why));
    };
    QList<QByteArray> head;
    qsizetype from = 0;
    for (int i = 0; i < 4; ++i) {
        const qsizetype comma = parameters.indexOf(',', from);
        if (comma < 0)
            return fail(QStringLiteral("fewer than five parameters"));
        head << parameters.mid(from, comma - from).trimmed();
        from = comma + 1;
    }
    const QByteArray data = parameters.mid(from).trimmed();
    qint64 fieldBytes = 0;
    qint64 rowBytes = 0;
    if (head[0].toUpper() != "A")
        return fail(QStringLiteral("only the ASCII form (A) is read"));
    if (!ReadInt(head[2], &fieldBytes) || !ReadInt(head[3], &rowBytes) || rowBytes < 1 ||
        fieldBytes < rowBytes || fieldBytes > kMaxGraphicBytes || rowBytes > 65535)
        return fail(QStringLiteral("sizes out of range"));
    if (fieldBytes % rowBytes != 0)
        return fail(
            QStringLiteral("%1 bytes are not whole rows of %2").arg(fieldBytes).arg(rowBytes));
    if (m_graphicBytes + fieldBytes > kMaxGraphicBytes)
        return fail(QStringLiteral("the format's graphics exceed %1 bytes").arg(kMaxGraphicBytes));

    QByteArray rows;
    QString why;
    if (data.startsWith(":Z64:") || data.startsWith(":B64:")) {
        const qsizetype crcColon = data.lastIndexOf(':');
        if (crcColon < 5)
            return fail(QStringLiteral("no CRC after the Base64 data"));
        const QByteArray encoded = WithoutLineBreaks(data.mid(5, crcColon - 5));
        const QByteArray crcText = data.mid(crcColon + 1).trimmed();
        bool ok = false;
        const uint crc = crcText.toUInt(&ok, 16);
        if (crcText.size() != 4 || !ok)
            return fail(QStringLiteral("the CRC is not four hex digits: %1").arg(Shown(crcText)));
        // A mismatch aborts the download, as the printer treats it.
        if (const quint16 computed = crc16(encoded); crc != computed)
            return fail(QStringLiteral("CRC mismatch: sent %1, the data gives %2")
                            .arg(QString::fromLatin1(crcText.toUpper()),
                                 QString::number(computed, 16).rightJustified(4, u'0').toUpper()));
        const auto decoded =
            QByteArray::fromBase64Encoding(encoded, QByteArray::AbortOnBase64DecodingErrors);
        if (!decoded)
            return fail(QStringLiteral("not Base64"));
        if (data.startsWith(":B64:"))
            rows = *decoded;
        else if (!Inflate(*decoded, fieldBytes, &rows, &why))
            return fail(why);
    } else if (!DecodeZplHex(data, int(rowBytes), fieldBytes, &rows, &why)) {
        return fail(why);
    }
    if (rows.size() != fieldBytes) {
        m_sink.error(QStringLiteral("^GF%1: %2 bytes declared, the data gives %3")
                         .arg(Shown(parameters.left(40)))
                         .arg(fieldBytes)
                         .arg(rows.size()));
        rows.resize(qMin<qsizetype>(rows.size(), fieldBytes));
        rows.append(fieldBytes - rows.size(), '\0');
    }
    Graphic graphic;
    graphic.x = m_homeX + m_fieldX;
    graphic.y = m_homeY + m_fieldY;
    graphic.widthBytes = int(rowBytes);
    graphic.rows = rows;
    graphic.command =
        QStringLiteral("^FO%1,%2^GF%3").arg(m_fieldX).arg(m_fieldY).arg(Shown(parameters.left(24)));
    m_graphicBytes += fieldBytes;
    m_graphics.append(graphic);
}

void ZplReader::endFormat(qsizetype unreadAfter)
{
    m_inFormat = false;
    DotCanvas canvas(m_widthDots, m_lengthDots, m_sink.keepImages());
    for (const Graphic& graphic : std::as_const(m_graphics)) {
        const qint64 rows = graphic.rows.size() / graphic.widthBytes;
        const bool outside = graphic.x + qint64(graphic.widthBytes - 1) * 8 >= canvas.width() ||
                             graphic.y + rows > canvas.height();
        const qint64 clipped = canvas.draw(graphic.x, graphic.y, graphic.widthBytes, graphic.rows,
                                           DotCanvas::Op::Or, true);
        if (outside || clipped > 0)
            m_sink.error(QStringLiteral("graphic outside the %1 x %2 dot label (%3 printed dots "
                                        "clipped): %4")
                             .arg(canvas.width())
                             .arg(canvas.height())
                             .arg(clipped)
                             .arg(graphic.command));
    }
    QStringList settings;
    for (const auto& setting : std::as_const(m_settings))
        settings << setting.second;
    for (const auto& setting : std::as_const(m_formatSettings))
        settings << setting.second;
    m_graphics.clear();
    m_graphicBytes = 0;
    makeLabel(canvas.image(), settings, unreadAfter);
}

void ZplReader::keepSetting(const QByteArray& name, const QByteArray& parameters, bool perFormat)
{
    const QString text = (name == "SD" ? QStringLiteral("~") : QStringLiteral("^")) +
                         QString::fromLatin1(name) + QString::fromLatin1(parameters.trimmed());
    auto& settings = perFormat ? m_formatSettings : m_settings;
    for (auto& setting : settings) {
        if (setting.first == name) {
            setting.second = text;
            return;
        }
    }
    settings.append({name, text});
}

void ZplReader::finish()
{
    // A command still waiting for the next one to end it is complete now.
    qsizetype pos = m_pending.indexOf('^');
    const qsizetype tilde = m_pending.indexOf('~');
    if (pos < 0 || (tilde >= 0 && tilde < pos))
        pos = tilde;
    if (pos >= 0 && m_pending.size() - pos >= 3)
        command(m_pending.at(pos), m_pending.mid(pos + 1, 2).toUpper(), m_pending.mid(pos + 3), 0);
    else if (pos >= 0)
        m_sink.error(QStringLiteral("connection closed inside a command: %1")
                         .arg(Shown(m_pending.mid(pos))));
    m_pending.clear();
    if (m_inFormat)
        m_sink.error(QStringLiteral("connection closed inside a format (no ^XZ)"));
}
