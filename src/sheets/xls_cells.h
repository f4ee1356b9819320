#pragma once

#include "sheets/sheet_cells.h"

#include <QByteArray>
#include <QString>
#include <functional>

class QIODevice;

// An .xls workbook is read by FreeXL in a child process of its own
// (kwfast-xls-reader): FreeXL reads past its buffers on some hostile files,
// and such a fault must cost the import of that file, not the program. The
// child writes the first sheet's cells as a stream of messages; the program
// reads them back. The stream is ours on both sides, but a child that dies
// half way leaves it cut short, so the reader checks every length.

// Child side: reads the first worksheet of `path` and writes its cells,
// progress and outcome to `out`. Returns the outcome it wrote.
SheetFailure WriteXlsCells(const QString& path, QIODevice& out);

// Program side: takes the stream in pieces as they arrive.
class XlsCellReader
{
public:
    using CellSink = std::function<bool(int row, int column, QString text, bool longNumber)>;
    // `cell` gets every cell; when it returns false the read ends as TooLarge.
    explicit XlsCellReader(CellSink cell) : m_cell(std::move(cell)) {}

    // Decodes what `bytes` completes. False once the stream is over: the
    // child's outcome arrived, the sink refused a cell, or the stream is
    // not one the child writes (Damaged).
    bool Feed(const QByteArray& bytes);
    // The outcome; Damaged while the child has not said it (cut short).
    SheetFailure Outcome() const { return m_outcome.value_or(SheetFailure::Damaged); }
    bool Finished() const { return m_outcome.has_value(); }
    int Permille() const { return m_permille; }

private:
    bool decodeOne();

    CellSink m_cell;
    QByteArray m_pending;
    qsizetype m_at = 0;
    std::optional<SheetFailure> m_outcome;
    int m_permille = 0;
};
