#include "reports/select_print_form.h"

#include "controls/choice_dialogs.h"
#include "controls/form_keys.h"
#include "controls/slot_guard.h"
#include "controls/small_dialogs.h"
#include "data/record_set.h"
#include "model/settings.h"
#include "platform/printers.h"
#include "platform/prompts.h"
#include "reports/report_designer.h"
#include "reports/report_runner.h"
#include "reports/report_store.h"
#include "session/app_globals.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

namespace {

constexpr int kShownTitles = 8;
const QString kFillSetting = QStringLiteral("整页打印");

} // namespace

TSelectPrintTableForm::TSelectPrintTableForm(TPrintSettings settings, QWidget* parent)
    : QDialog(parent), m_settings(std::move(settings)),
      m_box(new QGroupBox(QStringLiteral("报表"), this)), m_titles(new QButtonGroup(this)),
      m_fillPage(new QCheckBox(QStringLiteral("不满整页按整页打印"), this))
{
    setWindowTitle(QStringLiteral("打印报表选择窗口"));
    setAccessibleName(windowTitle());
    if (m_settings.windowKey.isEmpty())
        ShowMsg(QStringLiteral("没有GPRINT_INDEX"));
    if (m_settings.companyName.isEmpty())
        m_settings.companyName = AppGlobals.CompanyName;
    new QVBoxLayout(m_box);

    auto* print = DialogButton(QStringLiteral("打印[F11]"), this);
    auto* preview = DialogButton(QStringLiteral("打印预览"), this);
    auto* add = DialogButton(QStringLiteral("新增报表"), this);
    auto* change = DialogButton(QStringLiteral("修改报表"), this);
    auto* remove = DialogButton(QStringLiteral("删除报表"), this);
    auto* excel = DialogButton(QStringLiteral("导到Excel"), this);
    auto* close = DialogButton(QStringLiteral("关闭[F12]"), this);
    excel->setVisible(bool(m_settings.exportRecords));
    connect(print, &QPushButton::clicked, this, Guarded(this, [this] { PrintChosen(false); }));
    connect(preview, &QPushButton::clicked, this, Guarded(this, [this] { PrintChosen(true); }));
    connect(add, &QPushButton::clicked, this, Guarded(this, [this] { NewReport(); }));
    connect(change, &QPushButton::clicked, this, Guarded(this, [this] { ChangeChosen(); }));
    connect(remove, &QPushButton::clicked, this, Guarded(this, [this] { DeleteChosen(); }));
    connect(excel, &QPushButton::clicked, this, Guarded(this, [this] { Export(); }));
    connect(close, &QPushButton::clicked, this, &QDialog::reject);
    BindFunctionKey(print, Qt::Key_F11);
    BindFunctionKey(close, Qt::Key_F12);
    m_fillPage->setChecked(GetSysFlag(kFillSetting));
    connect(m_fillPage, &QCheckBox::toggled, this, Guarded(this, [](bool on) {
                SetSysValue(kFillSetting, on ? QStringLiteral("是") : QStringLiteral("否"));
            }));

    auto* commands = new QVBoxLayout;
    for (QPushButton* b : {print, preview, add, change, remove, excel})
        commands->addWidget(b);
    commands->addWidget(m_fillPage);
    commands->addStretch();
    commands->addWidget(close);
    auto* layout = new QHBoxLayout(this);
    layout->addWidget(m_box, 1);
    layout->addLayout(commands);
    reload();
    resize(460, 360);
}

void TSelectPrintTableForm::reload()
{
    const QString before = chosenTitle();
    for (QAbstractButton* b : m_titles->buttons())
        m_titles->removeButton(b);
    // The old buttons and the stretch under them go: a stretch left above
    // the new buttons would push them down the panel.
    while (QLayoutItem* item = m_box->layout()->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    const QList<ReportEntry> entries = ListReports(m_settings.windowKey, m_settings.typeFilter);
    m_entries = entries.mid(0, kShownTitles);
    for (int i = 0; i < entries.size() && i < kShownTitles; ++i) {
        auto* radio = new QRadioButton(entries[i].name, m_box);
        radio->setAccessibleName(entries[i].name);
        m_box->layout()->addWidget(radio);
        m_titles->addButton(radio, i);
    }
    static_cast<QVBoxLayout*>(m_box->layout())->addStretch();
    if (!m_titles->buttons().isEmpty())
        m_titles->buttons().first()->setChecked(true);
    if (!before.isEmpty())
        Choose(before);
}

QStringList TSelectPrintTableForm::Titles() const
{
    QStringList titles;
    for (QAbstractButton* b : m_titles->buttons())
        titles << b->text();
    return titles;
}

void TSelectPrintTableForm::Choose(const QString& title)
{
    for (QAbstractButton* b : m_titles->buttons())
        if (b->text() == title)
            b->setChecked(true);
}

QString TSelectPrintTableForm::chosenTitle() const
{
    QAbstractButton* chosen = m_titles->checkedButton();
    return chosen ? chosen->text() : QString();
}

std::optional<ReportEntry> TSelectPrintTableForm::chosenEntry(const QString& emptyMsg,
                                                              const QString& noChoiceMsg,
                                                              const QString& notFoundMsg) const
{
    if (m_titles->buttons().isEmpty()) {
        ShowMsg(emptyMsg);
        return std::nullopt;
    }
    if (chosenTitle().isEmpty()) {
        ShowMsg(noChoiceMsg);
        return std::nullopt;
    }
    // The report of the button, by its key: two of one title (kept from
    // before titles had to differ) are still two reports.
    const ReportEntry chosen = m_entries.value(m_titles->checkedId());
    for (const ReportEntry& entry : ListReports(m_settings.windowKey, m_settings.typeFilter))
        if (entry.id == chosen.id)
            return entry;
    ShowMsg(notFoundMsg);
    return std::nullopt;
}

bool TSelectPrintTableForm::statusAllows() const
{
    const TKWQuery* records = m_settings.records;
    if (m_settings.statusField.isEmpty() || !records || !records->Active() || records->IsEmpty())
        return true;
    if (records->FieldText(m_settings.statusField) == m_settings.statusValue)
        return true;
    ShowMsg(QStringLiteral("状态不是：%1 的记录不可以打印").arg(m_settings.statusValue));
    return false;
}

void TSelectPrintTableForm::PrintChosen(bool preview)
{
    const std::optional<ReportEntry> entry =
        preview ? chosenEntry(QStringLiteral("没有报表模版记录,不能预览报表"),
                              QStringLiteral("请选择要预览的报表模版"),
                              QStringLiteral("没有找到报表模版,不能预览报表"))
                : chosenEntry(QStringLiteral("没有报表模版记录,不能打印报表"),
                              QStringLiteral("请选择要打印的报表模版"),
                              QStringLiteral("没有找到报表模版,不能打印报表"));
    if (!entry || !statusAllows())
        return;
    if (!PrintersExist()) {
        ShowMsg(QStringLiteral("未安装打印机"));
        return;
    }
    ReportRun run;
    if (entry->type == QLatin1String("M"))
        run.fields = m_settings.fieldsM;
    else if (entry->type == QLatin1String("MD"))
        run.fields = m_settings.fieldsMD;
    else {
        ShowMsg(QStringLiteral("没有打印字段列表"));
        return;
    }
    QString error;
    std::optional<ReportTemplate> report = LoadReport(entry->id, &error);
    if (!report) {
        ShowMsg(error);
        return;
    }
    if (m_settings.selectOnly) {
        m_chosenId = entry->id;
        accept();
        return;
    }
    run.report = *report;
    run.records = m_settings.records;
    run.title = entry->name;
    run.companyName = m_settings.companyName;
    run.fillLastPage = m_fillPage->isChecked();
    if (preview)
        PreviewReport(run, this);
    else
        PrintReport(run);
}

void TSelectPrintTableForm::NewReport()
{
    int kind = m_settings.newKind;
    if (!m_settings.kindCaption1.isEmpty() && !m_settings.kindCaption2.isEmpty()) {
        kind = AskItem(m_settings.kindCaption1, m_settings.kindCaption2,
                       QStringLiteral("设置选择窗口"));
        if (kind == 0)
            return;
    }
    const int count = int(ListReports(m_settings.windowKey, m_settings.typeFilter).size());
    if (m_settings.singleTemplate && count > 0) {
        ShowMsg(QStringLiteral("该报表只能有1个"));
        return;
    }
    if (count >= kMostReports) {
        ShowMsg(QStringLiteral("不能超过%1个报表").arg(kMostReports));
        return;
    }
    if (!statusAllows())
        return;
    const bool detail = kind == 2;
    DesignReport({m_settings.windowKey, detail ? QStringLiteral("MD") : QStringLiteral("M"),
                  detail ? m_settings.fieldsMD : m_settings.fieldsM, m_settings.records,
                  m_settings.companyName},
                 std::nullopt, this);
    reload();
}

void TSelectPrintTableForm::ChangeChosen()
{
    const std::optional<ReportEntry> entry =
        chosenEntry(QStringLiteral("没有报表模版记录,不能修改报表模版"),
                    QStringLiteral("请选择要修改的报表模版"),
                    QStringLiteral("没有找到报表模版,不能修改报表模版"));
    if (!entry)
        return;
    const bool detail = entry->type == QLatin1String("MD");
    DesignReport({m_settings.windowKey, entry->type,
                  detail ? m_settings.fieldsMD : m_settings.fieldsM, m_settings.records,
                  m_settings.companyName},
                 entry, this);
    reload();
}

void TSelectPrintTableForm::DeleteChosen()
{
    const std::optional<ReportEntry> entry =
        chosenEntry(QStringLiteral("没有报表模版记录,不能删除报表模版"),
                    QStringLiteral("请选择要删除的报表模版"),
                    QStringLiteral("没有找到报表模版,不能删除报表模版"));
    if (!entry || !AskYesNo(QStringLiteral("请确认是否删除")))
        return;
    if (!DeleteReport(entry->id))
        ShowMsg(QStringLiteral("报表模板删除过程发生错误"));
    reload();
}

void TSelectPrintTableForm::Export()
{
    if (!m_settings.exportRecords)
        return;
    const int choice = AskItem(QStringLiteral("导出成Excel文件"), QStringLiteral("导出到Excel中"),
                               QStringLiteral("操作选择"));
    if (choice != 0)
        m_settings.exportRecords(choice == 1);
}
