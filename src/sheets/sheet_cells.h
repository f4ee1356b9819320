#pragma once

#include "sheets/sheet_reader.h"

#include <QString>
#include <QStringList>
#include <QStringView>
#include <cstdint>
#include <optional>
#include <vector>

// What both workbook formats share: the reasons a read fails, the texts of
// numbers and dates, and the layout of the cells as the caller gets them.

enum class SheetFailure {
    None,
    Unreadable,
    NotWorkbook,
    Damaged,
    Encrypted,
    NoSheet,
    NoData,
    TooLarge,
    Stopped,
    ReaderMissing, // the .xls reading program could not be started
    TimedOut,      // the .xls reading program passed its time
};

// The largest sheet Excel makes; a reference beyond it is a damaged file.
constexpr int kMaxSheetRows = 1048576;
constexpr int kMaxSheetColumns = 16384;

// How a number format shows a number: plainly, as a date (maybe with a
// time), or as a time of day.
enum class DateKind : std::uint8_t {
    None,
    Date,
    Time,
};

// Excel's built-in date and time formats, with the Chinese ones (27-36, 50-58).
DateKind BuiltInKind(int id);

// Whether a format code shows a date or time: y m d h s outside quoted
// texts, escapes and [Red]-style sections; [h] [mm] [ss] count as time.
DateKind FormatKind(QStringView code);

// How a number format shows a number, as far as an import needs it: a date,
// the text as typed ("@"), a percent or zero padding ("000000"). Thousands
// separators, decimals and literal texts are left out: the text must still
// read as a number in a number field.
struct NumberShape
{
    enum class Kind : std::uint8_t {
        General,
        Date,
        Text,
        Percent,
        ZeroPad,
    };
    Kind kind = Kind::General;
    DateKind date = DateKind::None;
    int digits = 0; // decimals of a percent, width of zero padding
};

NumberShape BuiltInShape(int id);
NumberShape ShapeOf(QStringView code);

// A number's text under its shape.
QString ShapedText(double value, const NumberShape& shape, bool date1904);

// Beyond 15 digits a workbook's number is no longer the digits typed.
bool IsLongNumber(double value);

// "C5" to row 4, column 2; false for anything Excel could not have made.
bool ParseCellRef(QStringView ref, int* row, int* column);

// Office's escapes for characters XML cannot hold: _x000D_ is a CR.
QString DecodeEscapes(const QString& text);

// A number as Excel shows it in General: at most 15 significant digits, no
// trailing zeros, no float noise ("0.3" for 0.30000000000000004).
QString NumberText(double value);

// A serial day number under a date format: "YYYY-MM-DD" for whole days,
// "YYYY-MM-DD hh:mm:ss" with a time part, "hh:mm:ss" for a value below one
// day under a format that shows time. Out-of-range serials stay numbers.
QString SerialText(double serial, DateKind kind, bool date1904);

// "YYYY-MM-DD hh:mm:ss" (or with a "T") made "YYYY-MM-DD" at midnight.
QString DateTimeText(QStringView text);

// Collects the cells in any order and lays them out as a Sheet, keeping
// only the cells that hold text.
class SheetBuilder
{
public:
    explicit SheetBuilder(qint64 maxCells = SheetLimits().cells) : m_maxCells(maxCells) {}

    // row and column count from 0; empty texts are not kept. False once
    // more cells than allowed hold text.
    bool Set(int row, int column, QString text, bool longNumber = false);
    void Merge(int firstRow, int firstColumn, int lastRow, int lastColumn);

    // Nothing when no cell holds a value.
    std::optional<Sheet> Finish();

private:
    struct Cell
    {
        int row, column;
        QString text;
        bool longNumber;
    };
    struct Range
    {
        int firstRow, firstColumn, lastRow, lastColumn;
    };

    std::vector<Cell> m_cells;
    std::vector<Range> m_merges;
    qint64 m_maxCells;
};
