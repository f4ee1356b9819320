#pragma once

#include <QList>
#include <QObject>
#include <QString>
#include <optional>

class TKWNDBGrid;
class TKWQuery;

// One column of an export: a field and its heading; in a footer list the
// footer's value and an optional label above it.
struct TExcelFieldName
{
    QString FieldName;
    QString Caption;
};
using TExcelFieldArray = QList<TExcelFieldName>;

// Copies a record set into a new .xlsx workbook with one sheet named after
// the report: headings in row 1, optionally a serial column "序号", one row
// per record, then the footers. Long values carry the text format so the
// spreadsheet keeps phone and order numbers as typed; other values that read
// as numbers are numbers, so a column can be summed. Every failure is
// reported here with a warning. GUI thread only.
class TKWExcel : public QObject
{
    Q_OBJECT
public:
    explicit TKWExcel(QObject* parent = nullptr);

    TKWQuery* DataSet = nullptr;
    QString ReportName;
    bool ID = false; // the serial column in front of the fields

    // Writes the workbook into the program's private folder and opens it
    // with the desktop's spreadsheet program (OpenDocument).
    void ExportToExcel(const TExcelFieldArray& fields, const TExcelFieldArray& footers);
    // Writes the workbook to `path`, replacing a file there only once the
    // new one is complete. False when a check or the writing failed.
    bool ExportToFile(const QString& path, const TExcelFieldArray& fields,
                      const TExcelFieldArray& footers);
    // The workbook the last ExportToExcel wrote; empty before.
    const QString& LastWorkbook() const { return m_lastWorkbook; }

private:
    bool checkSource() const;
    bool write(const QString& path, const TExcelFieldArray& fields, const TExcelFieldArray& footers,
               QString* error);

    QString m_lastWorkbook;
};

// Whether a value goes into a cell with the text format "@": longer than 10
// GBK bytes, or longer than 8 without a ".".
bool NeedsTextFormat(const QString& value);

// The number a value outside the text format is written as, when it reads as
// a plain number that the spreadsheet gives back digit for digit ("10",
// "-0.5"); nothing for any other text ("00012", "1,000", "1e3", " 5").
std::optional<double> GeneralCellNumber(const QString& value);

// The sheet name .xlsx allows for a report name: at most 31 characters and
// none of []:*?/\ (nor an apostrophe at either end).
QString SheetNameFor(const QString& reportName);

// The footer of the grid's first column (in the order shown) that shows
// `fieldName`; empty when the grid has at most one column, no such column
// or no footer value.
QString GetFooterText(const TKWNDBGrid& grid, const QString& fieldName);
