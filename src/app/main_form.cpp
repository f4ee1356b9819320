#include "app/main_form.h"

#include "app/database_commands.h"
#include "app/help_form.h"
#include "controls/choice_dialogs.h"
#include "controls/data_source.h"
#include "controls/find_form.h"
#include "controls/form_keys.h"
#include "controls/grid.h"
#include "controls/slot_guard.h"
#include "controls/small_dialogs.h"
#include "controls/tree.h"
#include "data/connection.h"
#include "data/helpers.h"
#include "data/record_set.h"
#include "frame/child_frame.h"
#include "frame/main_frame.h"
#include "frame/password_form.h"
#include "frame/set_auto_id_form.h"
#include "frame/user_form.h"
#include "frame/window_family.h"
#include "import/import_forms.h"
#include "model/courier.h"
#include "model/date_nodes.h"
#include "model/field_catalogue.h"
#include "model/rights.h"
#include "model/settings.h"
#include "model/shipment_rules.h"
#include "model/waybill_number_use.h"
#include "platform/clock.h"
#include "records/attachment_forms.h"
#include "records/field_settings.h"
#include "records/print_log_form.h"
#include "records/record_deletion.h"
#include "records/record_editor.h"
#include "reports/excel_export.h"
#include "reports/select_print_form.h"
#include "reports/user_list_report.h"
#include "session/app_globals.h"
#include "waybill/company_form.h"
#include "waybill/courier_forms.h"
#include "waybill/designer_form.h"
#include "waybill/label_printers_form.h"
#include "waybill/print_form.h"

#include <QCloseEvent>
#include <QComboBox>
#include <QDir>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QMenuBar>
#include <QPushButton>
#include <QScopeGuard>
#include <QScreen>
#include <QSplitter>
#include <QStatusBar>
#include <QTableView>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>

namespace {
const QColor kUnprinted(0xFF, 0xD2, 0xFF);
} // namespace

TMainForm::TMainForm(QWidget* parent) : QMainWindow(parent)
{
    RefreshWorkDate();
    m_frame = new TKWMain(this);
    m_frame->MainMenu = menuBar();
    if (!m_frame->StartMain(AppGlobals.WorkDate.left(4) + AppGlobals.WorkDate.mid(5, 2))) {
        m_anotherInstance = true;
        return;
    }

    readDateNodeField();
    EnsureDefaultCatalogue();
    UpdateCaption();
    openRecords();
    QWidget* panel = buildPanel();
    buildDateTree(panel);
    buildRecordList(panel);
    layOutPanel(panel, buildPrintButtons(panel));
    buildDatabaseCommands();
    buildToolBar();
    buildMenus();
    buildStatusBar();
    // The whole screen, also where no window manager maximises it.
    if (QScreen* s = QGuiApplication::primaryScreen())
        setGeometry(s->availableGeometry());
}

void TMainForm::readDateNodeField()
{
    DateNodeField = GetSysValue(QStringLiteral("日期范围节点字段"));
    DateNodeName = GetSysValue(QStringLiteral("日期范围节点名称"));
    if (DateNodeField.isEmpty()) {
        DateNodeField = QStringLiteral("CREATE_DATE");
        DateNodeName = QStringLiteral("建挡日期");
    }
}

void TMainForm::openRecords()
{
    m_records = new TKWQuery(this);
    m_records->SetTableName(QStringLiteral("KW_CLIENT_TABLE"));
    m_records->ActiveStatus = true;
    m_records->UpdateObject.ModifySQL =
        QStringLiteral("UPDATE KW_CLIENT_TABLE SET STATUS = :STATUS WHERE CLIENT_RECORD_ID = "
                       ":OLD_CLIENT_RECORD_ID");
}

// The panel under the tool bar, in the desk's colour.
QWidget* TMainForm::buildPanel()
{
    auto* panel = new QWidget(this);
    panel->setAutoFillBackground(true);
    QPalette palette = panel->palette();
    palette.setColor(QPalette::Window, AppGlobals.Color);
    bool ok = false;
    const int color = ReadRegInteger(QStringLiteral("KWfastColor")).toInt(&ok);
    if (ok) // kept as the old 0x00BBGGRR colour value
        palette.setColor(QPalette::Window,
                         QColor(color & 0xFF, (color >> 8) & 0xFF, (color >> 16) & 0xFF));
    panel->setPalette(palette);
    return panel;
}

void TMainForm::buildDateTree(QWidget* panel)
{
    m_tree = new TKWTreeView(panel);
    m_tree->setAccessibleName(QStringLiteral("日期范围"));
    m_tree->SetColor = true;
    m_tree->SetSelectColor(QColor(Qt::red));
    for (const QString& name : DateNodeNames())
        new QTreeWidgetItem(m_tree, {name});
    m_tree->OnChange = [this](QTreeWidgetItem* node) {
        if (node)
            LoadDateNode(m_tree->indexOfTopLevelItem(node));
    };
    m_tree->OnChooseAgain = [this](QTreeWidgetItem* node) {
        LoadDateNode(m_tree->indexOfTopLevelItem(node));
    };
    m_tree->HookEvents();
    m_nodeButton = new QPushButton(QStringLiteral("日期范围节点按") + DateNodeName, panel);
    m_nodeButton->setFlat(true);
    connect(m_nodeButton, &QPushButton::clicked, this,
            Guarded(this, &TMainForm::chooseDateNodeField));
}

void TMainForm::buildRecordList(QWidget* panel)
{
    m_grid = new TKWNDBGrid(m_records, panel);
    m_grid->setAccessibleName(QStringLiteral("快递记录"));
    m_grid->FormName = QStringLiteral("MainForm");
    m_grid->SetTableName = QStringLiteral("SYS_DBGRID_SET_TABLE");
    m_grid->DataBaseName = kDatabaseName;
    m_grid->SaveOrder = true;
    m_grid->SetFullRows(true);
    m_grid->SetFieldsData(BuildColumnCatalogue(ReadCatalogue()));
    // Tab leaves the list for the buttons under it instead of walking its cells.
    m_grid->view()->setTabKeyNavigation(false);
    m_grid->OnApplyCellAttr = [this](int row, const QString&, QColor& background, QColor&) {
        if (m_records->CellText(row, m_records->FieldIndex(QStringLiteral("STATUS"))) ==
            QStringLiteral("未打单"))
            background = kUnprinted;
    };
    connect(m_grid->view(), &QTableView::doubleClicked, this,
            Guarded(this, [this](const QModelIndex& index) {
                if (index.row() < m_records->RecordCount())
                    openEditor(EditorMode::View);
            }));
    m_grid->view()->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(m_grid->view(), &QWidget::customContextMenuRequested, m_grid,
            Guarded(m_grid, &TKWNDBGrid::ResetSettings));
    m_source = new TKWDataSource(this, m_records, this);

    m_waitPanel = new QLabel(QStringLiteral("请稍候......"), m_grid);
    m_waitPanel->setAlignment(Qt::AlignCenter);
    m_waitPanel->setAutoFillBackground(true);
    m_waitPanel->hide();

    m_findLabel = new FindConditionLabel(panel);
    m_findLabel->setAlignment(Qt::AlignCenter);
    m_findLabel->setCondition(QStringLiteral("查找条件："));
}

QList<QPushButton*> TMainForm::buildPrintButtons(QWidget* panel)
{
    auto* designButton = new QPushButton(QStringLiteral("快递单打印设置"), panel);
    auto* printButton = new QPushButton(QStringLiteral("快递单打印"), panel);
    connect(designButton, &QPushButton::clicked, this, Guarded(this, &TMainForm::designWaybills));
    connect(printButton, &QPushButton::clicked, this, Guarded(this, &TMainForm::printWaybills));
    m_printButton = printButton;
    // Reached with Tab, pressed with Enter as well as Space.
    for (QPushButton* button : {m_nodeButton, designButton, printButton})
        button->setAutoDefault(true);
    return {designButton, printButton};
}

void TMainForm::layOutPanel(QWidget* panel, const QList<QPushButton*>& printButtons)
{
    auto* left = new QVBoxLayout;
    left->addWidget(m_tree, 1);
    left->addWidget(m_nodeButton);
    auto* printRow = new QHBoxLayout;
    printRow->addStretch();
    for (QPushButton* button : printButtons)
        printRow->addWidget(button);
    for (QPushButton* button : buildAttachmentButtons(panel))
        printRow->addWidget(button);
    printRow->addStretch();
    auto* right = new QVBoxLayout;
    right->addWidget(m_findLabel);
    right->addWidget(m_grid, 1);
    right->addLayout(printRow);
    auto* layout = new QHBoxLayout(panel);
    layout->addLayout(left, 1);
    layout->addLayout(right, 5);
    setCentralWidget(panel);
}

void TMainForm::buildDatabaseCommands()
{
    // After a restore the rights are read again: the identity has none left.
    m_database = std::make_unique<DatabaseCommands>(
        this, m_frame, [this] { m_records->CloseData(); },
        [this] {
            applyRights();
            reloadCurrentNode();
        });
}

void TMainForm::buildStatusBar()
{
    const int screenWidth = screen() ? screen()->size().width() : 1024;
    auto* caption = new QLabel(QStringLiteral("凯维快递单打印系统    未打单的记录以粉红色显示"));
    caption->setMinimumWidth(screenWidth * 3 / 5);
    statusBar()->addWidget(caption);
    statusBar()->addWidget(
        new QLabel(CurrentDate().toString(QStringLiteral("yyyy'年'MM'月'dd'日'"))), 1);
}

TMainForm::~TMainForm() = default;

void FindConditionLabel::setCondition(const QString& text)
{
    m_condition = text;
    setToolTip(text);
    setAccessibleName(text);
    elide();
}

QSize FindConditionLabel::sizeHint() const
{
    return QSize(0, TKW3DLabel::sizeHint().height());
}

QSize FindConditionLabel::minimumSizeHint() const
{
    return QSize(0, TKW3DLabel::minimumSizeHint().height());
}

void FindConditionLabel::resizeEvent(QResizeEvent* event)
{
    TKW3DLabel::resizeEvent(event);
    elide();
}

void FindConditionLabel::elide()
{
    const int room = contentsRect().width() - ShadowIndent;
    setText(fontMetrics().elidedText(m_condition, Qt::ElideRight, qMax(room, 0)));
}

void TMainForm::findRecords()
{
    TKWFindForm find(QStringLiteral("快递记录"), m_records->FieldsData(), true, this);
    if (find.exec() != QDialog::Accepted)
        return;
    // The conditions narrow whatever date range the tree shows.
    FindCondition = find.AllData()
                        ? QString()
                        : QLatin1Char('(') + find.Conditions().join(QString()) + QLatin1Char(')');
    m_findLabel->setCondition(QStringLiteral("查找条件：") +
                              (find.AllData() ? QString() : find.DisplayText()));
    reloadCurrentNode();
}

void TMainForm::buildToolBar()
{
    auto* bar = addToolBar(QStringLiteral("工具栏"));
    bar->setMovable(false);
    bar->setToolButtonStyle(Qt::ToolButtonTextOnly);
    // In the order of Tool.
    const struct
    {
        const char* caption;
        int key;
    } buttons[] = {{"增加F5", Qt::Key_F5},
                   {"编辑F6", Qt::Key_F6},
                   {"删除F7", Qt::Key_F7},
                   {"批删除F8", Qt::Key_F8},
                   {"批导入F9", Qt::Key_F9},
                   {"查找F10", Qt::Key_F10},
                   {"打印F11", Qt::Key_F11},
                   {"设置", 0},
                   {"备份", 0},
                   {"关闭", Qt::Key_F12}};
    static_assert(std::size(buttons) == int(Tool::Close) + 1);
    for (const auto& b : buttons) {
        auto* button = new QToolButton(bar);
        button->setText(QString::fromUtf8(b.caption));
        button->setAccessibleName(button->text());
        // The windows behind these buttons come with later parts of the program.
        button->setEnabled(false);
        bar->addWidget(button);
        if (b.key)
            BindFunctionKey(button, QKeySequence(b.key));
        m_toolButtons << button;
    }
    connect(ToolButton(Tool::Add), &QAbstractButton::clicked, this,
            Guarded(this, [this] { openEditor(EditorMode::Add); }));
    connect(ToolButton(Tool::Edit), &QAbstractButton::clicked, this,
            Guarded(this, [this] { openEditor(EditorMode::Edit); }));
    connect(ToolButton(Tool::Delete), &QAbstractButton::clicked, this,
            Guarded(this, &TMainForm::deleteRecord));
    QAbstractButton* settings = ToolButton(Tool::Settings);
    settings->setEnabled(true);
    connect(settings, &QAbstractButton::clicked, this, Guarded(this, &TMainForm::settings));
    QAbstractButton* find = ToolButton(Tool::Find);
    find->setEnabled(true);
    connect(find, &QAbstractButton::clicked, this, Guarded(this, [this] { findRecords(); }));
    connect(ToolButton(Tool::Print), &QAbstractButton::clicked, this,
            Guarded(this, &TMainForm::printList));
    connect(ToolButton(Tool::Import), &QAbstractButton::clicked, this,
            Guarded(this, &TMainForm::importRecords));
    connect(ToolButton(Tool::BatchDelete), &QAbstractButton::clicked, this,
            Guarded(this, [this] { m_database->DeleteListed(*m_records, m_grid); }));
    QAbstractButton* backup = ToolButton(Tool::Backup);
    backup->setEnabled(true);
    connect(backup, &QAbstractButton::clicked, this,
            Guarded(this, [this] { m_database->Backup(); }));
    QAbstractButton* close = ToolButton(Tool::Close);
    close->setEnabled(true);
    connect(close, &QAbstractButton::clicked, this, &QWidget::close);
}

void TMainForm::openChildWindow(QAction* entry, const QString& formName, ProgramId id,
                                const std::function<TKWBaseForm*()>& make)
{
    if (m_frame->ShowChildWindow(formName))
        return;
    if (m_frame->BackupRunning) {
        ShowMsg(QStringLiteral("当数据备份与恢复窗口或过时数据删除窗口打开时,不能打开其它的窗口"));
        return;
    }
    const ProgramEntry& entryOf = ProgramOf(id);
    const QString program = ProgramCaption(id);
    const bool allowed = entryOf.access == ProgramAccess::Anyone ||
                         (entryOf.access == ProgramAccess::Administrator && AppGlobals.IsSysUser) ||
                         (entryOf.access == ProgramAccess::ProgramRight &&
                          m_frame->CheckRight(ProgramGroupCaption(id), program, AppGlobals.UserID));
    if (!allowed) {
        ShowMsg(QStringLiteral("您没有在程序\"%1\"中的权限").arg(program));
        return;
    }
    TKWBaseForm* form = make();
    form->KWChild()->ShowChild(90);
    // Choosing the open window's entry runs this command again: it comes to the front.
    m_frame->AddChildWindow(
        formName, form, [entry] { entry->trigger(); }, program);
}

void TMainForm::openProgram(ProgramId id, QAction* entry)
{
    switch (id) {
    case ProgramId::Company:
        openChildWindow(entry, QStringLiteral("CompanyForm"), id, [this] {
            auto* form = new TCompanyForm(m_frame, this);
            connect(form, &TCompanyForm::CompanySaved, this, &TMainForm::UpdateCaption);
            return form;
        });
        return;
    case ProgramId::Users:
        openChildWindow(entry, QStringLiteral("UserForm"), id, [this] {
            auto* form = new TUserForm(m_frame, this);
            form->PrintList = [form] { PreviewUserList(*form->Query(), form); };
            connect(form, &TUserForm::UsersClosed, this, Guarded(this, &TMainForm::applyRights));
            return form;
        });
        return;
    case ProgramId::Passcode:
        openChildWindow(entry, QStringLiteral("PasswordChangeForm"), id,
                        [this] { return new TPasswordChangeForm(m_frame, this); });
        return;
    case ProgramId::Backup:
        m_database->Backup();
        return;
    case ProgramId::Restore:
        m_database->Restore();
        return;
    case ProgramId::Repair:
        m_database->Repair();
        return;
    case ProgramId::Numbering:
        numberingSettings();
        return;
    case ProgramId::LabelPrinters:
        EditLabelPrinters(this);
        return;
    case ProgramId::PrintLog:
        openChildWindow(entry, QStringLiteral("PrintLogForm"), id,
                        [this] { return new TPrintLogForm(m_frame, this); });
        return;
    case ProgramId::Records:  // this window's own list
    case ProgramId::Couriers: // opened from the waybill buttons
        return;
    }
}

void TMainForm::buildMenus()
{
    // The register's programs under their menus, in the register's order.
    QMenu* menu = nullptr;
    for (const ProgramEntry& program : Programs()) {
        if (!program.menu)
            continue;
        const QString title = QString::fromUtf8(program.menu);
        if (!menu || menu->title() != title)
            menu = menuBar()->addMenu(title);
        QAction* entry = menu->addAction(QString::fromUtf8(program.caption));
        connect(entry, &QAction::triggered, this,
                Guarded(this, [this, entry, id = program.id] { openProgram(id, entry); }));
    }
    QAction* quit = menu->addAction(QStringLiteral("退出[T]"));
    quit->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_T));
    connect(quit, &QAction::triggered, this, &QWidget::close);
    QMenu* help = menuBar()->addMenu(QStringLiteral("帮助[F1]"));
    QAction* guide = help->addAction(QStringLiteral("帮助"));
    guide->setShortcut(QKeySequence(Qt::Key_F1));
    connect(guide, &QAction::triggered, this, Guarded(this, [this] { THelpForm::ShowFor(this); }));
    // The fourth entry lists the open child windows; empty at start.
    menuBar()->addMenu(QString())->menuAction()->setVisible(false);
}

void TMainForm::buildRecordRules()
{
    ConfigureShipmentRules(*m_records, SessionShipmentRuleOptions());
    PrepareQuery(*m_records);
}

void TMainForm::applyRights()
{
    m_rights = RightsOn(ProgramId::Records, AppGlobals.UserID);
    PrepareDataSource(*m_source, m_rights);
    // Deleting the whole list is deleting, importing is adding: the same right.
    for (Tool tool : {Tool::Add, Tool::Edit, Tool::Delete, Tool::BatchDelete, Tool::Import})
        ToolButton(tool)->setEnabled(m_rights.Add);
    ToolButton(Tool::Print)->setEnabled(m_rights.Print);
}

void TMainForm::deleteRecord()
{
    if (!m_records->Active() || m_records->IsEmpty())
        return;
    // Its pictures and documents go with it, as in the batch.
    DeleteRecordWithAttachments(*m_records, DeletionQuestion::Ask);
}

void TMainForm::openEditor(EditorMode mode)
{
    RefreshWorkDate();
    if (!m_records->Active())
        return;
    if (mode != EditorMode::View && !m_tree->currentItem()) {
        ShowMsg(QStringLiteral("必须选择一个日期范围节点"));
        return;
    }
    if (mode == EditorMode::Edit && m_records->IsEmpty())
        return;
    EnsureDefaultCatalogue();
    TEditClientForm editor(m_records, m_rights, m_frame, this);
    if (mode == EditorMode::Add)
        m_records->AppendData();
    else if (mode == EditorMode::Edit)
        m_records->EditData();
    editor.exec();
    // The list's own data source follows the records again.
    m_source->StartSource();
}

void TMainForm::UpdateCaption()
{
    setWindowTitle(AppGlobals.CompanyName + QStringLiteral("快递单打印系统"));
}

void TMainForm::LoadDateNode(int node)
{
    m_records->CloseData();
    m_records->SQL = DateNodeStatement(node, DateNodeField, FindCondition, CurrentDate());
    // SQLite lists rows in the order they were added; the server in whatever
    // order its pages hold them, which changes as rows are written. The
    // record key is the time a record was added.
    const QString order =
        UsesServer() ? QStringLiteral("CLIENT_RECORD_ID") : QStringLiteral("rowid");
    m_records->SQL += QStringLiteral(" ORDER BY ") + order;
    // Years of records: only the rows shown are read.
    m_records->SetWindow(DateNodeCondition(node, DateNodeField, FindCondition, CurrentDate()),
                         order);
    m_records->OpenData();
}

void TMainForm::showEvent(QShowEvent* event)
{
    RunGuarded(this, [&] {
        // Enrolment may have named the company after this window was made.
        UpdateCaption();
        QMainWindow::showEvent(event);
        if (m_shownOnce)
            return;
        m_shownOnce = true;
        buildRecordRules();
        applyRights();
        m_grid->UserID = AppGlobals.UserID;
        m_database->BackupAtStart();
        const QString height = GetSysValue(QStringLiteral("KWTreeViewHeight"));
        if (ParseNumber(height) != 0)
            m_tree->setFixedHeight(int(ParseNumber(height)));
        // Selecting the first node in code is swallowed by the tree; load it here.
        m_tree->setCurrentItem(m_tree->topLevelItem(0));
        LoadDateNode(0);
    });
}

void TMainForm::chooseDateNodeField()
{
    QStringList captions;
    const QList<CatalogueRow> rows = ReadCatalogue();
    for (const CatalogueRow& r : rows)
        if (r.fieldType == QLatin1String("Date"))
            captions << r.displayName;
    captions << QStringLiteral("建挡日期") << QString();
    const QString chosen = ChooseDateNodeCaption(captions, DateNodeName, this);
    if (!chosen.isEmpty())
        setDateNodeField(chosen, rows);
}

void TMainForm::setDateNodeField(const QString& caption, const QList<CatalogueRow>& rows)
{
    if (caption == QStringLiteral("建挡日期"))
        DateNodeField = QStringLiteral("CREATE_DATE");
    for (const CatalogueRow& r : rows)
        if (r.displayName == caption)
            DateNodeField = r.fieldName;
    DateNodeName = caption;
    m_nodeButton->setText(QStringLiteral("日期范围节点按") + DateNodeName);
    SetSysValue(QStringLiteral("日期范围节点字段"), DateNodeField);
    SetSysValue(QStringLiteral("日期范围节点名称"), DateNodeName);
    reloadCurrentNode();
}

void TMainForm::importRecords()
{
    if (!m_records->Active())
        return;
    TSelectFastExcelIntoForm import(m_records, this);
    // The list stands still while the records go in; it shows them afterwards.
    m_grid->setUpdatesEnabled(false);
    const int result = import.exec();
    m_grid->setUpdatesEnabled(true);
    if (result == QDialog::Accepted)
        reloadCurrentNode();
}

TPrintFieldsArray TMainForm::printFields() const
{
    TPrintFieldsArray fields;
    for (const CatalogueRow& row : ReadCatalogue()) {
        TPrintFields field{row.fieldName, row.displayName};
        field.Width = row.displayWidth; // a new report's column is as wide as the list's
        fields << field;
    }
    return fields;
}

void TMainForm::printList()
{
    if (!m_records->Active())
        return;
    TPrintSettings settings;
    settings.windowKey = QStringLiteral("MainForm");
    settings.fieldsM = settings.fieldsMD = printFields();
    settings.records = m_records;
    settings.exportRecords = [this](bool toFile) { exportList(toFile); };
    TSelectPrintTableForm choice(settings, this);
    // The list stands still under the report window.
    m_grid->setEnabled(false);
    choice.exec();
    m_grid->setEnabled(true);
}

void TMainForm::exportList(bool toFile)
{
    TKWExcel excel;
    excel.DataSet = m_records;
    excel.ReportName = QStringLiteral("快递记录");
    excel.ID = true;
    TExcelFieldArray fields;
    TExcelFieldArray footers;
    for (const TPrintFields& f : printFields()) {
        fields << TExcelFieldName{f.FieldName, f.Caption};
        // Counted columns carry their totals under the list.
        footers << TExcelFieldName{f.FieldName.contains(QLatin1String("_NUMBER"))
                                       ? GetFooterText(*m_grid, f.FieldName)
                                       : QString(),
                                   {}};
    }
    const int row = m_records->RecNo();
    if (toFile) {
        QString path =
            CurrentPrompter().saveFile(this, QStringLiteral("导出成Excel文件"),
                                       QDir::home().filePath(QStringLiteral("快递记录.xlsx")),
                                       QStringLiteral("Excel文件 (*.xlsx)"));
        if (!path.isEmpty()) {
            if (!path.endsWith(QLatin1String(".xlsx"), Qt::CaseInsensitive))
                path += QStringLiteral(".xlsx");
            if (excel.ExportToFile(path, fields, footers))
                ShowMsg(QStringLiteral("数据成功导出到：") + path);
        }
    } else {
        excel.ExportToExcel(fields, footers);
    }
    // The list keeps its place under the operator's eyes.
    if (row >= 0 && row < m_records->RecordCount())
        m_records->SetRecNo(row);
}

void TMainForm::reloadCurrentNode()
{
    LoadDateNode(qMax(0, m_tree->indexOfTopLevelItem(m_tree->currentItem())));
}

void TMainForm::settings()
{
    if (!AppGlobals.IsSysUser) {
        ShowMsg(QStringLiteral("只有系统管理员才能设置"));
        return;
    }
    const int choice = AskItem(QStringLiteral("设置快递资料字段"),
                               QStringLiteral("设置日期范围节点字段"), QStringLiteral("操作选择"));
    if (choice == 1) {
        configureFields();
    } else if (choice == 2) {
        QStringList captions;
        const QList<CatalogueRow> rows = ReadCatalogue();
        for (const CatalogueRow& r : rows)
            if (r.fieldType == QLatin1String("Date"))
                captions << r.displayName;
        if (captions.isEmpty()) {
            ShowMsg(QStringLiteral("没有日期字段,不能设置日期范围节点"));
            return;
        }
        captions << QString() << QString();
        // Closed without a choice: the tree keeps its field.
        const QString chosen = ChooseDateNodeCaption(captions, DateNodeName, this);
        if (!chosen.isEmpty())
            setDateNodeField(chosen, rows);
    }
}

void TMainForm::configureFields()
{
    TSetClientFieldForm form(this);
    form.exec();
    if (!form.Changed())
        return;
    m_waitPanel->setGeometry(m_grid->rect());
    m_waitPanel->show();
    m_waitPanel->repaint();
    const QList<CatalogueRow> rows = ReadCatalogue();
    if (std::none_of(rows.begin(), rows.end(),
                     [](const CatalogueRow& r) { return r.fieldType == QLatin1String("Date"); })) {
        DateNodeField = QStringLiteral("CREATE_DATE");
        DateNodeName = QStringLiteral("建挡日期");
        SetSysValue(QStringLiteral("日期范围节点字段"), DateNodeField);
        m_nodeButton->setText(QStringLiteral("日期范围节点按建挡日期"));
    }
    m_records->CloseData();
    m_grid->ResetAllSettings();
    m_grid->SetFieldsData(BuildColumnCatalogue(rows));
    // The sender-number check carries the field's caption.
    buildRecordRules();
    reloadCurrentNode();
    m_waitPanel->hide();
}

void TMainForm::designWaybills()
{
    if (!RightsOn(ProgramId::Couriers, AppGlobals.UserID).Add) {
        ShowMsg(QStringLiteral("您没有编辑快递名称资料的权限"));
        return;
    }
    RefreshWorkDate();
    TKWQuery couriers;
    ConfigureCourierQuery(couriers, AppGlobals.UserName, AppGlobals.WorkDate);
    couriers.OpenData();
    if (couriers.IsEmpty()) {
        // Couriers are added only from here; a new office starts with none.
        ShowMsg(QStringLiteral("没有快递名称资料，不可以设置快件记录打印"));
        TSelectFastNameEditForm editor(&couriers, this);
        editor.exec();
        if (couriers.IsEmpty())
            return;
    }
    TSetFastNamePrintForm designer(m_records, &couriers, this);
    designer.exec();
}

QList<QPushButton*> TMainForm::buildAttachmentButtons(QWidget* panel)
{
    const struct
    {
        const char* caption;
        const AttachmentKind& kind;
        const char* noRecord;
    } commands[] = {
        {"相关图片资料", PictureAttachments(), "没有快件记录,不能有快件记录图片文档"},
        {"相关电子文档资料", DocumentAttachments(), "没有快件记录,不能有快件记录电子文档"}};
    QList<QPushButton*> buttons;
    for (const auto& command : commands) {
        // Framed as the print buttons beside them.
        auto* button = new QPushButton(QString::fromUtf8(command.caption), panel);
        button->setAutoDefault(true);
        button->setAccessibleName(button->text());
        const AttachmentKind* kind = &command.kind;
        const QString noRecord = QString::fromUtf8(command.noRecord);
        connect(button, &QPushButton::clicked, this, Guarded(this, [this, button, kind, noRecord] {
                    if (!m_records->Active() || m_records->IsEmpty()) {
                        ShowMsg(noRecord);
                        return;
                    }
                    const AttachmentOwner owner{
                        m_records->FieldText(QStringLiteral("CLIENT_RECORD_ID")),
                        m_records->FieldText(QStringLiteral("CLIENT_ORDER_ID")),
                        m_records->FieldText(QStringLiteral("CLIENT_NAME"))};
                    button->setEnabled(false);
                    const auto enable = qScopeGuard([button] { button->setEnabled(true); });
                    ShowAttachments(*kind, owner, m_rights, m_frame, this);
                }));
        buttons << button;
    }
    return buttons;
}

void TMainForm::printWaybills()
{
    const TRights courierRights = RightsOn(ProgramId::Couriers, AppGlobals.UserID);
    if (!courierRights.Browse) {
        ShowMsg(QStringLiteral("您没有浏览快递名称资料的权限"));
        return;
    }
    if (!m_records->Active() || m_records->IsEmpty()) {
        ShowMsg(QStringLiteral("没有快件记录,不能打印快递单"));
        return;
    }
    RefreshWorkDate();
    PrepareQuery(*m_records);
    TKWQuery couriers;
    ConfigureCourierQuery(couriers, AppGlobals.UserName, AppGlobals.WorkDate);
    couriers.OpenData();
    if (couriers.IsEmpty()) {
        ShowMsg(QStringLiteral("没有快递名称资料，不可以打印快件记录"));
        return;
    }
    TFastPrintForm form(m_records, &couriers, this);
    form.exec();
}

void TMainForm::numberingSettings()
{
    if (!AppGlobals.IsSysUser) {
        ShowMsg(QStringLiteral("只有系统管理员才能有设置修改编号方式的权限"));
        return;
    }
    if (m_frame->OpenWindowCount() > 0) {
        ShowMsg(QStringLiteral("请先关闭其它的窗口"));
        return;
    }
    TSetAutoIDForm form(this);
    form.exec();
    buildRecordRules();
}

void TMainForm::closeEvent(QCloseEvent* event)
{
    RunGuarded(this, [&] {
        QMainWindow::closeEvent(event);
        if (event->isAccepted())
            m_grid->SaveSettings();
    });
}
