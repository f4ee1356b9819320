/*
 * Builds the input half of a find condition: a field list, a relation list, and value controls
 * that are shown or hidden to suit the chosen field's find kind. Choosing a field runs
 * fieldChosen. It resets every value control and the picked ID and text, then shows the matching
 * input and narrows the relations. The "…" button opens the date picker or the owner's
 * PopupWindow. Build gathers field, operator, trimmed value, year, month and picked ID and text
 * for BuildFindCondition, and Line renders an accepted piece for the owner's list. Two key filters
 * move Enter from field to relation to value.
 */
#include "controls/find_input.h"

#include "controls/date_picker.h"
#include "controls/slot_guard.h"
#include "session/app_globals.h"

#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRegularExpressionValidator>

namespace {

// Only fields with both a display label and a find kind reach m_fields, so row i of the field list
// is always m_fields[i].
bool offered(const TFieldsData& d)
{
    return !d.DisplayLabel.isEmpty() && !d.FindKind.isEmpty();
}

// Exact, case-sensitive comparison against each listed code; an empty kind matches none of them.
bool oneOf(const QString& kind, std::initializer_list<const char*> kinds)
{
    for (const char* k : kinds)
        if (kind == QLatin1String(k))
            return true;
    return false;
}

// The find kinds whose value can come from PopupWindow; fieldChosen and pressValueButton both test
// against this one list, so they agree.
const char* const kPopupKinds[] = {"DS", "DSF", "ES", "ESB", "ELS", "BS", "LBS", "BT", "BF"};

bool isPopupKind(const QString& kind)
{
    for (const char* k : kPopupKinds)
        if (kind == QLatin1String(k))
            return true;
    return false;
}

// Enter on an empty date opens the picker; with a date typed it moves on.
class ValueKeys : public QObject
{
public:
    // The filter is parented to the edit, so it lives exactly as long as the edit; pressButton
    // returns whether it handled the key.
    ValueKeys(QLineEdit* edit, std::function<bool()> pressButton)
        : QObject(edit), m_press(std::move(pressButton))
    {
        edit->installEventFilter(this);
    }
    // Only Return or Enter on an empty edit reaches the callback, and its result decides whether
    // the key is swallowed; false is the value RunGuarded is given as its fallback.
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() != QEvent::KeyPress)
            return false;
        const int key = static_cast<QKeyEvent*>(event)->key();
        if ((key == Qt::Key_Return || key == Qt::Key_Enter) &&
            static_cast<QLineEdit*>(watched)->text().isEmpty())
            return RunGuarded(this, false, m_press);
        return false;
    }

private:
    std::function<bool()> m_press;
};

// Enter in a list goes on to the next control, as in the boxes.
class EnterGoesTo : public QObject
{
public:
    // `next` is asked at each key press, so it can return whichever value control is visible at
    // that moment.
    EnterGoesTo(QWidget* list, std::function<QWidget*()> next)
        : QObject(list), m_next(std::move(next))
    {
        list->installEventFilter(this);
    }
    // Return and Enter are swallowed and become a focus move with TabFocusReason, whatever the
    // modifiers; every other key passes through to the list.
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() != QEvent::KeyPress)
            return false;
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (key != Qt::Key_Return && key != Qt::Key_Enter)
            return false;
        m_next()->setFocus(Qt::TabFocusReason);
        return true;
    }

private:
    std::function<QWidget*()> m_next;
};

} // namespace

// For find kind "Y" with Choices set, the list shows Choices instead of the label. The constructor
// ends with fieldChosen() so the controls match the empty selection before any row is chosen.
TFindConditionInput::TFindConditionInput(const TFieldsDataArray& fields, bool oneCondition,
                                         QWidget* parent)
    : QWidget(parent), m_oneCondition(oneCondition), m_fieldList(new QListWidget(this)),
      m_relationList(new QListWidget(this)), m_text(new QLineEdit(this)),
      m_valueButton(new QPushButton(QStringLiteral("…"), this)), m_choice(new QComboBox(this)),
      m_year(new QLineEdit(this)), m_month(new QLineEdit(this))
{
    for (const TFieldsData& d : fields)
        if (offered(d)) {
            m_fields << d;
            m_fieldList->addItem(d.FindKind == QLatin1String("Y") && !d.Choices.isEmpty()
                                     ? d.Choices
                                     : d.DisplayLabel);
        }
    m_fieldList->setAccessibleName(QStringLiteral("查找字段"));
    m_relationList->setAccessibleName(QStringLiteral("查找关系"));
    m_text->setAccessibleName(QStringLiteral("查找的值"));
    m_choice->setAccessibleName(QStringLiteral("查找的值"));
    m_year->setAccessibleName(QStringLiteral("年份"));
    m_month->setAccessibleName(QStringLiteral("月份"));
    m_year->setMaxLength(4);
    m_month->setMaxLength(2);
    m_year->setPlaceholderText(QStringLiteral("年"));
    m_month->setPlaceholderText(QStringLiteral("月"));
    // The button takes no focus and is not auto-default, so Enter in the dialog never presses it;
    // it is reached by a click or through ValueKeys.
    m_valueButton->setFixedWidth(28);
    m_valueButton->setAutoDefault(false);
    m_valueButton->setAccessibleName(QStringLiteral("选择"));
    m_valueButton->setFocusPolicy(Qt::NoFocus);

    connect(m_fieldList, &QListWidget::currentRowChanged, this,
            Guarded(this, [this] { fieldChosen(); }));
    connect(m_valueButton, &QPushButton::clicked, this,
            Guarded(this, [this] { pressValueButton(); }));
    // cleanText sets the text only when cleaning changed it, so the second textChanged it causes
    // finds nothing to change and stops there.
    connect(m_text, &QLineEdit::textChanged, this, [this] { cleanText(); });
    // Enter on an empty value presses the button only if the current kind shows it; otherwise
    // returning false lets the key move on.
    new ValueKeys(m_text, [this] {
        if (!m_valueButton->isVisibleTo(this))
            return false;
        pressValueButton();
        return true;
    });

    new EnterGoesTo(m_fieldList, [this] { return m_relationList; });
    // The value list wins over the year box, which wins over the text box: exactly one of the
    // three is shown for any kind.
    new EnterGoesTo(m_relationList, [this]() -> QWidget* {
        return m_choice->isVisibleTo(this) ? static_cast<QWidget*>(m_choice)
               : m_year->isVisibleTo(this) ? m_year
                                           : m_text;
    });

    // Text, button, list, year and month share one row; fieldChosen hides the ones the current
    // kind does not use.
    auto* value = new QHBoxLayout;
    value->setContentsMargins(0, 0, 0, 0);
    value->addWidget(m_text, 1);
    value->addWidget(m_valueButton);
    value->addWidget(m_choice, 1);
    value->addWidget(m_year);
    value->addWidget(m_month);
    auto* grid = new QGridLayout(this);
    grid->setContentsMargins(0, 0, 0, 0);
    grid->addWidget(new QLabel(QStringLiteral("查找字段"), this), 0, 0);
    grid->addWidget(new QLabel(QStringLiteral("查找关系"), this), 0, 1);
    grid->addWidget(m_fieldList, 1, 0);
    grid->addWidget(m_relationList, 1, 1);
    auto* valueLabel = new QLabel(QStringLiteral("查找的值"), this);
    grid->addWidget(valueLabel, 2, 0, 1, 2);
    grid->addLayout(value, 3, 0, 1, 2);
    grid->setRowStretch(1, 1);
    fieldChosen();
}

const TFieldsData* TFindConditionInput::chosen() const
{
    // Null when no row is current (-1) or the row lies outside m_fields.
    const int row = m_fieldList->currentRow();
    return row >= 0 && row < m_fields.size() ? &m_fields[row] : nullptr;
}

bool TFindConditionInput::HasField() const
{
    return chosen() != nullptr;
}

QString TFindConditionInput::relationCaption() const
{
    const QListWidgetItem* item = m_relationList->currentItem();
    return item ? item->text() : QString();
}

// Rebuilds the list from FindRelations, dropping the entry whose op is "Like" when withLike is
// false. The caption is read before clear() so it can be chosen again.
void TFindConditionInput::setRelations(bool withLike)
{
    const QString relation = relationCaption();
    m_relationList->clear();
    for (const FindRelation& r : FindRelations())
        if (withLike || QLatin1String(r.op) != QLatin1String("Like"))
            m_relationList->addItem(QString::fromUtf8(r.caption));
    // The relation chosen before stays, unless this field cannot have it.
    ChooseRelation(relation);
}

// Callers that then disable the relation list rely on Line showing "等于" for a disabled list, so
// the two stay in agreement.
void TFindConditionInput::fixRelation()
{
    ChooseRelation(QStringLiteral("等于"));
}

// Each find kind shows its own input and the relations that make sense for it.
void TFindConditionInput::fieldChosen()
{
    // Every value control, the picked ID and text, read-only state, validator and colour are reset
    // first, so nothing from the previous kind leaks into the next.
    m_text->clear();
    m_choice->clear();
    m_year->clear();
    m_month->clear();
    m_pickedId.clear();
    m_pickedText.clear();
    m_text->setReadOnly(false);
    m_text->setValidator(nullptr);
    m_text->setStyleSheet(QString());
    m_relationList->setEnabled(true);
    m_choice->setEditable(false);

    // With no field chosen the kind is empty, every flag below is false, the text box alone shows,
    // and all relations are offered.
    const TFieldsData* d = chosen();
    const QString kind = d ? d->FindKind : QString();
    const bool number = d && d->DataType == QLatin1String("N");
    const bool choice = oneOf(kind, {"B", "BLS", "S"});
    const bool yearMonth = kind == QLatin1String("Y");
    const bool date = oneOf(kind, {"D", "DLS"});
    const bool popup = isPopupKind(kind);
    const bool typedNumber = number && oneOf(kind, {"T", "LS", "LT", "DT", "LDT"});
    // For example, kind "D" or a numeric "T" field gets no Like relation, while a text field of
    // kind "T" keeps it.
    setRelations(!typedNumber && !oneOf(kind, {"B", "BLS", "Y", "D", "DLS", "ES", "ESB", "ELS"}));

    m_text->setVisible(!choice && !yearMonth);
    // Date kinds always show the button; pop-up kinds show it only when the owner has set
    // PopupWindow.
    m_valueButton->setVisible(date || (popup && PopupWindow));
    m_choice->setVisible(choice);
    m_year->setVisible(yearMonth);
    m_month->setVisible(yearMonth);
    // Accepts an optional minus, digits, an optional point and digits: "-12.5" passes and "1e3"
    // does not. Intermediate input such as "", "-" or "." also passes.
    if (typedNumber)
        m_text->setValidator(new QRegularExpressionValidator(
            QRegularExpression(QStringLiteral("-?[0-9]*\\.?[0-9]*")), m_text));
    // Choices are split on ';' with empty pieces dropped, so "甲;;乙" gives two entries.
    if (oneOf(kind, {"B", "BLS"}))
        for (const QString& v : d->Choices.split(QLatin1Char(';'), Qt::SkipEmptyParts))
            m_choice->addItem(v);
    if (kind == QLatin1String("S")) {
        // Without a source of values the operator types the value.
        m_choice->setEditable(true);
        // SelectSQL is optional; without it the editable list stays empty and the operator types
        // the value.
        if (SelectSQL)
            SelectSQL(m_choice, d->FieldName);
    }
    const QString blue = QStringLiteral("QLineEdit { color: blue; }");
    if (oneOf(kind, {"ES", "ELS"}))
        m_text->setStyleSheet(QStringLiteral("QLineEdit { color: red; }"));
    if (kind == QLatin1String("ESB")) {
        m_text->setReadOnly(true);
        m_text->setStyleSheet(blue);
    }
    // These kinds take their value only from the pop-up, so the text box is read-only and the
    // relation is fixed at "等于". Only "BF" keeps its relation list enabled.
    if (oneOf(kind, {"BS", "LBS", "BF"})) {
        fixRelation();
        m_relationList->setEnabled(kind == QLatin1String("BF"));
        m_text->setReadOnly(true);
        m_text->setStyleSheet(blue);
    }
    // "BT" also fixes the relation, but its text stays editable.
    if (kind == QLatin1String("BT")) {
        fixRelation();
        m_relationList->setEnabled(false);
    }
}

// For dates, PickDate starts from the typed text and the work date; an empty result leaves the
// text as it was.
void TFindConditionInput::pressValueButton()
{
    const TFieldsData* d = chosen();
    if (!d)
        return;
    if (oneOf(d->FindKind, {"D", "DLS"})) {
        const QString picked = PickDate(m_text->text(), AppGlobals.WorkDate, this);
        if (!picked.isEmpty())
            m_text->setText(picked);
        return;
    }
    if (!isPopupKind(d->FindKind) || !PopupWindow)
        return;
    QString value = m_text->text();
    QString id;
    // `value` goes in as the shown text and comes back as the text to show. An empty `id` leaves
    // the text, the ID and the relation list untouched.
    PopupWindow(value, id, d->FieldName);
    if (id.isEmpty())
        return;
    if (d->FindKind == QLatin1String("BF"))
        m_relationList->setEnabled(true);
    // The ID and text are kept for Build until the next field change clears them.
    m_pickedId = id;
    m_pickedText = value;
    m_text->setText(value);
}

void TFindConditionInput::cleanText()
{
    const QString typed = m_text->text();
    // `m_oneCondition` selects the one-condition window's stricter clean-up.
    const QString cleaned = CleanFindText(typed, m_oneCondition);
    if (cleaned != typed)
        m_text->setText(cleaned);
}

void TFindConditionInput::ChooseField(const QString& caption)
{
    // The first exact caption match becomes current, which fires currentRowChanged and so
    // fieldChosen. No match leaves the selection unchanged.
    const QList<QListWidgetItem*> items = m_fieldList->findItems(caption, Qt::MatchExactly);
    if (!items.isEmpty())
        m_fieldList->setCurrentItem(items.first());
}

void TFindConditionInput::ChooseRelation(const QString& caption)
{
    // Unlike ChooseField, no match clears the current relation, and Build then sees an empty
    // operator.
    const QList<QListWidgetItem*> items = m_relationList->findItems(caption, Qt::MatchExactly);
    m_relationList->setCurrentItem(items.isEmpty() ? nullptr : items.first());
}

void TFindConditionInput::SetValue(const QString& text)
{
    // For a non-editable list, setCurrentText selects an entry only if one has that text.
    if (m_choice->isVisibleTo(this))
        m_choice->setCurrentText(text);
    else
        m_text->setText(text);
}

void TFindConditionInput::SetYearMonth(const QString& year, const QString& month)
{
    m_year->setText(year);
    m_month->setText(month);
}

// Year, month and picked ID are passed even when the kind does not use them; fieldChosen emptied
// them at the last field change.
FindPiece TFindConditionInput::Build()
{
    FindInput in;
    if (const TFieldsData* d = chosen())
        in.field = *d;
    in.op = FindOperator(relationCaption());
    in.value =
        m_choice->isVisibleTo(this) ? m_choice->currentText().trimmed() : m_text->text().trimmed();
    in.year = m_year->text().trimmed();
    in.month = m_month->text().trimmed();
    in.pickedId = m_pickedId;
    in.pickedText = m_pickedText;
    const FindPiece piece = BuildFindCondition(in);
    if (!piece.failure.isEmpty()) {
        // Focus goes to the field list when no field is chosen, and to the relation list when the
        // operator is empty. A failure naming 年份 or 月份 sends it to that box; otherwise it goes to
        // the shown value control.
        QWidget* concerned = !chosen()                                        ? m_fieldList
                             : in.op.isEmpty()                                ? m_relationList
                             : piece.failure.contains(QStringLiteral("年份")) ? m_year
                             : piece.failure.contains(QStringLiteral("月份")) ? m_month
                             : m_choice->isVisibleTo(this) ? static_cast<QWidget*>(m_choice)
                                                           : m_text;
        concerned->setFocus();
    }
    return piece;
}

// Needs a current field item, so call it only after a successful Build. A disabled relation list
// reads "等于", whatever its items say.
QString TFindConditionInput::Line(const FindPiece& piece) const
{
    const QString relation =
        m_relationList->isEnabled() ? relationCaption() : QStringLiteral("等于");
    return m_fieldList->currentItem()->text() + QLatin1Char(' ') + relation + QLatin1Char(' ') +
           piece.shownValue;
}
