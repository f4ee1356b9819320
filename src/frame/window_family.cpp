/*
 * Sets up the common frame of the program's windows and the record handling they share. A window's
 * query gets its dates, verifier and database from PrepareQuery, and its data source gets rights
 * and colours from PrepareDataSource, both in the show event, before StartSource runs. The
 * constructors only build the buttons and register each one with the data source under its role.
 * TKWAppForm builds its tool bar from one table of captions, keys, actions and roles, while the
 * two pop-up dialogs build a row of push buttons through FamilyButtons. Record commands abort
 * while the query is closed, and both dialogs refuse to close while a row is being edited.
 */
#include "frame/window_family.h"

#include "controls/data_source.h"
#include "controls/form_keys.h"
#include "controls/slot_guard.h"
#include "data/connection.h"
#include "data/errors.h"
#include "data/helpers.h"
#include "data/record_set.h"
#include "frame/child_frame.h"
#include "model/settings.h"
#include "platform/clock.h"
#include "session/app_globals.h"

#include "controls/grid.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QPushButton>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

void PrepareQuery(TKWQuery& query)
{
    const QString& work = AppGlobals.WorkDate;
    // Year and month of the work date: the code takes characters 0–3 and 5–6, so it expects a
    // one-character separator after the year. A work date shaped yyyy-MM-dd gives yyyyMM.
    query.YearMonth = work.left(4) + work.mid(5, 2);
    // The day comes from the clock, not from the work date, while VerifyDate below is the work
    // date itself.
    query.Day = CurrentDate().toString(QStringLiteral("yyyyMMdd"));
    query.VerifyName = AppGlobals.UserName;
    query.VerifyDate = work;
    query.DatabaseName = kDatabaseName;
}

void PrepareDataSource(TKWDataSource& source, const TRights& rights)
{
    source.RightAdd = rights.Add;
    // Edit and Delete both take the Add right, so a user who may add rows may also change and
    // remove them.
    source.RightEdit = rights.Add;
    source.RightDelete = rights.Add;
    source.RightPrint = rights.Print;
    source.RightCheck = rights.Verify;
    source.EditColor = AppGlobals.EditColor;
    source.BrowseColor = AppGlobals.Color;
    source.ColorOnFocus = AppGlobals.ColorOnFocus;
}

void MoveRecord(TKWQuery& query, RecordMove move)
{
    // A closed query goes to Abort before any message is shown or any move is made.
    if (!query.Active())
        Abort();
    if (query.IsEmpty()) {
        ShowMsg(QStringLiteral("没有数据记录"));
        return;
    }
    switch (move) {
    case RecordMove::First:
        query.First();
        break;
    case RecordMove::Last:
        query.Last();
        break;
    case RecordMove::Prior:
        // At the first row, Prior only reports and does not move; Next below does the same at the
        // last row.
        if (query.Bof())
            ShowMsg(QStringLiteral("已到第一个纪录"));
        else
            query.Prior();
        break;
    case RecordMove::Next:
        if (query.Eof())
            ShowMsg(QStringLiteral("已到最后一个纪录"));
        else
            query.Next();
        break;
    }
}

TKWBaseForm::TKWBaseForm(TKWMain* mainFrame, QWidget* parent)
    : QWidget(parent, Qt::Window), m_child(new TKWChild(this, mainFrame))
{
    // The window is deleted when it closes, so no holder may keep its pointer after close.
    setAttribute(Qt::WA_DeleteOnClose);
    QPalette palette = this->palette();
    palette.setColor(QPalette::Window, AppGlobals.Color);
    setPalette(palette);
    // Without auto fill, the palette's Window colour would not be painted behind the child
    // widgets.
    setAutoFillBackground(true);
    m_child->StartChild();
    RefreshWorkDate();
}

TKWAppForm::TKWAppForm(TKWMain* mainFrame, QWidget* parent)
    : TKWBaseForm(mainFrame, parent), m_toolBar(new QToolBar(this)), m_body(new QWidget(this))
{
    m_toolBar->setToolButtonStyle(Qt::ToolButtonTextOnly);
    m_toolBar->setFocusPolicy(Qt::StrongFocus);
    using R = TKWDataSource::Role;
    // Each row gives a caption, a function key (0 for none), an action, the role the data source
    // knows the button by, and whether it starts visible. The four moves and 补充 start hidden; 确认
    // and 补充 do nothing here.
    const struct
    {
        const char* caption;
        int key;
        std::function<void()> action;
        R role;
        bool shown;
    } buttons[] = {
        {"增加F5", Qt::Key_F5, [this] { addClicked(); }, R::Add, true},
        {"编辑F6", Qt::Key_F6, [this] { editClicked(); }, R::Edit, true},
        {"删除F7", Qt::Key_F7, [this] { deleteClicked(); }, R::Delete, true},
        {"保存F8", Qt::Key_F8,
         [this] {
             m_toolBar->setFocus();
             saveClicked();
         },
         R::Save, true},
        {"取消F9", Qt::Key_F9, [this] { cancelClicked(); }, R::Cancel, true},
        {"查找F10", Qt::Key_F10, [this] { findClicked(); }, R::Find, true},
        {"打印F11", Qt::Key_F11, [this] { printClicked(); }, R::Print, true},
        {"确认", 0, [] {}, R::Check, true},
        {"头一条", 0, [this] { moveClicked(RecordMove::First); }, R::First, false},
        {"前一条 ", 0, [this] { moveClicked(RecordMove::Prior); }, R::Prior, false},
        {"下一条", 0, [this] { moveClicked(RecordMove::Next); }, R::Next, false},
        {"末一条", 0, [this] { moveClicked(RecordMove::Last); }, R::Last, false},
        {"补充", 0, [] {}, R::Other, false},
        {"关闭F12", Qt::Key_F12, [this] { close(); }, R::Close, true},
    };
    for (const auto& b : buttons) {
        auto* button = new QToolButton(m_toolBar);
        button->setText(QString::fromUtf8(b.caption));
        button->setAccessibleName(button->text());
        // A widget placed on a tool bar is shown and hidden through the QAction that addWidget
        // returns. That is why ShowButton works on the action and not on the button.
        QAction* action = m_toolBar->addWidget(button);
        action->setVisible(b.shown);
        connect(button, &QAbstractButton::clicked, this, Guarded(this, b.action));
        if (b.key)
            BindFunctionKey(button, QKeySequence(b.key));
        // m_tools keeps the table's order, so a lookup by role in tool() returns the first button
        // with that role.
        m_tools << Tool{b.role, button, action};
    }
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_toolBar);
    layout->addWidget(m_body, 1);
}

const TKWAppForm::Tool* TKWAppForm::tool(Role role) const
{
    for (const Tool& t : m_tools)
        if (t.role == role)
            return &t;
    // Asking for a role that has no button stops debug builds here. Release builds return null,
    // which Button passes on and ShowButton ignores.
    Q_ASSERT_X(false, "TKWAppForm::tool", "the tool bar has no button of this role");
    return nullptr;
}

QAbstractButton* TKWAppForm::Button(Role role) const
{
    const Tool* t = tool(role);
    return t ? t->button : nullptr;
}

void TKWAppForm::ShowButton(Role role, bool shown)
{
    if (const Tool* t = tool(role))
        t->action->setVisible(shown);
}

QList<std::pair<TKWAppForm::Role, QAbstractButton*>> TKWAppForm::ButtonRoles() const
{
    QList<std::pair<Role, QAbstractButton*>> roles;
    for (const Tool& t : m_tools)
        roles << std::pair{t.role, t.button};
    return roles;
}

void TKWAppForm::showEvent(QShowEvent* event)
{
    TKWBaseForm::showEvent(event);
    // A hidden tool bar is not given the focus.
    if (m_toolBar->isVisible())
        m_toolBar->setFocus();
}

TKWDForm::TKWDForm(TKWMain* mainFrame, QWidget* parent)
    : TKWAppForm(mainFrame, parent), m_query(new TKWQuery(this)),
      m_source(new TKWDataSource(this, m_query, this))
{
    m_query->AddStatusEditValue(QStringLiteral("未审核"));
    // Every tool button, hidden ones too, is registered with the data source under its role. This
    // happens only once, at construction, so a button a derived window adds later is not
    // registered.
    for (const auto& [role, button] : ButtonRoles())
        m_source->SetButton(role, button);
}

void TKWDForm::showEvent(QShowEvent* event)
{
    RunGuarded(this, [&] {
        TKWAppForm::showEvent(event);
        TRights rights;
        // Rights are looked up only when both Group and Program are set. A window without them
        // gets Add, Print and Verify, so Group and Program must be set before the first show.
        if (!Group.isEmpty() && !Program.isEmpty()) {
            rights = GetRights(Group, Program, AppGlobals.UserID);
        } else {
            rights.Add = rights.Print = rights.Verify = true;
        }
        // Both preparations run on every show, not only the first, so a window shown again picks
        // up the current work date and user.
        PrepareQuery(*m_query);
        PrepareDataSource(*m_source, rights);
        m_source->SetActiveColor(true);
        m_source->StartSource();
    });
}

void TKWDForm::requireOpen() const
{
    if (!m_query->Active())
        Abort();
}

void TKWDForm::addClicked()
{
    // requireOpen aborts the command while the query is closed; the work date is refreshed before
    // the row is appended.
    requireOpen();
    RefreshWorkDate();
    m_query->AppendData();
}

void TKWDForm::editClicked()
{
    requireOpen();
    // An empty set has no row to edit, so the command does nothing.
    if (m_query->IsEmpty())
        return;
    RefreshWorkDate();
    m_query->EditData();
}

void TKWDForm::deleteClicked()
{
    requireOpen();
    if (!m_query->IsEmpty())
        m_query->DeleteData();
}

void TKWDForm::saveClicked()
{
    requireOpen();
    // A save happens only while a row is being added or edited; otherwise the command does
    // nothing.
    if (m_query->Editing())
        m_query->SaveData();
}

void TKWDForm::cancelClicked()
{
    requireOpen();
    m_query->CancelData();
}

namespace {

using Role = TKWDataSource::Role;

// Same rule as TKWDForm::showEvent: rights are looked up only when both names are set; otherwise
// Add, Print and Verify are all allowed.
TRights windowRights(const QString& group, const QString& program)
{
    if (!group.isEmpty() && !program.isEmpty())
        return GetRights(group, program, AppGlobals.UserID);
    TRights all;
    all.Add = all.Print = all.Verify = true;
    return all;
}

// Same steps, in the same order, as TKWDForm::showEvent: the query is prepared, then the source is
// given rights and colours, then the source is started.
void startSource(TKWDataSource& source, TKWQuery& query, const TRights& rights)
{
    PrepareQuery(query);
    PrepareDataSource(source, rights);
    source.SetActiveColor(true);
    source.StartSource();
}

} // namespace

FamilyButtons::FamilyButtons(QWidget* window, TKWDataSource* source)
    : m_window(window), m_source(source), m_layout(new QHBoxLayout)
{
    // The stretch goes in first, so every button added later lines up at the right end. The layout
    // has no parent until a window adds it to its own layout.
    m_layout->addStretch();
}

QPushButton* FamilyButtons::make(const char* caption, int key, std::function<void()> action)
{
    auto* button = new QPushButton(QString::fromUtf8(caption), m_window);
    // Turning autoDefault off keeps Enter, typed in a field of the dialog, from pressing one of
    // these buttons.
    button->setAutoDefault(false);
    button->setAccessibleName(button->text());
    m_layout->addWidget(button);
    QObject::connect(button, &QPushButton::clicked, m_window, Guarded(m_window, std::move(action)));
    if (key)
        BindFunctionKey(button, QKeySequence(key));
    return button;
}

QPushButton* FamilyButtons::add(const char* caption, int key, Role role,
                                std::function<void()> action)
{
    QPushButton* button = make(caption, key, std::move(action));
    m_source->SetButton(role, button);
    // Kept so that button() can find it; if a role is added twice, button() returns the first one.
    m_managed << std::pair{role, button};
    return button;
}

QPushButton* FamilyButtons::addUnmanaged(const char* caption, int key, std::function<void()> action)
{
    // Not given to the data source, so the record state never enables or disables it.
    return make(caption, key, std::move(action));
}

void FamilyButtons::addRecordButtons(QDialog* dialog, TKWQuery* query, const char* addCaption,
                                     bool refreshWorkDate, std::function<bool()> maySave)
{
    // Wraps a command so that it aborts while the query is closed, as requireOpen does on the
    // tool-bar windows.
    auto whenOpen = [query](std::function<void()> operation) {
        return [query, operation] {
            if (!query->Active())
                Abort();
            operation();
        };
    };
    // 确定 is unmanaged, so it stays available whatever the record state; it accepts only when the
    // set has a row.
    m_choose = addUnmanaged("确定[F3]", Qt::Key_F3, [dialog, query] {
        if (query->IsEmpty())
            ShowMsg(QStringLiteral("必须选择一个记录"));
        else
            dialog->accept();
    });
    add(addCaption, Qt::Key_F5, Role::Add, whenOpen([query, refreshWorkDate] {
            // Only TKWBasePopEditShowForm passes true; the pick list keeps the work date as it was
            // at construction.
            if (refreshWorkDate)
                RefreshWorkDate();
            query->AppendData();
        }));
    add("编辑[F6]", Qt::Key_F6, Role::Edit, whenOpen([query, refreshWorkDate] {
            if (query->IsEmpty())
                return;
            if (refreshWorkDate)
                RefreshWorkDate();
            query->EditData();
        }));
    add("删除[F7]", Qt::Key_F7, Role::Delete, whenOpen([query] {
            if (!query->IsEmpty())
                query->DeleteData();
        }));
    add("保存[F8]", Qt::Key_F8, Role::Save, whenOpen([query, maySave, this] {
            // An empty maySave means there is no extra check. A false answer stops the save before
            // the focus moves.
            if (maySave && !maySave())
                return;
            // A field being typed in hands over its text first.
            button(Role::Save)->setFocus();
            if (query->Editing())
                query->SaveData();
        }));
    add("取消[F9]", Qt::Key_F9, Role::Cancel, whenOpen([query] { query->CancelData(); }));
}

// The move buttons get no function key.
void FamilyButtons::addMoves(TKWQuery* query)
{
    add("首条", 0, Role::First, [query] { MoveRecord(*query, RecordMove::First); });
    add("前条", 0, Role::Prior, [query] { MoveRecord(*query, RecordMove::Prior); });
    add("下条", 0, Role::Next, [query] { MoveRecord(*query, RecordMove::Next); });
    add("末条", 0, Role::Last, [query] { MoveRecord(*query, RecordMove::Last); });
}

QPushButton* FamilyButtons::button(Role role) const
{
    for (const auto& [r, button] : m_managed)
        if (r == role)
            return button;
    Q_ASSERT_X(false, "FamilyButtons::button", "the window has no button of this role");
    return nullptr;
}

TKWAppPopForm::TKWAppPopForm(TKWMain* mainFrame, QWidget* parent)
    : QDialog(parent), m_query(new TKWQuery(this)),
      m_source(new TKWDataSource(this, m_query, this)), m_grid(new TKWNDBGrid(m_query, this)),
      m_child(new TKWChild(this, mainFrame)), m_buttons(this, m_source)
{
    // The record buttons go in first, so 确定 leads the row after the stretch.
    m_buttons.addRecordButtons(this, m_query, "新增[F5]", false, {});
    // 查找 and 打印 are managed by the data source but do nothing here.
    m_buttons.add("查找[F10]", Qt::Key_F10, Role::Find, [] {});
    m_buttons.add("打印[F11]", Qt::Key_F11, Role::Print, [] {});
    // Closing goes through reject, so it is refused while a row is being edited.
    m_buttons.add("关闭[F12]", Qt::Key_F12, Role::Close, [this] { reject(); });
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_grid, 1);
    layout->addLayout(m_buttons.layout());
    m_child->StartChild();
    RefreshWorkDate();
}

void TKWAppPopForm::showEvent(QShowEvent* event)
{
    RunGuarded(this, [&] {
        QDialog::showEvent(event);
        // Rights and query settings are applied again on each show.
        startSource(*m_source, *m_query, windowRights(Group, Program));
        // The list takes the keys, so Down moves the choice at once and F3 takes it.
        m_grid->setFocus();
    });
}

bool TKWAppPopForm::mayClose()
{
    // Closing is refused only while a row is being added or edited; the user must save or cancel
    // first.
    if (!m_query->Editing())
        return true;
    ShowMsg(QStringLiteral("必须先保存或取消新增的数据或修改后的数据"));
    return false;
}

void TKWAppPopForm::reject()
{
    // QDialog routes Escape and the window's close button to reject, so they too are held back
    // while a row is being edited.
    if (mayClose())
        QDialog::reject();
}

TKWBasePopEditShowForm::TKWBasePopEditShowForm(TKWQuery* records, TKWMain* mainFrame,
                                               QWidget* parent)
    : QDialog(parent), m_records(records), m_source(new TKWDataSource(this, records, this)),
      m_child(new TKWChild(this, mainFrame)), m_body(new QWidget(this)), m_buttons(this, m_source)
{
    // checkBeforeSave is called through a lambda at click time. A derived window's override is
    // therefore used, even though this line runs in the base constructor.
    m_buttons.addRecordButtons(this, m_records, "增加[F5]", true,
                               [this] { return checkBeforeSave(); });
    m_buttons.add("打印[F11]", Qt::Key_F11, Role::Print, [this] { printClicked(); });
    // Unlike the pick list, this editor has the four move buttons and refreshes the work date on
    // add and edit.
    m_buttons.addMoves(m_records);
    m_buttons.add("关闭[F12]", Qt::Key_F12, Role::Close, [this] { reject(); });
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_body, 1);
    layout->addLayout(m_buttons.layout());
    m_child->StartChild();
    RefreshWorkDate();
}

void TKWBasePopEditShowForm::showEvent(QShowEvent* event)
{
    RunGuarded(this, [&] {
        QDialog::showEvent(event);
        // Only the data source is prepared here; the handed-over query is not passed to
        // PrepareQuery.
        const TRights rights = windowRights(Group, Program);
        PrepareDataSource(*m_source, rights);
        m_source->SetActiveColor(true);
        m_source->StartSource();
    });
}

void TKWBasePopEditShowForm::changeEvent(QEvent* event)
{
    RunGuarded(this, [&] {
        // Coming back to the editor with a row half edited and no way to save it: drop it.
        if (event->type() == QEvent::ActivationChange && isActiveWindow() &&
            !Button(Role::Save)->isEnabled() && m_records->Editing())
            m_records->CancelData();
        // The base handler runs after any cancel.
        QDialog::changeEvent(event);
    });
}

bool TKWBasePopEditShowForm::mayClose()
{
    if (!m_records->Editing())
        return true;
    ShowMsg(QStringLiteral("必须先按“保存”或“取消”按钮后才能关闭窗口"));
    return false;
}

void TKWBasePopEditShowForm::reject()
{
    if (mayClose())
        QDialog::reject();
}
