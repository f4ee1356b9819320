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
    bool pageNumbers = true; // "第 n 页 共 m 页" under every page
};

// One field the designer offers and the engine fills: record column and caption.
struct TPrintFields
{
    QString FieldName;
    QString Caption;
    QString TypeLetter = QStringLiteral("D");
    bool Master = true;
    bool Detail = true;
};
using TPrintFieldsArray = QList<TPrintFields>;

// The file format: {"format": "kwfast-report", "version": 1, ...}.
QByteArray ReportToJson(const ReportTemplate& report);
// Nothing, with the reason, when the text is no report of a version we read.
std::optional<ReportTemplate> ReportFromJson(const QByteArray& json, QString* error);

// What a new report of a list starts with: a title, one column per field.
ReportTemplate DefaultListReport(const QString& title, const TPrintFieldsArray& fields);
