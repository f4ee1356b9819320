#pragma once

#include "import/sheet_reader.h"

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

// Collects the cells in any order and lays them out as a Sheet.
class SheetBuilder
{
public:
    // row and column count from 0; empty texts are not kept.
    void Set(int row, int column, QString text);
    void Merge(int firstRow, int firstColumn, int lastRow, int lastColumn);

    // Nothing when no cell holds a value.
    std::optional<Sheet> Finish();

private:
    struct Row
    {
        int index;
        QStringList cells;
    };
    struct Range
    {
        int firstRow, firstColumn, lastRow, lastColumn;
    };

    std::vector<Row> rows_;
    std::vector<Range> merges_;
    int lastRow_ = -1;
    int lastColumn_ = -1;
};
