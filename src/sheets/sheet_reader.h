#pragma once

#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>
#include <atomic>
#include <initializer_list>
#include <optional>
#include <utility>

// One row of a sheet: only the cells that hold text, in column order, so a
// single cell far to the right costs no more than one in the first column.
class SheetRow
{
public:
    SheetRow() = default;
    // From the texts of columns 0, 1, 2 …; empty texts are not kept.
    SheetRow(const QStringList& texts); // NOLINT: rows are written as lists
    SheetRow(std::initializer_list<QString> texts) : SheetRow(QStringList(texts)) {}

    // The text of a column; empty where the row holds nothing.
    QString value(int column) const;
    // Sets a column's text; an empty text removes the cell.
    void set(int column, QString text);
    // The cells that hold text, as (column, text) in column order.
    const QList<std::pair<int, QString>>& cells() const { return m_cells; }
    bool isEmpty() const { return m_cells.isEmpty(); }
    // One past the last column holding text.
    int width() const { return m_cells.isEmpty() ? 0 : m_cells.constLast().first + 1; }
    // Columns 0 … width - 1 as texts.
    QStringList texts(int width) const;

    friend bool operator==(const SheetRow&, const SheetRow&) = default;

private:
    QList<std::pair<int, QString>> m_cells;
};

// The first worksheet of a workbook as texts: `columns` are the first row's
// texts, as many as the widest row needs; `rows` are the rows below it.
struct Sheet
{
    QStringList columns;
    QList<SheetRow> rows;
    // Cells whose number has more than 15 digits: the workbook keeps only
    // 15, so their text is not what was typed. (index into rows, column).
    QSet<std::pair<int, int>> longNumbers;
};

// How long the program waits for its .xls reader process (xls_child.h), in
// milliseconds. The reader's own bounds (processor time, memory) do not
// cover one that blocks or idles.
struct XlsChildBounds
{
    // Saying nothing at all; the .xls library opens the whole file before
    // the first cell, which takes seconds for the largest sheet.
    int silenceMs = 60'000;
    // The whole read; the reader has 300 s of processor time.
    int totalMs = 600'000;
    // Ending once it has said its outcome.
    int exitMs = 5'000;
};

// Bounds a hostile workbook cannot pass: memory and time stay small
// whatever the file claims.
struct SheetLimits
{
    // Inflated bytes of one zip part.
    qint64 partBytes = qint64(128) << 20;
    // Inflated to compressed bytes of one part, checked past the first 4 MB;
    // a real sheet stays far below, a zip bomb far above.
    int ratio = 200;
    qint64 cells = 2'000'000;
    qint64 strings = 2'000'000;
    // How long an .xls reader process may take.
    XlsChildBounds xlsChild;
};

// Lets the thread that waits for a read follow it and stop it.
struct SheetReadControl
{
    std::atomic<int> permille{0};
    std::atomic<bool> stop{false};
};

// Reads the first worksheet of an .xlsx or .xls file. A file that is not a
// workbook, is damaged, encrypted, empty or too large gives nothing and the
// reason; so does a read stopped through `control`. Any thread; touches no
// widget.
std::optional<Sheet> ReadFirstSheet(const QString& path, QString* error,
                                    SheetReadControl* control = nullptr,
                                    const SheetLimits& limits = {});
