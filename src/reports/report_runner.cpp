#include "reports/report_runner.h"

#include "data/record_set.h"
#include "reports/page_output.h"
#include "reports/report_preview_form.h"
#include "reports/report_run.h"

namespace {

// No records: the designer's sample page of a window without a list.
class NoRecords : public ReportRecords
{
public:
    int Count() const override { return 0; }
    QString Text(int, const QString&) const override { return {}; }
};

// The first records only: a sample page need not lay out a long list.
class FirstRecords : public ReportRecords
{
public:
    FirstRecords(std::unique_ptr<ReportRecords> all, int limit)
        : m_all(std::move(all)), m_limit(limit)
    {
    }
    int Count() const override { return qMin(m_all->Count(), m_limit); }
    QString Text(int row, const QString& field) const override { return m_all->Text(row, field); }

private:
    std::unique_ptr<ReportRecords> m_all;
    int m_limit;
};

std::unique_ptr<ReportRecords> recordsOf(const ReportRun& run)
{
    std::unique_ptr<ReportRecords> records =
        run.records ? std::unique_ptr<ReportRecords>(new QueryRecords(*run.records))
                    : std::make_unique<NoRecords>();
    if (run.recordLimit >= 0)
        return std::make_unique<FirstRecords>(std::move(records), run.recordLimit);
    return records;
}

// The records of a list window and the report laid out over them, owned together.
class ListReport : public PageSource
{
public:
    explicit ListReport(const ReportRun& run)
        : m_records(recordsOf(run)),
          m_document(run.report, run.fields, *m_records, run.companyName, run.fillLastPage)
    {
        m_document.OnPageAdded = [this](int pages) {
            if (OnPageAdded)
                OnPageAdded(pages);
        };
    }
    void LayOut() { m_document.LayOut(); }
    int PageCount() const override { return m_document.PageCount(); }
    QSizeF PageSizeMm() const override { return m_document.PageSizeMm(); }
    void PaintPage(int index, QPainter& painter) const override
    {
        m_document.PaintPage(index, painter);
    }

private:
    std::unique_ptr<ReportRecords> m_records;
    ReportDocument m_document;
};

} // namespace

std::unique_ptr<PageSource> LayOutReport(const ReportRun& run)
{
    auto report = std::make_unique<ListReport>(run);
    report->LayOut();
    return report;
}

bool PrintReport(const ReportRun& run)
{
    // The list's current row stays where the operator left it.
    const int row = run.records ? run.records->RecNo() : -1;
    const bool printed = PrintPages(*LayOutReport(run), run.title);
    if (run.records && row >= 0 && row < run.records->RecordCount())
        run.records->SetRecNo(row);
    return printed;
}

TPrevForm* PreviewReport(const ReportRun& run, QWidget* owner)
{
    auto report = std::make_shared<ListReport>(run);
    TPrevForm* preview = TPrevForm::ShowPages(report, run.title, owner);
    report->LayOut();
    return preview;
}
