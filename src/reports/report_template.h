#pragma once

#include <QList>
#include <QMarginsF>
#include <QSizeF>
#include <QString>
#include <optional>

// A list report as the operator lays it out: bands of cells on a page, all
// measures in millimetres. Kept as a small JSON file (see ReportToJson).
//
// Cell texts may hold, besides fixed text:
//   {单位名称}      the sender company (report variable)
//   {caption}       a master field: its value in the first record
//   [caption]       a detail field: its value in the record of the line
//   [合计:caption]  the sum of a field over all records (footer band)
//   [大写:caption]  that sum as an amount in Chinese words
//   [计数]          the number of records
//   {页号} {页数}   this page's number, the number of pages
//   {打印日期}      the day of printing, YYYY-MM-DD
// Captions are those of the print field list the report is made for.
//
// The head, detail and footer bands share columns: cell i of each is as wide
// as detail column i (AlignReportColumns), as the designer shows them.
enum class CellAlign { Left, Center, Right };

struct ReportCell
{
    QString text;
    double widthMm = 25;
    QString fontFamily = QStringLiteral("宋体");
    double fontPoints = 10;
    bool bold = false;
    CellAlign align = CellAlign::Left;
    bool border = true;
};

struct ReportBand
{
    double heightMm = 8;
    QList<ReportCell> cells; // left to right from the left margin
};

struct ReportTemplate
{
    QSizeF pageMm{210, 297}; // portrait size; `landscape` turns it
    bool landscape = false;
    QMarginsF marginsMm{15, 15, 15, 15};
    ReportBand title;        // first page only
    ReportBand head;         // top of every page
    ReportBand detail;       // once per record
    ReportBand footer;       // once, after the last record
    bool pageNumbers = true; // `pageLine` under every page
    QString pageLine = QStringLiteral("第 {页号} 页 共 {页数} 页");
};

// The ranges the designer offers; a template read from a file is held to
// them, so a hand-made file cannot make a page loop or a cell vanish.
namespace ReportLimits {
constexpr double kBandMinMm = 3, kBandMaxMm = 100;
constexpr double kColumnMinMm = 3, kColumnMaxMm = 400;
constexpr double kTitleMaxMm = 1000; // the title spans the page
constexpr double kPointsMin = 5, kPointsMax = 72;
constexpr double kPageMinMm = 50, kPageMaxMm = 1000;
constexpr double kMarginMaxMm = 50;
constexpr int kMostColumns = 200;
} // namespace ReportLimits

// Brings every measure into the ranges above and drops columns past the last.
void ClampReport(ReportTemplate& report);
// Gives the head, detail and footer bands that have cells the same number, each
// column as wide as the detail's: cell i of every band prints in column i,
// as the designer shows it (earlier files could give a footer other widths).
void AlignReportColumns(ReportTemplate& report);
// The width the bands may fill: the page's less its side margins.
double ReportContentWidthMm(const ReportTemplate& report);
// The columns' widths added up.
double ReportColumnsWidthMm(const ReportTemplate& report);

// One field the designer offers and the engine fills: record column and caption.
struct TPrintFields
{
    QString FieldName;
    QString Caption;
    QString TypeLetter = QStringLiteral("D");
    bool Detail = true;
    int Width = 0; // display width in characters; 0: not known
};
using TPrintFieldsArray = QList<TPrintFields>;

// The file format: {"format": "kwfast-report", "version": 1, ...}.
QByteArray ReportToJson(const ReportTemplate& report);
// Nothing, with the reason, when the text is no report of a version we read.
std::optional<ReportTemplate> ReportFromJson(const QByteArray& json, QString* error);

// What a new report of a list starts with: a title, one column per field, each
// as wide as its field's display width asks (the font made smaller and the page
// turned when they would not fit), the count and print date under the list.
ReportTemplate DefaultListReport(const QString& title, const TPrintFieldsArray& fields);
