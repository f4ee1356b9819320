/*
 * Provides the print log list and one record's print history, both over the print log table.
 * setUpRows gives both forms the same record set and grid columns, which PrintLogFields builds
 * from PrintLogColumns. The list form keeps a PrintLogFilter of two dates and a find condition,
 * and Reload turns that filter into the statement and reads the rows again. Find, print and delete
 * arrive through the frame's overridden handlers; refresh and export come from the filter bar's
 * own buttons.
 */
#include "records/print_log_form.h"

#include "controls/find_form.h"
#include "controls/grid.h"
#include "controls/slot_guard.h"
#include "data/connection.h"
#include "data/record_set.h"
#include "platform/clock.h"
#include "platform/prompts.h"
#include "reports/list_report.h"
#include "session/app_globals.h"

#include <QAbstractButton>
#include <QDateEdit>
#include <QDir>
#include <QHBoxLayout>
#include <QHash>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

// The same names and captions feed both the report and the workbook, so both show the columns in
// the order PrintLogColumns gives.
TExcelFieldArray listColumns()
{
    TExcelFieldArray columns;
    for (const auto& [name, caption] : PrintLogColumns())
        columns << TExcelFieldName{name, caption};
    return columns;
}

// Shared by both forms. The grid gets the form name, the user and the grid settings table, and
// each form passes its own name.
void setUpRows(TKWQuery& rows, TKWNDBGrid& grid, const QString& formName)
{
    rows.DatabaseName = kDatabaseName;
    rows.SetTableName(kPrintLogTable);
    rows.SetFieldsData(PrintLogFields());
    TKWNDBGrid::SetListGrid(&rows, &grid);
    grid.FormName = formName;
    grid.SetTableName = QStringLiteral("SYS_DBGRID_SET_TABLE");
    grid.DataBaseName = kDatabaseName;
    grid.UserID = AppGlobals.UserID;
    grid.SetFullRows(true);
    grid.SetFieldsData(PrintLogFields());
    grid.SetFooterVisible(false);
}

QDateEdit* dateEdit(const QDate& date, const QString& name, QWidget* parent)
{
    auto* edit = new QDateEdit(date, parent);
    edit->setDisplayFormat(QStringLiteral("yyyy-MM-dd"));
    edit->setCalendarPopup(true);
    edit->setAccessibleName(name);
    return edit;
}

// Characters a column shows (a Chinese one counts two): a record key,
// "快运电子面单", the longest offered reason whole.
int DisplayWidthOf(const QString& column)
{
    static const QHash<QString, int> widths{
        {QStringLiteral("PRINT_TIME"), 19},      {QStringLiteral("CLIENT_RECORD_ID"), 13},
        {QStringLiteral("CLIENT_ORDER_ID"), 13}, {QStringLiteral("FAST_NAME"), 14},
        {QStringLiteral("PRINT_REASON"), 21},    {QStringLiteral("PRINTER_NAME"), 14},
        {QStringLiteral("PRINT_COPIES"), 5},     {QStringLiteral("PRINT_DESK"), 12},
        {QStringLiteral("PRINT_JOB"), 30}};
    // Columns not listed here, PRINT_DATE among them, get a width of 10.
    return widths.value(column, 10);
}

} // namespace

TFieldsDataArray PrintLogFields()
{
    TFieldsDataArray fields;
    for (const auto& [name, caption] : PrintLogColumns()) {
        TFieldsData d;
        d.FieldName = name;
        d.DisplayLabel = caption;
        // PRINT_DATE is the only date column: it is typed D, found with the date kind and hidden
        // in the grid. PRINT_COPIES is numeric, and every other column is text.
        const bool date = name == QLatin1String("PRINT_DATE");
        d.DataType = date                                    ? QStringLiteral("D")
                     : name == QLatin1String("PRINT_COPIES") ? QStringLiteral("N")
                                                             : QStringLiteral("C");
        d.DisplayWidth = DisplayWidthOf(name);
        d.FindKind = date ? QStringLiteral("D") : QStringLiteral("T");
        d.Visible = !date;
        fields << d;
    }
    return fields;
}

// The list opens on the range from the same day one month back up to today.
TPrintLogForm::TPrintLogForm(TKWMain* mainFrame, QWidget* parent)
    : TKWDForm(mainFrame, parent),
      m_from(dateEdit(CurrentDate().addMonths(-1), QStringLiteral("打印日期从"), this)),
      m_to(dateEdit(CurrentDate(), QStringLiteral("到"), this)), m_condition(new QLabel(this)),
      m_grid(new TKWNDBGrid(Query(), Body()))
{
    setWindowTitle(QStringLiteral("打印记录"));
    setAccessibleName(windowTitle());
    Group = ProgramGroupCaption(ProgramId::PrintLog);
    Program = ProgramCaption(ProgramId::PrintLog);
    // The Delete right decides both whether the button shows and whether deleteClicked acts.
    m_mayDelete = RightsOn(ProgramId::PrintLog, AppGlobals.UserID).Delete;
    // The log is read-only, so the add, edit, save, cancel, check and other buttons are hidden.
    for (Role role : {Role::Add, Role::Edit, Role::Save, Role::Cancel, Role::Check, Role::Other})
        ShowButton(role, false);
    ShowButton(Role::Delete, m_mayDelete);
    m_grid->setAccessibleName(QStringLiteral("打印记录列表"));
    setUpRows(*Query(), *m_grid, QStringLiteral("PrintLogForm"));
    auto* layout = new QVBoxLayout(Body());
    layout->addWidget(buildFilterBar());
    layout->addWidget(m_grid, 1);
    // Rows are read at once with the default dates and no find condition.
    Reload();
    resize(1000, 560);
}

QWidget* TPrintLogForm::buildFilterBar()
{
    auto* bar = new QWidget(Body());
    auto* row = new QHBoxLayout(bar);
    row->setContentsMargins(0, 0, 0, 0);
    auto* from = new QLabel(QStringLiteral("打印日期从"), bar);
    from->setBuddy(m_from);
    auto* to = new QLabel(QStringLiteral("到"), bar);
    to->setBuddy(m_to);
    auto* list = new QPushButton(QStringLiteral("刷新"), bar);
    auto* excel = new QPushButton(QStringLiteral("导出Excel"), bar);
    // The date edits and the condition label were created with the form as their parent; they move
    // into the bar so its layout holds them.
    m_from->setParent(bar);
    m_to->setParent(bar);
    m_condition->setParent(bar);
    for (QWidget* w :
         {static_cast<QWidget*>(from), static_cast<QWidget*>(m_from), static_cast<QWidget*>(to),
          static_cast<QWidget*>(m_to), static_cast<QWidget*>(list), static_cast<QWidget*>(excel)})
        row->addWidget(w);
    // The condition label takes the rest of the row.
    row->addWidget(m_condition, 1);
    connect(list, &QPushButton::clicked, this, Guarded(this, [this] { Reload(); }));
    connect(excel, &QPushButton::clicked, this, Guarded(this, [this] { exportClicked(); }));
    return bar;
}

void TPrintLogForm::showEvent(QShowEvent* event)
{
    TKWDForm::showEvent(event);
    // Reading the log includes printing the list: no right is needed.
    DS()->RightPrint = true;
    // The source is started again on each show, after the print right has been set.
    DS()->StartSource();
}

void TPrintLogForm::Reload()
{
    // The dates are read from the edits on every call, so refresh and find both use the dates the
    // operator sees.
    m_filter.from = m_from->date();
    m_filter.to = m_to->date();
    // A reversed range is refused with a message, and the rows already listed stay as they were.
    if (m_filter.from > m_filter.to) {
        ShowMsg(QStringLiteral("开始日期在结束日期之后"));
        return;
    }
    // A short note shows while a condition is set; findClicked replaces it with the condition's
    // own text.
    m_condition->setText(m_filter.condition.isEmpty() ? QString()
                                                      : QStringLiteral("查找条件：已设置"));
    Query()->CloseData();
    Query()->SQL = PrintLogStatement(m_filter);
    Query()->OpenData();
}

void TPrintLogForm::findClicked()
{
    TKWFindForm find(QStringLiteral("打印记录"), PrintLogFields(), true, this);
    if (find.exec() != QDialog::Accepted)
        return;
    // Choosing all data clears the condition; otherwise the find window's pieces are joined with
    // nothing between them.
    m_filter.condition = find.AllData() ? QString() : find.Conditions().join(QString());
    Reload();
    m_condition->setText(find.AllData() ? QString()
                                        : QStringLiteral("查找条件：") + find.DisplayText());
}

void TPrintLogForm::printClicked()
{
    // Nothing is printed before the rows have been read.
    if (Query()->Active())
        PreviewListReport(*Query(), QStringLiteral("打印记录"), listColumns(), this);
}

bool TPrintLogForm::ExportTo(const QString& path)
{
    TKWExcel excel;
    excel.DataSet = Query();
    excel.ReportName = QStringLiteral("打印记录");
    excel.ID = true;
    const TExcelFieldArray columns = listColumns();
    // The workbook uses the same columns as the printed list.
    return excel.ExportToFile(path, columns, TExcelFieldArray(columns.size()));
}

void TPrintLogForm::exportClicked()
{
    QString path =
        CurrentPrompter().saveFile(this, QStringLiteral("导出成Excel文件"),
                                   QDir::home().filePath(QStringLiteral("打印记录.xlsx")),
                                   QStringLiteral("Excel文件 (*.xlsx)"));
    if (path.isEmpty())
        return;
    // The check ignores case, so "log.XLSX" is kept as it is and "log" becomes "log.xlsx".
    if (!path.endsWith(QLatin1String(".xlsx"), Qt::CaseInsensitive))
        path += QStringLiteral(".xlsx");
    // Only a successful export is reported here.
    if (ExportTo(path))
        ShowMsg(QStringLiteral("数据成功导出到：") + path);
}

void TPrintLogForm::deleteClicked()
{
    // The button is hidden without the right; the key must not get round it.
    if (!m_mayDelete || !Query()->Active() || Query()->IsEmpty())
        return;
    // Besides the right, the list must be open and not empty, so that there is a current row to
    // delete.
    Query()->DeleteData();
}

TPrintHistoryForm::TPrintHistoryForm(const QString& recordKey, QWidget* parent)
    : QDialog(parent), m_rows(new TKWQuery(this))
{
    setWindowTitle(QStringLiteral("打印记录 ") + recordKey);
    setAccessibleName(windowTitle());
    auto* grid = new TKWNDBGrid(m_rows, this);
    grid->setAccessibleName(QStringLiteral("打印记录列表"));
    setUpRows(*m_rows, *grid, QStringLiteral("PrintHistoryForm"));
    auto* close = new QPushButton(QStringLiteral("关闭"), this);
    connect(close, &QPushButton::clicked, this, &QDialog::reject);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(grid, 1);
    layout->addWidget(close, 0, Qt::AlignRight);
    // Only the record key is set; the dates and condition keep PrintLogFilter's defaults.
    PrintLogFilter filter;
    filter.recordKey = recordKey;
    m_rows->SQL = PrintLogStatement(filter);
    // The rows are read once, at construction.
    m_rows->OpenData();
    resize(900, 320);
}
