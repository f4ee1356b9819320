#include "reports/user_list_report.h"

#include "reports/excel_export.h"
#include "reports/preview_form.h"
#include "reports/report_runner.h"
#include "session/app_globals.h"

void PreviewUserList(TKWQuery& users, QWidget* owner)
{
    const TExcelFieldArray columns{{QStringLiteral("USE_ID"), QStringLiteral("员工编号")},
                                   {QStringLiteral("USE_NAME"), QStringLiteral("员工姓名")},
                                   {QStringLiteral("STOP_RIGHT"), QStringLiteral("登陆权限")},
                                   {QStringLiteral("NOTE"), QStringLiteral("备注")},
                                   {QStringLiteral("CREATE_DATE"), QStringLiteral("建档日期")}};
    ReportRun run;
    for (const TExcelFieldName& c : columns)
        run.fields << TPrintFields{c.FieldName, c.Caption};
    run.title = QStringLiteral("用户列表");
    run.report = DefaultListReport(run.title, run.fields);
    // The list's page texts; the date goes on every page, so not in the footer.
    run.report.pageLine = QStringLiteral("共:{页数}页  第:{页号}页  打印日期:{打印日期}");
    for (ReportCell& cell : run.report.footer.cells)
        if (cell.text.contains(QStringLiteral("{打印日期}")))
            cell.text.clear();
    run.records = &users;
    run.companyName = AppGlobals.CompanyName;
    TPrevForm* preview = PreviewReport(run, owner);
    preview->ExcelSerial = true;
    preview->SetExcelVisible(true);
    preview->KWExcel->DataSet = &users;
    preview->KWExcel->ReportName = run.title;
    preview->ExcelFields = columns;
}
