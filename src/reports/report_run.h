#pragma once

#include "reports/page_source.h"
#include "reports/report_template.h"

#include <QDate>
#include <QHash>
#include <QList>
#include <QRectF>
#include <QStringList>
#include <functional>
#include <optional>

class TKWQuery;

// The rows a report prints, by field name; rows count from 0.
class ReportRecords
{
public:
    virtual ~ReportRecords() = default;
    virtual int Count() const = 0;
    // Empty for a row or field that does not exist.
    virtual QString Text(int row, const QString& fieldName) const = 0;
};

// A list window's record set as report rows; the texts its grid shows.
// The record set must outlive this and keep its rows while a report runs.
class QueryRecords : public ReportRecords
{
public:
    explicit QueryRecords(const TKWQuery& query) : m_query(query) {}
    int Count() const override;
    QString Text(int row, const QString& fieldName) const override;

private:
    const TKWQuery& m_query;
    mutable QHash<QString, int> m_columns; // FieldIndex searches the columns
};

// The values behind the placeholders of cell texts (see report_template.h).
// Pure: the same inputs give the same text, and no device is needed.
class ReportTextExpander
{
public:
    ReportTextExpander(const TPrintFieldsArray& fields, const ReportRecords& records,
                       QString company, QDate printDate);
    // `row`: the record the band stands for, -1 for none; `page` counts from 1.
    QString Expand(const QString& text, int row, int page, int pages) const;

private:
    // Nothing when `name` means no placeholder, so the text stays as typed.
    std::optional<QString> master(const QString& name, int page, int pages) const;
    std::optional<QString> detail(const QString& name, int row) const;
    std::optional<QString> sum(const QString& caption) const;

    QHash<QString, QString> m_fieldByCaption;
    const ReportRecords& m_records;
    QString m_company;
    QDate m_printDate;
    mutable QHash<QString, QString> m_sums;
};

// A sum as printed: at most two decimals, no trailing zeros.
QString FormatReportNumber(double value);

enum class BandKind { Title, Head, Detail, Filler, Footer };

// One band placed on a page; `row` is the record of a detail band, else -1.
struct PlacedBand
{
    BandKind kind;
    int row = -1;
    double topMm = 0;
};

struct ReportPage
{
    QList<PlacedBand> bands;
};

// The page as printed (the template's size, turned when landscape).
QSizeF ReportPageSizeMm(const ReportTemplate& report);
// Room left under the bands for the page number line.
constexpr double kPageNumberMm = 6;

// Lays `records` rows out into pages, handing each page over when it is full.
void PaginateReport(const ReportTemplate& report, int records, bool fillLastPage,
                    const std::function<void(const ReportPage&)>& pageDone);

// A report over records, laid out into pages for the preview, the printer
// and PDF files. The records must outlive it.
class ReportDocument : public PageSource
{
public:
    ReportDocument(ReportTemplate report, const TPrintFieldsArray& fields,
                   const ReportRecords& records, QString company, bool fillLastPage);

    // Lays the records out again; OnPageAdded hears of each page.
    void LayOut();

    int PageCount() const override { return int(m_pages.size()); }
    QSizeF PageSizeMm() const override { return ReportPageSizeMm(m_report); }
    void PaintPage(int index, QPainter& painter) const override;

    const QList<ReportPage>& Pages() const { return m_pages; }
    // The texts of a placed band's cells, left to right, as they print.
    QStringList CellTexts(int page, const PlacedBand& band) const;

private:
    const ReportBand& band(BandKind kind) const;
    int recordOf(int page, const PlacedBand& band) const;

    ReportTemplate m_report;
    const ReportRecords& m_records;
    ReportTextExpander m_texts;
    bool m_fillLastPage;
    QList<ReportPage> m_pages;
};
