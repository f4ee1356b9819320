/*
 * Turns raw workbook cell values into the text a sheet shows and imports: numbers cut to 15
 * significant digits, date serials written as dates and times, stored date-times shortened, number
 * format codes sorted into dates, times or neither, A1 references parsed and _xHHHH_ escapes
 * decoded. SheetBuilder gathers cells through Set and merged ranges through Merge, then Finish
 * builds one rectangular table whose first row becomes the column names. Finish is meant to be
 * called once, after every Set and Merge, since it empties the gathered rows.
 */
#include "import/sheet_cells.h"

#include <QDate>
#include <QList>
#include <algorithm>
#include <charconv>
#include <cmath>

namespace {

// Drops the zeros after the decimal point of a mantissa written by to_chars.
void TrimFraction(char* begin, char** end)
{
    // "2.000" ends as "2" and "1.500" as "1.5"; a mantissa without a dot is left alone.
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
    // Seconds of one day, e.g. 3661 gives "01:01:01".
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
    // Whole numbers below 1e15 are written as integers, with no fraction or exponent.
    if (magnitude < 1e15 && value == std::trunc(value))
        return QString::number(static_cast<qint64>(value));

    // Excel keeps 15 significant digits; the 16th and 17th are float noise.
    const int exponent = static_cast<int>(std::floor(std::log10(magnitude)));
    char text[64];
    char* end;
    // Fixed notation gets 14 - exponent decimals, 15 significant digits in all: 0.1 + 0.2 has
    // exponent -1, so 15 decimals give "0.300000000000000", trimmed to "0.3".
    if (exponent >= -10 && exponent < 15) {
        end =
            std::to_chars(text, text + sizeof text, value, std::chars_format::fixed, 14 - exponent)
                .ptr;
        TrimFraction(text, &end);
        return QString::fromLatin1(text, end - text);
    }
    // Beyond that range, 1.5e20 is written "1.50000000000000e+20"; the mantissa is trimmed and the
    // power kept as written, giving "1.5E+20".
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
    // Rounding to whole seconds first lets a fraction just short of midnight count as the next day
    // instead of showing 23:59:59.
    const qint64 total = std::llround(serial * 86400.0);
    const qint64 days = total / 86400;
    const int seconds = static_cast<int>(total % 86400);
    // A time format on a serial below 1 shows the time of day alone; day 0 under a date format
    // still shows a date.
    if (days == 0 && kind == DateKind::Time)
        return TimeText(seconds);

    QString date;
    if (!date1904 && days == 60) {
        // Excel counts 1900 as a leap year (as Lotus 1-2-3 did): day 60 is
        // the 29th of February that never was.
        date = QStringLiteral("1900-02-29");
    } else {
        // Below day 60 the count starts one day later, so serial 1 is 1900-01-01, and from day 61
        // on it starts at 1899-12-30, so 61 is 1900-03-01.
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
    // Only a dot after the last colon is taken as a fraction of a second, so a text with no time
    // keeps its dots.
    if (colon > 0 && dot > colon)
        result.truncate(dot); // fractions of a second
    // A 19-character date-time at exactly midnight keeps only its 10-character day.
    if (result.size() == 19 && result.endsWith(QLatin1String(" 00:00:00")))
        result.truncate(10);
    return result;
}

DateKind BuiltInKind(int id)
{
    // Built-in format ids outside these lists give None, so their numbers are written as numbers.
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
        // Quoted literal text never makes a format a date; an unclosed quote ends the scan.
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
            // Elapsed-time brackets such as [h] or [mm] count as a time; any other bracketed part
            // is skipped.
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
            // "m" counts as a date on its own; with "h" or "s" beside it the format is a time, so
            // "yyyy-mm-dd" gives Date, "h:mm" Time and "0.00" None.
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

bool ParseCellRef(QStringView ref, int* row, int* column)
{
    qsizetype i = 0;
    int c = 0;
    // Only ASCII letters and digits are taken; checking the limits inside each loop keeps the sums
    // from overflowing.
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
    // A reference needs letters, then digits, then nothing more and a row of at least 1: "B3"
    // gives row 2, column 1, while "3B", "B", "B0" and "" fail.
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
        // An escape needs all seven characters "_x", four hex digits, "_"; one whose digits do not
        // parse is copied unchanged.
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

void SheetBuilder::Set(int row, int column, QString text)
{
    // Empty values are dropped, so cells that carry only a style neither add a row nor widen the
    // sheet.
    if (text.isEmpty())
        return;
    // Cells are expected row by row; a row that comes back after another one is given a new entry,
    // which Finish merges.
    if (rows_.empty() || rows_.back().index != row) {
        rows_.push_back({row, {}});
        rows_.back().cells.reserve(std::max(lastColumn_, column) + 1);
    }
    QStringList& cells = rows_.back().cells;
    if (cells.size() <= column)
        cells.resize(column + 1);
    cells[column] = std::move(text);
    lastRow_ = std::max(lastRow_, row);
    lastColumn_ = std::max(lastColumn_, column);
}

void SheetBuilder::Merge(int firstRow, int firstColumn, int lastRow, int lastColumn)
{
    merges_.push_back({firstRow, firstColumn, lastRow, lastColumn});
}

std::optional<Sheet> SheetBuilder::Finish()
{
    // No value in any row, the header row included, gives no sheet at all.
    if (lastRow_ < 0)
        return std::nullopt;

    // The width is the furthest column holding a value anywhere, so nothing
    // beyond the last header is lost (its header text is empty). Cells with
    // only a style do not count: Excel writes those far to the right.
    const qsizetype width = lastColumn_ + 1;
    // Missing rows share one empty row until written to.
    const QStringList blank(width);
    QList<QStringList> table(lastRow_ + 1, blank);
    std::vector<bool> seen(table.size());
    for (Row& row : rows_) {
        row.cells.resize(width);
        if (!seen[row.index]) {
            seen[row.index] = true;
            table[row.index] = std::move(row.cells);
            continue;
        }
        QStringList& target = table[row.index]; // a row given twice: later cells win
        for (qsizetype i = 0; i < width; ++i) {
            if (!row.cells.at(i).isEmpty())
                target[i] = row.cells.at(i);
        }
    }
    rows_.clear();

    // A merge repeats its value over the cells it covers, as far as the data
    // goes: it never widens the sheet nor adds rows. Valid merges never
    // overlap, so they cover the table at most once.
    qint64 budget = qint64(table.size()) * width;
    for (const Range& m : merges_) {
        if (m.firstRow > lastRow_ || m.firstColumn > lastColumn_)
            continue;
        const int lastRow = std::min(m.lastRow, lastRow_);
        const int lastColumn = std::min(m.lastColumn, lastColumn_);
        budget -= qint64(lastRow - m.firstRow + 1) * (lastColumn - m.firstColumn + 1);
        if (budget < 0)
            break;
        // A merge takes the value of its top-left cell; an empty one leaves the covered cells as
        // they were, and a merge on the first row repeats a column name.
        const QString value = table.at(m.firstRow).at(m.firstColumn);
        if (value.isEmpty())
            continue;
        for (int r = m.firstRow; r <= lastRow; ++r) {
            QStringList& cells = table[r];
            for (int c = m.firstColumn; c <= lastColumn; ++c)
                cells[c] = value;
        }
    }

    Sheet sheet;
    // Since lastRow_ is at least 0, the table has a first row to take.
    sheet.columns = table.takeFirst();
    sheet.rows = std::move(table);
    return sheet;
}
