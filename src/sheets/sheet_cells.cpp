#include "sheets/sheet_cells.h"

#include <QDate>
#include <QList>
#include <QRegularExpression>
#include <algorithm>
#include <charconv>
#include <cmath>
#include <map>
#include <queue>

namespace {

// Drops the zeros after the decimal point of a mantissa written by to_chars.
void TrimFraction(char* begin, char** end)
{
    char* dot = std::find(begin, *end, '.');
    if (dot == *end)
        return;
    char* last = *end;
    while (last > dot + 1 && last[-1] == '0')
        --last;
    if (last == dot + 1)
        last = dot;
    *end = last;
}

QString TimeText(int seconds)
{
    return QString::asprintf("%02d:%02d:%02d", seconds / 3600, seconds / 60 % 60, seconds % 60);
}

} // namespace

QString NumberText(double value)
{
    if (!std::isfinite(value))
        return QStringLiteral("#NUM!");
    if (value == 0)
        return QStringLiteral("0"); // also -0
    const double magnitude = std::fabs(value);
    if (magnitude < 1e15 && value == std::trunc(value))
        return QString::number(static_cast<qint64>(value));

    // Excel keeps 15 significant digits; the 16th and 17th are float noise.
    const int exponent = static_cast<int>(std::floor(std::log10(magnitude)));
    char text[64];
    char* end;
    if (exponent >= -10 && exponent < 15) {
        end =
            std::to_chars(text, text + sizeof text, value, std::chars_format::fixed, 14 - exponent)
                .ptr;
        TrimFraction(text, &end);
        return QString::fromLatin1(text, end - text);
    }
    end = std::to_chars(text, text + sizeof text, value, std::chars_format::scientific, 14).ptr;
    char* e = std::find(text, end, 'e');
    const QString power = QString::fromLatin1(e + 1, end - e - 1);
    TrimFraction(text, &e);
    return QString::fromLatin1(text, e - text) + u'E' + power;
}

QString SerialText(double serial, DateKind kind, bool date1904)
{
    // 2958466 is 10000-01-01, beyond what Excel shows as a date.
    if (kind == DateKind::None || !std::isfinite(serial) || serial < 0 || serial >= 2958466)
        return NumberText(serial);
    const qint64 total = std::llround(serial * 86400.0);
    const qint64 days = total / 86400;
    const int seconds = static_cast<int>(total % 86400);
    if (days == 0 && kind == DateKind::Time)
        return TimeText(seconds);

    QString date;
    if (!date1904 && days == 60) {
        // Excel counts 1900 as a leap year (as Lotus 1-2-3 did): day 60 is
        // the 29th of February that never was.
        date = QStringLiteral("1900-02-29");
    } else {
        const QDate base =
            date1904 ? QDate(1904, 1, 1) : (days < 60 ? QDate(1899, 12, 31) : QDate(1899, 12, 30));
        const QDate day = base.addDays(days);
        date = QString::asprintf("%04d-%02d-%02d", day.year(), day.month(), day.day());
    }
    return seconds == 0 ? date : date + u' ' + TimeText(seconds);
}

QString DateTimeText(QStringView text)
{
    QString result = text.trimmed().toString();
    if (result.size() > 10 && result.at(10) == u'T')
        result[10] = u' ';
    if (result.endsWith(u'Z'))
        result.chop(1);
    const qsizetype colon = result.lastIndexOf(u':');
    const qsizetype dot = result.lastIndexOf(u'.');
    if (colon > 0 && dot > colon)
        result.truncate(dot); // fractions of a second
    if (result.size() == 19 && result.endsWith(QLatin1String(" 00:00:00")))
        result.truncate(10);
    return result;
}

DateKind BuiltInKind(int id)
{
    if ((id >= 14 && id <= 17) || (id >= 27 && id <= 31) || id == 36 || (id >= 50 && id <= 54) ||
        id == 57 || id == 58)
        return DateKind::Date;
    if ((id >= 18 && id <= 22) || (id >= 32 && id <= 35) || (id >= 45 && id <= 47) || id == 55 ||
        id == 56)
        return DateKind::Time;
    return DateKind::None;
}

DateKind FormatKind(QStringView code)
{
    bool date = false;
    bool time = false;
    for (qsizetype i = 0; i < code.size(); ++i) {
        switch (code.at(i).unicode()) {
        case u'"': {
            const qsizetype end = code.indexOf(u'"', i + 1);
            i = end < 0 ? code.size() : end;
            break;
        }
        case u'\\':
        case u'_':
        case u'*':
            ++i; // the next character is literal (or padding)
            break;
        case u'[': {
            qsizetype end = code.indexOf(u']', i + 1);
            if (end < 0)
                end = code.size();
            const QStringView inside = code.mid(i + 1, end - i - 1);
            const bool elapsed =
                !inside.isEmpty() && std::all_of(inside.begin(), inside.end(), [](QChar c) {
                    const char16_t lower = c.toLower().unicode();
                    return lower == u'h' || lower == u'm' || lower == u's';
                });
            date = date || elapsed;
            time = time || elapsed;
            i = end;
            break;
        }
        default:
            switch (code.at(i).toLower().unicode()) {
            case u'y':
            case u'm':
            case u'd':
                date = true;
                break;
            case u'h':
            case u's':
                date = time = true;
                break;
            default:
                break;
            }
        }
    }
    return !date ? DateKind::None : time ? DateKind::Time : DateKind::Date;
}

NumberShape BuiltInShape(int id)
{
    switch (id) {
    case 9:
        return {NumberShape::Kind::Percent, DateKind::None, 0};
    case 10:
        return {NumberShape::Kind::Percent, DateKind::None, 2};
    case 49:
        return {NumberShape::Kind::Text, DateKind::None, 0};
    default:
        break;
    }
    const DateKind date = BuiltInKind(id);
    return {date == DateKind::None ? NumberShape::Kind::General : NumberShape::Kind::Date, date, 0};
}

NumberShape ShapeOf(QStringView code)
{
    const DateKind date = FormatKind(code);
    if (date != DateKind::None)
        return {NumberShape::Kind::Date, date, 0};
    // The first section shows positive numbers and zero; colours and
    // locales in brackets change no digit.
    QString section;
    for (qsizetype i = 0; i < code.size() && code.at(i) != u';'; ++i) {
        if (code.at(i) == u'[') {
            const qsizetype end = code.indexOf(u']', i);
            i = end < 0 ? code.size() : end;
            continue;
        }
        section.append(code.at(i));
    }
    section = section.trimmed();
    static const QRegularExpression zeros(QStringLiteral("^0{2,}$"));
    static const QRegularExpression percent(QStringLiteral("^0(\\.(0+))?%$"));
    if (section == u"@")
        return {NumberShape::Kind::Text, DateKind::None, 0};
    if (zeros.match(section).hasMatch())
        return {NumberShape::Kind::ZeroPad, DateKind::None, int(section.size())};
    if (const QRegularExpressionMatch m = percent.match(section); m.hasMatch())
        return {NumberShape::Kind::Percent, DateKind::None, int(m.capturedLength(2))};
    return {};
}

bool IsLongNumber(double value)
{
    return std::isfinite(value) && std::fabs(value) >= 1e15;
}

QString ShapedText(double value, const NumberShape& shape, bool date1904)
{
    switch (shape.kind) {
    case NumberShape::Kind::Date:
        return SerialText(value, shape.date, date1904);
    case NumberShape::Kind::ZeroPad:
        // Only whole numbers: rounding a fraction away would lose it.
        if (value == std::trunc(value) && !IsLongNumber(value)) {
            const QString digits = QString::number(qint64(std::fabs(value)));
            return (value < 0 ? QStringLiteral("-") : QString()) +
                   digits.rightJustified(shape.digits, u'0');
        }
        break;
    case NumberShape::Kind::Percent:
        if (std::isfinite(value) && !IsLongNumber(value * 100))
            return QString::number(value * 100, 'f', shape.digits) + u'%';
        break;
    case NumberShape::Kind::General:
    case NumberShape::Kind::Text:
        break;
    }
    return NumberText(value);
}

bool ParseCellRef(QStringView ref, int* row, int* column)
{
    qsizetype i = 0;
    int c = 0;
    for (; i < ref.size() && ref.at(i).isLetter() && ref.at(i).unicode() < 128; ++i) {
        c = c * 26 + (ref.at(i).toUpper().unicode() - u'A' + 1);
        if (c > kMaxSheetColumns)
            return false;
    }
    const qsizetype letters = i;
    int r = 0;
    for (; i < ref.size() && ref.at(i).isDigit() && ref.at(i).unicode() < 128; ++i) {
        r = r * 10 + (ref.at(i).unicode() - u'0');
        if (r > kMaxSheetRows)
            return false;
    }
    if (letters == 0 || i == letters || i != ref.size() || r < 1)
        return false;
    *row = r - 1;
    *column = c - 1;
    return true;
}

QString DecodeEscapes(const QString& text)
{
    if (!text.contains(u"_x"))
        return text;
    QString result;
    result.reserve(text.size());
    for (qsizetype i = 0; i < text.size();) {
        if (text.at(i) == u'_' && i + 6 < text.size() && text.at(i + 1) == u'x' &&
            text.at(i + 6) == u'_') {
            bool ok = false;
            const uint code = QStringView(text).mid(i + 2, 4).toUInt(&ok, 16);
            if (ok) {
                result.append(QChar(char16_t(code)));
                i += 7;
                continue;
            }
        }
        result.append(text.at(i++));
    }
    return result;
}

bool SheetBuilder::Set(int row, int column, QString text, bool longNumber)
{
    if (text.isEmpty())
        return true;
    if (qint64(m_cells.size()) >= m_maxCells)
        return false;
    m_cells.push_back({row, column, std::move(text), longNumber});
    return true;
}

void SheetBuilder::Merge(int firstRow, int firstColumn, int lastRow, int lastColumn)
{
    m_merges.push_back({firstRow, firstColumn, lastRow, lastColumn});
}

std::optional<Sheet> SheetBuilder::Finish()
{
    // Row by row, left to right; of a cell given twice the later one wins.
    std::stable_sort(m_cells.begin(), m_cells.end(), [](const Cell& a, const Cell& b) {
        return a.row != b.row ? a.row < b.row : a.column < b.column;
    });
    const auto same = [](const Cell& a, const Cell& b) {
        return a.row == b.row && a.column == b.column;
    };
    for (size_t i = 0; i + 1 < m_cells.size(); ++i)
        if (same(m_cells[i], m_cells[i + 1]))
            m_cells[i].text.clear();

    // A merged range shows its top-left cell only, as a spreadsheet does:
    // whatever the other cells hold is hidden. The ranges open over the
    // rows swept, so each cell is looked up among those of its row alone.
    std::sort(m_merges.begin(), m_merges.end(),
              [](const Range& a, const Range& b) { return a.firstRow < b.firstRow; });
    std::multimap<int, Range> open; // by first column
    using Open = std::multimap<int, Range>::iterator;
    const auto closesFirst = [](const Open& a, const Open& b) {
        return a->second.lastRow > b->second.lastRow;
    };
    std::priority_queue<Open, std::vector<Open>, decltype(closesFirst)> closing(closesFirst);
    size_t nextMerge = 0;
    const auto covered = [&](const Cell& cell) {
        for (; nextMerge < m_merges.size() && m_merges[nextMerge].firstRow <= cell.row; ++nextMerge)
            closing.push(open.emplace(m_merges[nextMerge].firstColumn, m_merges[nextMerge]));
        while (!closing.empty() && closing.top()->second.lastRow < cell.row) {
            open.erase(closing.top());
            closing.pop();
        }
        auto it = open.upper_bound(cell.column);
        if (it == open.begin())
            return false;
        const Range& range = std::prev(it)->second;
        return cell.column <= range.lastColumn &&
               (cell.row != range.firstRow || cell.column != range.firstColumn);
    };

    Sheet sheet;
    int width = 0;
    for (Cell& cell : m_cells) {
        if (cell.text.isEmpty() || covered(cell))
            continue;
        if (cell.row == 0) {
            if (sheet.columns.size() <= cell.column)
                sheet.columns.resize(cell.column + 1);
            sheet.columns[cell.column] = std::move(cell.text);
        } else {
            // Rows without text in between stay empty rows.
            if (sheet.rows.size() < cell.row)
                sheet.rows.resize(cell.row);
            sheet.rows[cell.row - 1].set(cell.column, std::move(cell.text));
            if (cell.longNumber)
                sheet.longNumbers.insert({cell.row - 1, cell.column});
        }
        width = std::max(width, cell.column + 1);
    }
    m_cells.clear();
    m_merges.clear();
    if (width == 0)
        return std::nullopt;
    // The columns reach the furthest cell holding a value anywhere, so the
    // grid shows it; its header text may be empty.
    sheet.columns.resize(width);
    return sheet;
}
