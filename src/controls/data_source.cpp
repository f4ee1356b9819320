/*
 * Makes a window's controls follow the state of a record set. TKWDataSource takes over from the
 * source the record set followed before and reacts to the set's signals only while it is the
 * current one. On each state change it sets read-only state, colours, grid and drop-button
 * enabling from each control's tag, enables buttons by role and then narrows them by the rights.
 * TKWFieldLink ties one control to one field, with refilling and writing flags that keep either
 * side's update from echoing back. BindLineEdit combines a link with a GBK length limit for a line
 * edit.
 */
#include "controls/data_source.h"

#include "controls/record_follower.h"
#include "controls/slot_guard.h"
#include "platform/gbk.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QAbstractSpinBox>
#include <QComboBox>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QScopedValueRollback>
#include <QTextEdit>

namespace {

const char* const kTagProperty = "kwTag";
const char* const kUnmanagedProperty = "kwNotManaged";

// A widget that is part of a combo box, spin box, item view or the program's own entry control is
// skipped, so the inner line edits and editors are not styled or locked apart from their owner.
bool insideComposite(const QWidget* w)
{
    for (const QWidget* p = w->parentWidget(); p; p = p->parentWidget())
        if (qobject_cast<const QComboBox*>(p) || qobject_cast<const QAbstractSpinBox*>(p) ||
            qobject_cast<const QAbstractItemView*>(p) || dynamic_cast<const TKWEntryControl*>(p))
            return true;
    return false;
}

void setReadOnly(QWidget* w, bool readOnly)
{
    if (auto* entry = dynamic_cast<TKWEntryControl*>(w))
        entry->SetEntryReadOnly(readOnly);
    else if (auto* edit = qobject_cast<QLineEdit*>(w))
        edit->setReadOnly(readOnly);
    else if (auto* text = qobject_cast<QPlainTextEdit*>(w))
        text->setReadOnly(readOnly);
    else if (auto* rich = qobject_cast<QTextEdit*>(w))
        rich->setReadOnly(readOnly);
    else if (auto* spin = qobject_cast<QAbstractSpinBox*>(w))
        spin->setReadOnly(readOnly);
    else if (auto* combo = qobject_cast<QComboBox*>(w)) {
        // A non-editable combo box has no read-only mode, so it is disabled instead; any widget
        // kind not listed here is left unchanged.
        if (combo->isEditable())
            combo->lineEdit()->setReadOnly(readOnly);
        else
            combo->setEnabled(!readOnly);
    }
}

} // namespace

bool IsEntryControl(const QWidget* w)
{
    return dynamic_cast<const TKWEntryControl*>(w) || qobject_cast<const QLineEdit*>(w) ||
           qobject_cast<const QPlainTextEdit*>(w) || qobject_cast<const QTextEdit*>(w) ||
           qobject_cast<const QAbstractSpinBox*>(w) || qobject_cast<const QComboBox*>(w);
}

void SetEntryColors(QWidget* w, const QColor& rest, const QColor& focus)
{
    if (auto* entry = dynamic_cast<TKWEntryControl*>(w)) {
        entry->SetEntryColors(rest, focus);
        return;
    }
    // The style sheet is scoped by the widget's class name; for a line edit with the default
    // colours this gives "QLineEdit { background-color: #f8fce2; } QLineEdit:focus {
    // background-color: #c7f7f8; }".
    const QString cls = QString::fromLatin1(w->metaObject()->className());
    w->setStyleSheet(
        QStringLiteral("%1 { background-color: %2; } %1:focus { background-color: %3; }")
            .arg(cls, rest.name(), focus.name()));
}

void SetControlTag(QWidget* control, int tag)
{
    control->setProperty(kTagProperty, tag);
}

int ControlTag(const QWidget* control)
{
    // An untagged control reads as 0, which counts as the master group with no special kind.
    return control->property(kTagProperty).toInt();
}

TKWDataSource::TKWDataSource(QWidget* form, TKWQuery* dataSet, QObject* parent)
    : QObject(parent), m_form(form), m_dataSet(dataSet)
{
    if (!dataSet)
        return;
    // The source followed before is kept so that the destructor can hand the record set back to
    // it.
    m_previous = Current(dataSet);
    RecordFollower<TKWDataSource>::set(dataSet, this);
    // Every handler checks current(), so a source that another one has replaced stays inert until
    // it becomes current again.
    connect(dataSet, &TKWQuery::editingStarted, this, Guarded(this, [this] {
                if (current())
                    editingStarted();
            }));
    connect(dataSet, &TKWQuery::editingEnded, this, Guarded(this, [this] {
                if (!current())
                    return;
                setPlainGridEnabled(true);
                SetActiveColor(true);
            }));
    connect(dataSet, &TKWQuery::fieldRefused, this,
            Guarded(this, [this](const QString& fieldName) { fieldRefused(fieldName); }));
    // The controls keep their look while a status is written behind them.
    connect(dataSet, &TKWQuery::statusWriteStarted, this, Guarded(this, [this] {
                if (current())
                    SetActiveColor(false);
            }));
    connect(dataSet, &TKWQuery::statusWriteEnded, this, Guarded(this, [this] {
                if (current())
                    SetActiveColor(true);
            }));
}

TKWDataSource::~TKWDataSource()
{
    // The previous source is restored only if this one is still current; a newer source that has
    // since taken over is left in place.
    if (m_dataSet && current())
        RecordFollower<TKWDataSource>::set(m_dataSet, m_previous);
}

TKWDataSource* TKWDataSource::Current(const TKWQuery* records)
{
    return RecordFollower<TKWDataSource>::of(records);
}

bool TKWDataSource::current() const
{
    return Current(m_dataSet) == this;
}

void TKWDataSource::SetFieldControl(const QString& fieldName, QWidget* control)
{
    // Keys are stored in upper case so that lookups ignore the case of the field name.
    m_fieldControls.insert(fieldName.toUpper(), control);
}

QWidget* TKWDataSource::FieldControl(const QString& fieldName) const
{
    return m_fieldControls.value(fieldName.toUpper());
}

void TKWDataSource::fieldRefused(const QString& fieldName)
{
    QWidget* control = FieldControl(fieldName);
    // The caret moves only for the current source and only to a visible control.
    if (current() && control && control->isVisible())
        control->setFocus();
}

void TKWDataSource::setPlainGridEnabled(bool enabled)
{
    if (m_plainGrid)
        m_plainGrid->setEnabled(enabled);
}

void TKWDataSource::editingStarted()
{
    setPlainGridEnabled(false);
    if (!m_firstControl)
        return;
    // Quiet suppresses the focus move, for example when records are edited from code; the palette
    // highlight applies only when editing, not when adding.
    if (!m_dataSet->Quiet && m_firstControl->isVisible())
        m_firstControl->setFocus();
    if (m_dataSet->State() == TDataSetState::dsEdit && ColorOnFocus.isValid()) {
        QPalette palette = m_firstControl->palette();
        palette.setColor(QPalette::Base, ColorOnFocus);
        m_firstControl->setPalette(palette);
    }
}

void TKWDataSource::SetButton(Role role, QAbstractButton* button)
{
    m_buttons.insert(role, button);
}

void TKWDataSource::LeaveAlone(QWidget* control)
{
    control->setProperty(kUnmanagedProperty, true);
}

void TKWDataSource::SetActiveColor(bool on)
{
    // Only an off-to-on switch after StartSource re-applies the state; switching off just stops
    // stateChanged from touching the controls.
    const bool switchedOn = on && !m_activeColor;
    m_activeColor = on;
    if (switchedOn && m_started)
        stateChanged();
}

void TKWDataSource::StartSource()
{
    // m_started makes sure the state signal is connected once even if StartSource is called again.
    if (!m_started && m_dataSet)
        connect(m_dataSet, &TKWQuery::stateChanged, this,
                Guarded(this, &TKWDataSource::stateChanged));
    m_started = true;
    stateChanged();
}

bool TKWDataSource::browsing() const
{
    // Without a record set the window always counts as browsing.
    return !m_dataSet || !m_dataSet->Editing();
}

void TKWDataSource::setRole(Role role, bool enabled)
{
    const auto buttons = m_buttons.values(role);
    for (const QPointer<QAbstractButton>& b : buttons)
        if (b)
            b->setEnabled(enabled);
}

void TKWDataSource::stateChanged()
{
    if (m_activeColor) {
        ApplyColors();
        const bool browse = browsing();
        // Save and Cancel are set to the opposite of all other roles, so while editing only those
        // two work.
        for (Role role : {Role::New, Role::Add, Role::Edit, Role::Delete, Role::Prior, Role::Next,
                          Role::First, Role::Last, Role::Print, Role::Find, Role::Check,
                          Role::Other, Role::Close, Role::Small})
            setRole(role, browse);
        setRole(Role::Save, !browse);
        setRole(Role::Cancel, !browse);
        // The rights come after the role enabling because they can only switch buttons off.
        ApplyRights();
    }
    if (OnStateChange && m_dataSet)
        OnStateChange(m_dataSet->State());
}

void TKWDataSource::ApplyRights()
{
    const std::pair<Role, bool> rights[] = {
        {Role::New, RightAdd},       {Role::Add, RightAdd},     {Role::Edit, RightEdit},
        {Role::Delete, RightDelete}, {Role::Print, RightPrint}, {Role::Check, RightCheck},
    };
    for (const auto& [role, right] : rights) {
        const auto buttons = m_buttons.values(role);
        for (const QPointer<QAbstractButton>& b : buttons)
            if (b)
                b->setEnabled(b->isEnabled() && right);
    }
}

bool TKWDataSource::managed(const QWidget* control) const
{
    if (control->property(kUnmanagedProperty).toBool())
        return false;
    // A tag of 500 or more marks the detail group; for example, 503 is a detail control of kind 3.
    // Detail controls are managed only while the detail changes and the master does not.
    const bool detail = ControlTag(control) >= 500;
    return detail ? (!IS_MASTER_CHANGE && IS_DETAIL_CHANGE) : IS_MASTER_CHANGE;
}

void TKWDataSource::ApplyColors()
{
    if (!m_form)
        return;
    const bool browse = browsing();
    const auto controls = m_form->findChildren<QWidget*>();
    for (QWidget* w : controls) {
        if (!managed(w) || insideComposite(w))
            continue;
        // The remainder is the kind listed in the header; a view of kind 1 is never disabled, and
        // any other view works only while browsing.
        const int tag = ControlTag(w) % 500;
        if (qobject_cast<QAbstractItemView*>(w)) {
            if (tag != 1)
                w->setEnabled(browse);
            continue;
        }
        if (!IsEntryControl(w))
            continue;
        if (tag == 3 || tag == 4) {
            setReadOnly(w, true);
            w->setFocusPolicy(Qt::NoFocus);
        } else {
            // Kinds 2 and 7 stay read-only while editing; all other kinds are writable only
            // outside browsing.
            setReadOnly(w, browse || tag == 2 || tag == 7);
        }
        // While browsing, both colours are BrowseColor, so focus does not change the look; while
        // editing, the rest colour is EditColor and the focus colour is ColorOnFocus.
        SetEntryColors(w, browse ? BrowseColor : EditColor, browse ? BrowseColor : ColorOnFocus);
        if (auto* drop = dynamic_cast<TKWEntryControl*>(w); drop && drop->HasDropButton()) {
            // Kinds 6 and 7 open their list only while browsing, kind 5 keeps whatever state it
            // has, and the rest open it only while editing.
            if (tag == 6 || tag == 7)
                drop->SetDropButtonEnabled(browse);
            else if (tag != 5)
                drop->SetDropButtonEnabled(!browse);
        }
    }
}

TKWFieldLink::TKWFieldLink(QWidget* control, TKWQuery* query, const QString& fieldName,
                           std::function<QString()> text, std::function<void(const QString&)> show)
    : QObject(control), m_control(control), m_query(query), m_field(fieldName),
      m_text(std::move(text)), m_show(std::move(show))
{
    connect(query, &TKWQuery::currentChanged, this, Guarded(this, &TKWFieldLink::Refill));
    connect(query, &TKWQuery::stateChanged, this, Guarded(this, &TKWFieldLink::Refill));
    connect(query, &TKWQuery::rowsReset, this, Guarded(this, &TKWFieldLink::Refill));
    connect(query, &TKWQuery::fieldChanged, this, Guarded(this, [this](const QString& f) {
                // Changes this link writes itself are ignored while m_writing is set, so typing is
                // not overwritten by its own echo.
                if (!m_writing && isMine(f))
                    Refill();
            }));
    control->installEventFilter(this);
    Refill();
}

bool TKWFieldLink::isMine(const QString& fieldName) const
{
    return fieldName.compare(m_field, Qt::CaseInsensitive) == 0;
}

void TKWFieldLink::Refill()
{
    const QString value = m_query->FieldText(m_field);
    // The Esc value follows the record on each refill; identical text is not shown again, which
    // avoids a needless text-change signal and a reset caret.
    m_entered = value;
    if (m_text() == value)
        return;
    // While the control is refilled, ControlChanged sees m_refilling and writes nothing back.
    const QScopedValueRollback refilling(m_refilling, true);
    m_show(value);
}

void TKWFieldLink::ControlChanged()
{
    if (m_refilling || !m_query->HasField(m_field))
        return;
    const QString text = m_text();
    // While browsing, an edit to the control is undone by refilling it from the record, if the set
    // is open.
    if (!m_query->Editing()) {
        // Nothing is written while browsing: the control goes back to the record.
        if (m_query->Active())
            Refill();
        return;
    }
    // An unchanged value is not written, so no field-change signal goes out for it.
    if (m_query->FieldText(m_field) == text)
        return;
    const QScopedValueRollback writing(m_writing, true);
    m_query->SetFieldText(m_field, text);
}

bool TKWFieldLink::eventFilter(QObject* watched, QEvent* event)
{
    // RunGuarded falls back to false, which lets the event through if the body throws.
    return RunGuarded(this, false, [&] {
        if (event->type() == QEvent::FocusIn) {
            // The text on entering the field becomes the Esc value.
            m_entered = m_text();
        } else if (event->type() == QEvent::KeyPress && m_query->Editing()) {
            auto* key = static_cast<QKeyEvent*>(event);
            if (key->key() == Qt::Key_Escape && key->modifiers() == Qt::NoModifier) {
                // The field takes the key; the window does not see it.
                m_show(m_entered);
                if (auto* edit = qobject_cast<QLineEdit*>(m_control))
                    edit->selectAll();
                return true;
            }
        }
        return QObject::eventFilter(watched, event);
    });
}

void BindLineEdit(QLineEdit* edit, TKWQuery* query, const QString& fieldName)
{
    auto* link = new TKWFieldLink(
        edit, query, fieldName, [edit] { return edit->text(); },
        [edit](const QString& value) { edit->setText(value); });
    QObject::connect(edit, &QLineEdit::textChanged, link,
                     Guarded(link, &TKWFieldLink::ControlChanged));
    // A text column takes no more GBK bytes than its width: typing, pasting and
    // input methods stop there instead of the save refusing the record.
    auto limit = [edit, query, fieldName] {
        // The limit is tried again on each rows reset, since the columns are only known once the
        // set is open; an existing validator is never replaced.
        const int i = query->FieldIndex(fieldName);
        if (i < 0 || edit->validator())
            return;
        const TKWField& field = query->Fields()[i];
        // For example, a text column 20 wide gets a validator that allows 20 GBK bytes.
        if (field.type == ColumnType::Text && field.size > 0)
            edit->setValidator(new GbkLengthValidator(field.size, false, edit));
    };
    QObject::connect(query, &TKWQuery::rowsReset, edit, Guarded(edit, limit));
    limit();
}
