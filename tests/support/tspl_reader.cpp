#include "tspl_reader.h"

#include <cmath>

namespace {

constexpr char kEsc = '\x1b';
// Longer than any command line a program sends; beyond it the line is dropped.
constexpr qsizetype kMaxLine = 4096;
// Larger bitmaps are counted off, not kept.
constexpr qint64 kMaxBitmapBytes = 64 << 20;

QString Shown(const QByteArray& line)
{
    const QByteArray trimmed = line.trimmed();
    return QString::fromLatin1(trimmed.size() > 60 ? trimmed.left(60) + "…" : trimmed);
}

bool IsBitmapHeader(const QByteArray& line)
{
    const QByteArray start = line.trimmed().left(7).toUpper();
    return (start == "BITMAP " || start == "BITMAP\t") && line.count(',') == 5;
}

QList<QByteArray> Parameters(const QByteArray& text)
{
    QList<QByteArray> parts = text.split(',');
    for (QByteArray& part : parts)
        part = part.trimmed();
    return parts;
}

// "100 mm", "812 dot" or inches without a unit, as dots.
bool ReadLength(const QByteArray& text, int dpi, qint64* dots, bool zeroAllowed = false)
{
    QByteArray value = text.trimmed().toLower();
    double inchesPerUnit = 1;
    if (value.endsWith("mm")) {
        value.chop(2);
        inchesPerUnit = 1 / 25.4;
    } else if (value.endsWith("dot")) {
        value.chop(3);
        inchesPerUnit = 0;
    }
    bool ok = false;
    const double number = value.trimmed().toDouble(&ok);
    if (!ok || !std::isfinite(number) || number < 0 || (number == 0 && !zeroAllowed) ||
        number > 1e6)
        return false;
    *dots = inchesPerUnit > 0 ? HeadDots(number * inchesPerUnit, dpi) : qint64(number);
    return true;
}

} // namespace

TsplReader::TsplReader(LabelSink& sink, int dpi, bool setBitPrints)
    : LabelStreamReader(sink), m_dpi(dpi), m_setBitPrints(setBitPrints),
      m_widthDots(int(HeadDots(4, dpi))), m_heightDots(int(HeadDots(6, dpi)))
{
}

char TsplReader::statusByte(const PrinterCondition& condition)
{
    int status = 0;
    status |= condition.headOpen ? 0x01 : 0;
    status |= condition.paperJam ? 0x02 : 0;
    status |= condition.paperOut ? 0x04 : 0;
    status |= condition.ribbonOut ? 0x08 : 0;
    status |= condition.paused ? 0x10 : 0;
    return char(status);
}

void TsplReader::consume(const QByteArray& chunk)
{
    const qsizetype size = chunk.size();
    qsizetype i = 0;
    while (i < size) {
        if (m_inBitmap) {
            const qint64 take = qMin<qint64>(m_bitmap.remaining, size - i);
            if (m_bitmap.kept)
                m_bitmap.rows.append(chunk.constData() + i, take);
            m_bitmap.remaining -= take;
            i += take;
            if (m_bitmap.remaining == 0)
                endBitmap();
            continue;
        }
        const char c = chunk.at(i++);
        if (c == kEsc || !m_escape.isEmpty()) {
            m_escape += c;
            if (m_escape.size() == 2 && m_escape.at(1) != '!') {
                m_sink.error(QStringLiteral("<ESC> not followed by '!' (byte %1)")
                                 .arg(uchar(m_escape.at(1)), 2, 16, QLatin1Char('0')));
                m_escape.clear();
            } else if (m_escape.size() == 3) {
                escape(m_escape.at(2));
                m_escape.clear();
            }
            continue;
        }
        if (c == '\n') {
            const QByteArray line = m_line;
            m_line.clear();
            if (!m_lineTooLong)
                command(line, size - i);
            m_lineTooLong = false;
            continue;
        }
        if (m_lineTooLong)
            continue;
        m_line += c;
        if (m_line.size() > kMaxLine) {
            m_sink.error(
                QStringLiteral("a line longer than %1 bytes: %2").arg(kMaxLine).arg(Shown(m_line)));
            m_line.clear();
            m_lineTooLong = true;
        } else if (c == ',' && IsBitmapHeader(m_line)) {
            beginBitmap(m_line);
            m_line.clear();
        }
    }
}

void TsplReader::escape(char code)
{
    // <ESC>!R (reset), <ESC>!. (cancel) and the like change nothing here.
    if (code != '?')
        return;
    const PrinterCondition condition = m_sink.condition();
    if (!condition.silent)
        m_sink.send(QByteArray(1, statusByte(condition)));
}

void TsplReader::command(const QByteArray& rawLine, qsizetype unreadAfter)
{
    const QByteArray line = rawLine.trimmed();
    if (line.isEmpty())
        return;
    const qsizetype space = line.indexOf(' ');
    const QByteArray name = (space < 0 ? line : line.left(space)).toUpper();
    const QByteArray parameters = space < 0 ? QByteArray() : line.mid(space + 1).trimmed();
    const QList<QByteArray> values = Parameters(parameters);
    const auto malformed = [&] {
        m_sink.error(QStringLiteral("malformed command: %1").arg(Shown(line)));
    };
    qint64 a = 0;
    qint64 b = 0;
    if (name == "SIZE") {
        if (size(parameters))
            keepSetting(name, line);
    } else if (name == "GAP" || name == "BLINE") {
        if (values.size() != 2 || !ReadLength(values[0], m_dpi, &a, true) ||
            !ReadLength(values[1], m_dpi, &b, true))
            malformed();
        else
            keepSetting(name, line);
    } else if (name == "DIRECTION") {
        if (values.size() > 2 || !ReadInt(values[0], &a) || a < 0 || a > 1 ||
            (values.size() == 2 && (!ReadInt(values[1], &b) || b < 0 || b > 1)))
            malformed();
        else
            keepSetting(name, line);
    } else if (name == "REFERENCE") {
        if (values.size() != 2 || !ReadInt(values[0], &a) || !ReadInt(values[1], &b) || a < 0 ||
            b < 0 || a > DotCanvas::kMaxWidthDots || b > DotCanvas::kMaxHeightDots) {
            malformed();
        } else {
            m_referenceX = int(a);
            m_referenceY = int(b);
            keepSetting(name, line);
        }
    } else if (name == "DENSITY") {
        if (values.size() != 1 || !ReadInt(values[0], &a) || a < 0 || a > 15)
            malformed();
        else
            keepSetting(name, line);
    } else if (name == "SPEED") {
        bool ok = false;
        const double speed = parameters.toDouble(&ok);
        if (!ok || speed <= 0 || speed > 20)
            malformed();
        else
            keepSetting(name, line);
    } else if (name == "CLS") {
        canvas().clear();
    } else if (name == "PRINT") {
        print(parameters, unreadAfter);
    } else if (name == "BITMAP") {
        malformed(); // the line ended before the rows could start
    } else if (name == "SET") {
        keepSetting(name + ' ' + parameters.split(' ').value(0).toUpper(), line);
    } else if (name == "OFFSET" || name == "SHIFT" || name == "CODEPAGE" || name == "LIMITFEED" ||
               name == "HOME" || name == "FORMFEED" || name == "SOUND" || name == "COUNTRY") {
        keepSetting(name, line);
    } else {
        m_sink.error(QStringLiteral("unknown command: %1").arg(Shown(line)));
    }
}

bool TsplReader::size(const QByteArray& parameters)
{
    const QList<QByteArray> values = Parameters(parameters);
    qint64 width = 0;
    qint64 height = 0;
    if (values.size() != 2 || !ReadLength(values[0], m_dpi, &width) ||
        !ReadLength(values[1], m_dpi, &height)) {
        m_sink.error(QStringLiteral("malformed command: SIZE %1").arg(Shown(parameters)));
        return false;
    }
    if (!DotCanvas::sizeAllowed(width, height)) {
        m_sink.error(QStringLiteral("label size out of range: SIZE %1 (%2 x %3 dots)")
                         .arg(Shown(parameters))
                         .arg(width)
                         .arg(height));
        return false;
    }
    m_widthDots = int(width);
    m_heightDots = int(height);
    m_canvasReady = false;
    return true;
}

DotCanvas& TsplReader::canvas()
{
    if (!m_canvasReady) {
        m_canvas = DotCanvas(m_widthDots, m_heightDots, m_sink.keepImages());
        m_canvasReady = true;
    }
    return m_canvas;
}

void TsplReader::beginBitmap(const QByteArray& header)
{
    const QByteArray trimmed = header.trimmed();
    const QList<QByteArray> values = Parameters(trimmed.mid(7));
    qint64 x = 0;
    qint64 y = 0;
    qint64 widthBytes = 0;
    qint64 height = 0;
    qint64 mode = 0;
    if (!ReadInt(values[0], &x) || !ReadInt(values[1], &y) || !ReadInt(values[2], &widthBytes) ||
        !ReadInt(values[3], &height) || widthBytes <= 0 || height <= 0 || widthBytes > (1 << 20) ||
        height > (1 << 20)) {
        // Without a size the rows cannot be told from the commands after them.
        m_sink.error(QStringLiteral("malformed command: %1").arg(Shown(trimmed)));
        return;
    }
    m_bitmap = Bitmap();
    m_bitmap.header = trimmed.chopped(1);
    m_bitmap.remaining = widthBytes * height;
    m_inBitmap = true;
    const bool modeKnown = ReadInt(values[4], &mode) && mode >= 0 && mode <= 2;
    const DotCanvas& label = canvas();
    const qint64 left = x + m_referenceX;
    const qint64 top = y + m_referenceY;
    if (!modeKnown || x < 0 || y < 0) {
        m_sink.error(QStringLiteral("malformed command: %1").arg(Shown(trimmed)));
    } else if (m_bitmap.remaining > kMaxBitmapBytes) {
        m_sink.error(QStringLiteral("bitmap too large (%1 bytes): %2")
                         .arg(m_bitmap.remaining)
                         .arg(Shown(trimmed)));
    } else if (left + (widthBytes - 1) * 8 >= label.width() || top + height > label.height()) {
        // A last byte partly over the right edge is padding, judged by its dots.
        m_sink.error(QStringLiteral("bitmap outside the %1 x %2 dot label: %3")
                         .arg(label.width())
                         .arg(label.height())
                         .arg(Shown(trimmed)));
    } else {
        m_bitmap.x = int(left);
        m_bitmap.y = int(top);
        m_bitmap.widthBytes = int(widthBytes);
        m_bitmap.mode = int(mode);
        m_bitmap.kept = true;
        m_bitmap.rows.reserve(m_bitmap.remaining);
    }
}

void TsplReader::endBitmap()
{
    m_inBitmap = false;
    if (!m_bitmap.kept)
        return;
    const DotCanvas::Op op = m_bitmap.mode == 0   ? DotCanvas::Op::Overwrite
                             : m_bitmap.mode == 1 ? DotCanvas::Op::Or
                                                  : DotCanvas::Op::Xor;
    const qint64 clipped = canvas().draw(m_bitmap.x, m_bitmap.y, m_bitmap.widthBytes, m_bitmap.rows,
                                         op, m_setBitPrints);
    if (clipped > 0)
        m_sink.error(QStringLiteral("%1 printed dots outside the %2 x %3 dot label: %4")
                         .arg(clipped)
                         .arg(m_canvas.width())
                         .arg(m_canvas.height())
                         .arg(Shown(m_bitmap.header)));
    m_bitmap = Bitmap();
}

void TsplReader::print(const QByteArray& parameters, qsizetype unreadAfter)
{
    const QList<QByteArray> values = Parameters(parameters);
    qint64 sets = 0;
    qint64 copies = 1;
    if (values.size() > 2 || !ReadInt(values[0], &sets) || sets < 1 || sets > 999999999 ||
        (values.size() == 2 &&
         (!ReadInt(values[1], &copies) || copies < 1 || copies > 999999999))) {
        m_sink.error(QStringLiteral("malformed command: PRINT %1").arg(Shown(parameters)));
        return;
    }
    QStringList settings;
    for (const auto& setting : std::as_const(m_settings))
        settings << setting.second;
    settings << QStringLiteral("PRINT %1").arg(QString::fromLatin1(parameters));
    makeLabel(canvas().image(), settings, unreadAfter);
}

void TsplReader::keepSetting(const QByteArray& name, const QByteArray& line)
{
    for (auto& setting : m_settings) {
        if (setting.first == name) {
            setting.second = QString::fromLatin1(line);
            return;
        }
    }
    m_settings.append({name, QString::fromLatin1(line)});
}

void TsplReader::finish()
{
    if (m_inBitmap)
        m_sink.error(QStringLiteral("connection closed inside the rows of %1: %2 bytes missing")
                         .arg(Shown(m_bitmap.header))
                         .arg(m_bitmap.remaining));
    else if (!m_line.trimmed().isEmpty())
        m_sink.error(
            QStringLiteral("connection closed before the end of a line: %1").arg(Shown(m_line)));
    if (!m_escape.isEmpty())
        m_sink.error(QStringLiteral("connection closed inside an <ESC> sequence"));
}
