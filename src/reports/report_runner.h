#pragma once

#include "reports/report_template.h"

#include <memory>

class PageSource;
class QWidget;
class TKWQuery;
class TPrevForm;

// A report of a list, ready to run: the template and what fills it.
struct ReportRun
{
    ReportTemplate report;
    TPrintFieldsArray fields;
    TKWQuery* records = nullptr;
    QString title;       // the job's and the preview's title
    QString companyName; // {单位名称}
    bool fillLastPage = false;
    int recordLimit = -1; // a sample: at most so many records; -1 all
};

// The report's pages; nothing when it cannot be laid out (no records).
std::unique_ptr<PageSource> LayOutReport(const ReportRun& run);
// Lays the report out and prints it on the default printer; the records'
// current row is kept. False when it did not print (said why).
bool PrintReport(const ReportRun& run);
// Shows the report in a preview window of its own (not waited for), which
// counts the pages as they are laid out.
TPrevForm* PreviewReport(const ReportRun& run, QWidget* owner);
