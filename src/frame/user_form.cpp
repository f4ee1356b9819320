/*
 * Maintains the user table in a two-page window: a grid with entry fields for the user records,
 * and a page that edits one user's program rights. The constructor builds the entry fields, the
 * grid and the pages, binds the query to SYS_USER_TABLE with a unique-ID check, hooks state
 * changes and opens the data. The tool-bar handlers add checks of their own around the base
 * form's: an administrator can be neither stopped nor deleted, a new user gets the default
 * passcode after his row is saved, and a delete first removes the user's rights and grid layouts
 * under one lock. Closing removes rights and layouts of users no longer in the table and emits
 * UsersClosed.
 */
#include "frame/user_form.h"

#include "controls/edits.h"
#include "controls/find_form.h"
#include "controls/grid.h"
#include "controls/slot_guard.h"
#include "controls/small_dialogs.h"
#include "data/connection.h"
#include "data/helpers.h"
#include "data/passcodes.h"
#include "data/record_set.h"
#include "data/rules.h"
#include "data/write_lock.h"
#include "frame/child_frame.h"
#include "frame/rights_page.h"
#include "platform/gbk.h"
#include "platform/prompts.h"
#include "session/app_globals.h"

#include <QAbstractButton>
#include <QCloseEvent>
#include <QGridLayout>
#include <QLabel>
#include <QPushButton>
#include <QSqlDatabase>
#include <QTableView>
#include <QToolBar>
#include <QVBoxLayout>

namespace {

const QString kTable = QStringLiteral("SYS_USER_TABLE");
// Every column but the passcode, which never leaves the passcode functions.
const QString kListSelect =
    QStringLiteral("SELECT USE_ID,USE_NAME,SYS_USER,STOP_RIGHT,NOTE,CREATE_NAME,CREATE_DATE,"
                   "EDIT_NAME,EDIT_DATE FROM SYS_USER_TABLE");
// Background of rows whose SYS_USER column reads "是".
const QColor kAdministratorRow{200, 255, 214};

// Builds one column description shared by grid, query and find window; kind and choices default to
// empty, captions and choices are UTF-8.
TFieldsData field(const char* name, const char* caption, const char* type, int width,
                  const char* kind = "", const char* choices = "")
{
    TFieldsData d;
    d.DisplayWidth = width;
    d.FieldName = QString::fromLatin1(name);
    d.DisplayLabel = QString::fromUtf8(caption);
    d.DataType = QString::fromLatin1(type);
    d.FindKind = QString::fromLatin1(kind);
    d.Choices = QString::fromUtf8(choices);
    return d;
}

TFieldsDataArray userFields()
{
    // SYS_USER gets width 0 to go with Visible false below; STOP_RIGHT offers its two states as
    // semicolon-separated choices.
    TFieldsDataArray fields{field("USE_ID", "员工编号", "C", 8, "T"),
                            field("USE_NAME", "员工姓名", "C", 12, "T"),
                            field("SYS_USER", "是否系统用户", "C", 0),
                            field("STOP_RIGHT", "登陆权限", "C", 8, "B", "有效;停用"),
                            field("NOTE", "备注", "C", 20),
                            field("CREATE_NAME", "建档人员", "C", 10),
                            field("CREATE_DATE", "建档日期", "D", 10),
                            field("EDIT_NAME", "修改人员", "C", 10),
                            field("EDIT_DATE", "修改日期", "D", 10)};
    for (TFieldsData& d : fields) {
        const QString& name = d.FieldName;
        // Required and Visible are set by column name, so reordering the list changes neither.
        d.Required = name == QLatin1String("USE_ID") || name == QLatin1String("USE_NAME") ||
                     name == QLatin1String("STOP_RIGHT");
        d.Visible = name != QLatin1String("SYS_USER");
    }
    return fields;
}

bool isAdministratorRow(const TKWQuery& users)
{
    // Administrators are the rows whose SYS_USER reads "是"; deleting and stopping both refuse
    // them.
    return users.FieldText(QStringLiteral("SYS_USER")) == QStringLiteral("是");
}

} // namespace

TUserForm::TUserForm(TKWMain* mainFrame, QWidget* parent)
    : TKWDForm(mainFrame, parent), m_pages(new TKWPageControl(Body())),
      m_grid(new TKWNDBGrid(Query(), m_pages)), m_rights(new TUserRightsPage(m_pages)),
      m_status(new TKWDBComboBox(Query(), QStringLiteral("STOP_RIGHT"), m_pages))
{
    setWindowTitle(QStringLiteral("用户管理"));
    setAccessibleName(windowTitle());
    // The base form's check and other buttons are hidden.
    for (Role role : {Role::Check, Role::Other})
        ShowButton(role, false);

    auto* listPage = new QWidget(m_pages);
    const TFieldsDataArray fields = userFields();
    // buildEntryFields creates m_fields and m_reset, which the later steps and the handlers use;
    // the query is opened last, once fields, grid and checks are in place.
    QGridLayout* entry = buildEntryFields(listPage);
    buildUserList(fields);
    layOutPages(listPage, entry);
    setUpQuery(fields);
    hookEvents();
    Query()->OpenData();
    resize(820, 520);
}

// The entry fields under the list; a refused value puts the caret into its control.
QGridLayout* TUserForm::buildEntryFields(QWidget* listPage)
{
    auto* entry = new QGridLayout;
    // pair 0 takes grid columns 0 and 1, pair 1 columns 2 and 3: a label, then its control.
    const struct
    {
        const char* column;
        const char* caption;
        int row;
        int pair;
    } places[] = {{"USE_ID", "用户编号", 0, 0},
                  {"USE_NAME", "用户姓名", 0, 1},
                  {"STOP_RIGHT", "用户状态", 1, 0},
                  {"NOTE", "备注", 1, 1}};
    for (const auto& p : places) {
        const QString column = QString::fromLatin1(p.column);
        QWidget* control = m_status;
        // STOP_RIGHT uses the combo box made in the constructor; every other column gets a new
        // edit, kept in m_fields for Field to find.
        if (column != QLatin1String("STOP_RIGHT")) {
            auto* edit = new TKWDBEdit(Query(), column, listPage);
            m_fields << edit;
            control = edit;
        }
        control->setObjectName(column);
        control->setAccessibleName(QString::fromUtf8(p.caption));
        auto* label = new QLabel(QString::fromUtf8(p.caption), listPage);
        label->setBuddy(control);
        entry->addWidget(label, p.row, p.pair * 2, Qt::AlignRight | Qt::AlignVCenter);
        entry->addWidget(control, p.row, p.pair * 2 + 1);
        // Each placed control is registered with the data source under its column name.
        DS()->SetFieldControl(column, control);
    }
    // The reset button sits in row 2 under the second pair.
    entry->addWidget(buildResetButton(listPage), 2, 3, Qt::AlignRight);
    entry->setColumnStretch(1, 1);
    entry->setColumnStretch(3, 2);
    // IDs are kept in capitals, whatever the keyboard gives.
    TKWDBEdit* id = Field(QStringLiteral("USE_ID"));
    id->setValidator(new GbkLengthValidator(6, true, id));
    // The same two states as the STOP_RIGHT field's choices.
    m_status->addItems({QStringLiteral("有效"), QStringLiteral("停用")});
    return entry;
}

void TUserForm::buildUserList(const TFieldsDataArray& fields)
{
    m_grid->setAccessibleName(QStringLiteral("用户列表"));
    m_grid->FormName = QStringLiteral("UserForm");
    m_grid->SetTableName = QStringLiteral("SYS_DBGRID_SET_TABLE");
    m_grid->DataBaseName = kDatabaseName;
    m_grid->UserID = AppGlobals.UserID;
    m_grid->SetFullRows(true);
    m_grid->SetFieldsData(fields);
    m_grid->SetFooterVisible(false);
    m_grid->view()->setTabKeyNavigation(false);
    // Decided from the query row's SYS_USER text, since that column is hidden in the grid.
    m_grid->OnApplyCellAttr = [this](int row, const QString&, QColor& background, QColor&) {
        if (Query()->CellText(row, Query()->FieldIndex(QStringLiteral("SYS_USER"))) ==
            QStringLiteral("是"))
            background = kAdministratorRow;
    };
}

void TUserForm::layOutPages(QWidget* listPage, QGridLayout* entry)
{
    auto* listLayout = new QVBoxLayout(listPage);
    listLayout->addWidget(m_grid, 1);
    listLayout->addLayout(entry);

    m_pages->addTab(listPage, QStringLiteral("用户列表"));
    m_pages->addTab(m_rights, QStringLiteral("用户权限"));
    m_pages->DataSources = {DS()};
    connect(m_pages, &QTabWidget::currentChanged, this,
            Guarded(this, [this](int index) { pageChanged(index); }));
    auto* layout = new QVBoxLayout(Body());
    layout->setContentsMargins(6, 6, 6, 6);
    layout->addWidget(m_pages);
}

void TUserForm::setUpQuery(const TFieldsDataArray& fields)
{
    Query()->SetTableName(kTable); // sets a statement of its own: ours comes after
    Query()->SQL = kListSelect + QStringLiteral(" ORDER BY USE_ID");
    Query()->SetFieldsData(fields);
    // A save with an USE_ID already in the table is refused with this message.
    Query()->SetCheckData(
        {UniqueCheck(kTable, QStringLiteral("USE_ID"), QStringLiteral("用户编号重复"))});
    TKWNDBGrid::SetListGrid(Query(), m_grid);
}

void TUserForm::hookEvents()
{
    // Every state change reruns stateChanged.
    DS()->OnStateChange = [this](TDataSetState) { stateChanged(); };
    // Insert and edit rules are set at first show, with the user name and work date current then.
    KWChild()->OnFirstShow = [this] { setRules(); };
    KWChild()->ApplyStyle(this);
}

TKWDBEdit* TUserForm::Field(const QString& column) const
{
    // Matched without case; gives nullptr for STOP_RIGHT, which is the combo, and for any column
    // without an edit.
    for (TKWDBEdit* edit : m_fields)
        if (edit->DataField().compare(column, Qt::CaseInsensitive) == 0)
            return edit;
    return nullptr;
}

TKWFindSimpleForm* TUserForm::FindWindow()
{
    // Made once on first use and then kept as a child of this form.
    if (!m_find) {
        m_find = new TKWFindSimpleForm(QStringLiteral("用户"), userFields(), true, this);
        // Its fields are no part of the user's record.
        for (QWidget* control : m_find->findChildren<QWidget*>())
            DS()->LeaveAlone(control);
    }
    return m_find;
}

QPushButton* TUserForm::buildResetButton(QWidget* page)
{
    m_reset = new QPushButton(QStringLiteral("重置口令"), page);
    m_reset->setAccessibleName(m_reset->text());
    connect(m_reset, &QPushButton::clicked, this, Guarded(this, [this] { resetPasscode(); }));
    connect(Query(), &TKWQuery::currentChanged, this,
            Guarded(this, [this] { updateResetButton(); }));
    connect(Query(), &TKWQuery::rowsReset, this, Guarded(this, [this] { updateResetButton(); }));
    return m_reset;
}

void TUserForm::updateResetButton()
{
    // With no open query or no rows the id is empty, which disables the button.
    const QString id = Query()->Active() && !Query()->IsEmpty()
                           ? Query()->FieldText(QStringLiteral("USE_ID"))
                           : QString();
    // Only a system user may reset, not while a row is being edited, and never his own passcode.
    m_reset->setEnabled(AppGlobals.IsSysUser && !Query()->Editing() && !id.isEmpty() &&
                        id != AppGlobals.UserID);
}

void TUserForm::resetPasscode()
{
    // The condition is checked again right before acting, so a click that arrives after a state
    // change does nothing.
    updateResetButton();
    if (!m_reset->isEnabled())
        return;
    const QString id = Query()->FieldText(QStringLiteral("USE_ID"));
    const QString name = Query()->FieldText(QStringLiteral("USE_NAME"));
    // %1 takes the name and %2 the ID, in the order given to arg.
    if (!AskYesNo(QStringLiteral("是否将用户 %1(%2) 的口令重置为初始口令").arg(name, id)))
        return;
    // The same as a new user's: the default, which he must change at his next logon.
    if (!StorePasscode(id, QString::fromLatin1(kDefaultPasscode))) {
        // A failed store is reported as the user being gone.
        ShowMsg(QStringLiteral("口令没有重置:没有找到该用户,可能已被其它用户删除"));
        return;
    }
    ShowMsg(QStringLiteral("用户 %1 的口令已重置为: %2 ,该用户下次登陆时必须修改口令")
                .arg(name, QLatin1String(kDefaultPasscode)));
}

void TUserForm::setRules()
{
    // All four defaults use rule kind "A": a new row starts as an active non-administrator,
    // stamped with the logged-on user and the work date.
    const QString a = QStringLiteral("A");
    Query()->SetInsertData({InsertRule(QStringLiteral("CREATE_NAME"), a, AppGlobals.UserName),
                            InsertRule(QStringLiteral("CREATE_DATE"), a, AppGlobals.WorkDate),
                            InsertRule(QStringLiteral("STOP_RIGHT"), a, QStringLiteral("有效")),
                            InsertRule(QStringLiteral("SYS_USER"), a, QStringLiteral("否"))});
    Query()->SetEditData(EditStamps(AppGlobals.UserName, AppGlobals.WorkDate));
}

void TUserForm::stateChanged()
{
    updateResetButton();
    const bool editing = Query()->Editing();
    // The status list takes Up and Down while a row is typed in.
    KWChild()->MoveOnUpDown = !editing;
    TKWDBEdit* id = Field(QStringLiteral("USE_ID"));
    // On insert the caret goes to the ID.
    if (Query()->State() == TDataSetState::dsInsert)
        id->setFocus();
    if (Query()->State() == TDataSetState::dsEdit) {
        // The ID names the user's rights and layouts: it stays as it is.
        id->setReadOnly(true);
        // Painted in AppGlobals.Color to show it cannot be typed in.
        SetEntryColors(id, AppGlobals.Color, AppGlobals.Color);
        Field(QStringLiteral("USE_NAME"))->setFocus();
    }
}

void TUserForm::editClicked()
{
    TKWDForm::editClicked();
    // stateChanged runs again after the base edit, so the ID lock and caret placement are applied
    // at once.
    stateChanged();
}

void TUserForm::saveClicked()
{
    // With no open query in edit or insert, the base form's save runs unchanged.
    if (!Query()->Active() || !Query()->Editing()) {
        TKWDForm::saveClicked();
        return;
    }
    // A stopped administrator is put back to active and nothing is saved; the user must save
    // again.
    if (isAdministratorRow(*Query()) &&
        Query()->FieldText(QStringLiteral("STOP_RIGHT")) == QStringLiteral("停用")) {
        ShowMsg(QStringLiteral("该用户是系统管理员,不能被停用"));
        Query()->SetFieldText(QStringLiteral("STOP_RIGHT"), QStringLiteral("有效"));
        return;
    }
    // Taken before the save ends the insert, so the new user's ID is still at hand.
    const bool adding = Query()->State() == TDataSetState::dsInsert;
    const QString id = Query()->FieldText(QStringLiteral("USE_ID"));
    TKWDForm::saveClicked(); // a refused save aborts here
    if (!adding)
        return;
    // The list never holds passcodes: the new row gets its hash here.
    if (!StorePasscode(id, QString::fromLatin1(kDefaultPasscode))) {
        ShowMsg(QStringLiteral("新用户的口令没有能写入,请删除该用户后重新增加"));
        return;
    }
    ShowMsg(QStringLiteral("新用户的口令是: %1 ").arg(QLatin1String(kDefaultPasscode)));
}

void TUserForm::deleteClicked()
{
    // Nothing to delete on a closed or empty query.
    if (!Query()->Active() || Query()->IsEmpty())
        return;
    if (isAdministratorRow(*Query())) {
        ShowMsg(QStringLiteral("该用户是系统管理员，不能被删除"));
        return;
    }
    if (!AskYesNo(QStringLiteral("请确认是否删除")))
        return;
    // The ID is quoted for use in the DELETE statements.
    const QString id = QuotedStr(Query()->FieldText(QStringLiteral("USE_ID")));
    // The user, his rights and his layouts go together or not at all.
    InsertLock together(QSqlDatabase::database(kDatabaseName), kTable);
    RunSQL(kDatabaseName, QStringLiteral("DELETE FROM SYS_RIGHT_TABLE WHERE USE_ID = ") + id);
    // A failed layouts delete returns before commit, so the lock ends uncommitted.
    if (!RunSQL(kDatabaseName,
                QStringLiteral("DELETE FROM SYS_DBGRID_SET_TABLE WHERE USE_ID = ") + id)) {
        ShowMsg(QStringLiteral("该用户的窗口设置记录删除过程发生错误"));
        return;
    }
    // The query's own question is skipped, since the user already confirmed above.
    Query()->NoConfirm = true;
    Query()->DeleteData();
    // Committed only after the row itself is deleted.
    together.commit();
}

void TUserForm::findClicked()
{
    if (!Query()->Active() || Query()->Editing())
        return;
    TKWFindSimpleForm* find = FindWindow();
    // A cancelled find keeps the list as it was.
    if (find->exec() != QDialog::Accepted)
        return;
    const QString order = QStringLiteral(" ORDER BY USE_ID");
    // AllData reloads the whole list; otherwise the find's condition goes into a WHERE clause
    // before the ORDER BY.
    ReloadQuery(*Query(), find->AllData() ? kListSelect + order
                                          : kListSelect + QStringLiteral(" WHERE ") +
                                                find->Condition() + order);
}

void TUserForm::printClicked()
{
    // PrintList is an optional callback, run only when set and no row is being edited.
    if (Query()->Active() && !Query()->Editing() && PrintList)
        PrintList();
}

void TUserForm::pageChanged(int index)
{
    // The rights page writes as it is clicked; the tool bar has nothing to do there.
    const bool rights = m_pages->widget(index) == m_rights;
    ToolBar()->setEnabled(!rights);
    // Reloaded every time the page is shown, so users added or renamed on the list page appear
    // there.
    if (rights)
        m_rights->Reload();
}

void TUserForm::closeEvent(QCloseEvent* event)
{
    // The base form decides whether the close goes ahead; the cleanup runs only when it was
    // accepted.
    TKWDForm::closeEvent(event);
    if (!event->isAccepted())
        return;
    // Rights and layouts of users who are gone serve nobody.
    RunSQL(kDatabaseName, QStringLiteral("DELETE FROM SYS_RIGHT_TABLE WHERE NOT (USE_ID "
                                         "IN(SELECT USE_ID FROM SYS_USER_TABLE))"));
    RunSQL(kDatabaseName, QStringLiteral("DELETE FROM SYS_DBGRID_SET_TABLE WHERE NOT (USE_ID "
                                         "IN(SELECT USE_ID FROM SYS_USER_TABLE))"));
    // Emitted after the cleanup, once the close has been accepted.
    Q_EMIT UsersClosed();
}
