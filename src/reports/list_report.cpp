/*
 * Opens the report preview on a list window's rows, using the default list layout built from the
 * given columns. It also points the preview's spreadsheet export at the same rows, title and
 * column list.
 */
#include "reports/list_report.h"

#include "reports/report_preview_form.h"
#include "reports/report_runner.h"
#include "session/app_globals.h"

void PreviewListReport(TKWQuery& rows, const QString& title, const TExcelFieldArray& columns,
                       QWidget* owner)
{
    ReportRun run;
    for (const TExcelFieldName& c : columns)
        run.fields << TPrintFields{c.FieldName, c.Caption};
    run.title = title;
    run.report = DefaultListReport(run.title, run.fields);
    // The list's page texts; the date goes on every page, so not in the footer.
    run.report.pageLine = QStringLiteral("共:{页数}页  第:{页号}页  打印日期:{打印日期}");
    // The page line already carries the print date on every page, so any footer cell that still
    // contains it is emptied to avoid printing it twice.
    for (ReportCell& cell : run.report.footer.cells)
        if (cell.text.contains(QStringLiteral("{打印日期}")))
            cell.text.clear();
    run.records = &rows;
    run.companyName = AppGlobals.CompanyName;
    TPrevForm* preview = PreviewReport(run, owner);
    // The spreadsheet export from the preview starts with a serial column.
    preview->ExcelSerial = true;
    preview->SetExcelVisible(true);
    preview->KWExcel->DataSet = &rows;
    preview->KWExcel->ReportName = run.title;
    preview->ExcelFields = columns;
}
