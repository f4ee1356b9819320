/*
 * Line edits, combo boxes and a list box share a per-kind filter for typed characters, a
 * rest/focus background pair and read-only switching through their TKWEntryControl overrides.
 * TKWEdit sends each printable keystroke through AcceptTypedChar. The filter may raise the length
 * limit or swap the character before QLineEdit gets the key. TKWComboBox applies the same filter
 * from an event filter installed on itself. The DB variants bind to a record set field when built.
 * TKWDBComboBox holds back change reports while items are being inserted and shows the record's
 * value again afterwards.
 */
#include "controls/edits.h"

#include "controls/slot_guard.h"
#include "data/record_set.h"

#include <QKeyEvent>
#include <QLabel>
#include <QLocale>
#include <QStyle>
#include <QToolButton>

bool AcceptTypedChar(TEditTypes type, const QString& text, bool selectionAtStart, QChar& ch,
                     int& maxLength)
{
    // The four mark characters pass in date, time and both number kinds alike.
    static const QString marks = QStringLiteral("#$%'");
    const char16_t c = ch.unicode();
    // Backspace and line ends pass for every kind, before the kind decides anything.
    if (c == u'\b' || c == u'\r' || c == u'\n')
        return true;
    switch (type) {
    case TEditTypes::etString:
    case TEditTypes::etPhone:
        return true;
    case TEditTypes::etDate:
        // Date fields check only the characters, not their count or order; the 10-character limit
        // comes from SetEditType and focusInEvent.
        return ch.isDigit() || marks.contains(ch) || c == u'-' || c == u'/';
    case TEditTypes::etTime:
        return ch.isDigit() || marks.contains(ch) || c == u':';
    case TEditTypes::etInteger:
    case TEditTypes::etFloat:
        // Integer and float fall through to the checks below; every other kind has already
        // returned.
        break;
    }
    // Typing over a selection that starts the text replaces it unfiltered.
    if (selectionAtStart)
        return true;
    if (c == u'-') {
        // A second minus is refused, but the position of the first one is not checked, so "12-"
        // can be typed.
        if (text.contains(QLatin1Char('-')))
            return false;
        if (type == TEditTypes::etInteger && maxLength <= 0)
            maxLength = 11;
        return true;
    }
    if (ch.isDigit() || marks.contains(ch))
        return true;
    // The first ',' or '.' comes back as '.', and any later one is refused; typing "3,5" gives
    // "3.5".
    if (type == TEditTypes::etFloat && (c == u',' || c == u'.')) {
        if (text.contains(QLatin1Char(',')) || text.contains(QLatin1Char('.')))
            return false;
        ch = QLatin1Char('.');
        return true;
    }
    // Letters, '+', blanks and anything else not listed are refused in number fields.
    return false;
}

TKWEdit::TKWEdit(QWidget* parent) : QLineEdit(parent) {}

void TKWEdit::SetEditType(TEditTypes type)
{
    m_type = type;
    const bool numeric = type == TEditTypes::etInteger || type == TEditTypes::etFloat ||
                         type == TEditTypes::etDate || type == TEditTypes::etTime;
    // Numbers and dates take no input method; text fields keep the one last used.
    setAttribute(Qt::WA_InputMethodEnabled, !numeric);
    setInputMethodHints(numeric ? Qt::ImhPreferNumbers | Qt::ImhNoPredictiveText : Qt::ImhNone);
    // Ten characters fit exactly "YYYY-MM-DD".
    if (type == TEditTypes::etDate)
        setMaxLength(10);
}

void TKWEdit::setBackground(const QColor& color)
{
    QPalette p = palette();
    p.setColor(QPalette::Base, color);
    setPalette(p);
}

void TKWEdit::SetEntryColors(const QColor& rest, const QColor& focus)
{
    m_rest = rest;
    ColorOnFocus = focus;
    // Applied at once, so a field that already has focus switches without waiting for the next
    // focus change.
    setBackground(hasFocus() && FocusColorChange ? focus : rest);
}

void TKWEdit::keyPressEvent(QKeyEvent* event)
{
    RunGuarded(this, [&] {
        const QString typed = event->text();
        if (typed.size() == 1 && typed[0].isPrint()) {
            QChar ch = typed[0];
            // 32767 is QLineEdit's default maximum length, that is no limit; it goes to the filter
            // as 0.
            int limit = maxLength() == 32767 ? 0 : maxLength();
            const bool atStart = hasSelectedText() && selectionStart() == 0;
            if (!AcceptTypedChar(m_type, text(), atStart, ch, limit))
                return;
            // Written back only when the filter raised it, in practice the 11 for a first minus in
            // an unlimited integer field.
            if (limit > 0 && limit != maxLength())
                setMaxLength(limit);
            // A replaced character (a comma turned into a point) is inserted here, and the default
            // handler is skipped because it would insert the original.
            if (ch != typed[0]) {
                insert(QString(ch));
                return;
            }
        }
        // Non-printable keys such as arrows and Enter, and accepted characters left unchanged,
        // take QLineEdit's normal path.
        QLineEdit::keyPressEvent(event);
    });
}

void TKWEdit::focusInEvent(QFocusEvent* event)
{
    RunGuarded(this, [&] {
        // A float field gets a limit of 16 only while it has none. A date field is forced back to
        // 10 on every focus.
        if (m_type == TEditTypes::etFloat && maxLength() == 32767)
            setMaxLength(16);
        if (m_type == TEditTypes::etDate)
            setMaxLength(10);
        if (FocusColorChange) {
            // If SetEntryColors never set a rest colour, the first focus takes the current base
            // colour as the one to restore.
            if (!m_rest.isValid())
                m_rest = palette().color(QPalette::Base);
            setBackground(ColorOnFocus);
        }
        QLineEdit::focusInEvent(event);
    });
}

void TKWEdit::focusOutEvent(QFocusEvent* event)
{
    RunGuarded(this, [&] {
        // Without a known rest colour the focus colour stays after leaving.
        if (FocusColorChange && m_rest.isValid())
            setBackground(m_rest);
        QLineEdit::focusOutEvent(event);
    });
}

TKWDBEdit::TKWDBEdit(TKWQuery* query, const QString& fieldName, QWidget* parent)
    : TKWEdit(parent), m_field(fieldName)
{
    BindLineEdit(this, query, fieldName);
}

TKWComboEdit::TKWComboEdit(QWidget* parent) : TKWEdit(parent), m_button(new QToolButton(this))
{
    m_button->setCursor(Qt::ArrowCursor);
    m_button->setFocusPolicy(Qt::NoFocus);
    m_button->setArrowType(Qt::DownArrow);
    m_button->setFixedWidth(21);
    connect(m_button, &QToolButton::clicked, this, Guarded(this, &TKWComboEdit::press));
    // The right margin of 22 keeps the text from running under the 21-pixel button, which
    // resizeEvent places.
    setTextMargins(0, 0, 22, 0);
}

void TKWComboEdit::press()
{
    // Does nothing while the button is disabled or no handler is set; this holds for ClickKey as
    // well as the mouse.
    if (m_button->isEnabled() && OnButtonClick)
        OnButtonClick();
}

void TKWComboEdit::SetDirectInput(bool direct)
{
    m_direct = direct;
    // Both flags are kept, so lifting either one leaves the text read-only while the other still
    // requires it.
    setReadOnly(m_readOnly || !m_direct);
}

void TKWComboEdit::SetEntryReadOnly(bool readOnly)
{
    m_readOnly = readOnly;
    setReadOnly(m_readOnly || !m_direct);
}

void TKWComboEdit::SetDropButtonEnabled(bool enabled)
{
    m_button->setEnabled(enabled);
}

void TKWComboEdit::keyPressEvent(QKeyEvent* event)
{
    RunGuarded(this, [&] {
        // The whole key combination, modifiers included, must equal ClickKey; an empty ClickKey
        // turns the key off.
        if (!ClickKey.isEmpty() && QKeySequence(event->keyCombination()) == ClickKey) {
            press();
            return;
        }
        TKWEdit::keyPressEvent(event);
    });
}

void TKWComboEdit::resizeEvent(QResizeEvent* event)
{
    TKWEdit::resizeEvent(event);
    const int frame = style()->pixelMetric(QStyle::PM_DefaultFrameWidth);
    // The button sits flush right inside the frame and fills the inner height, matching the
    // 22-pixel text margin.
    m_button->setGeometry(width() - 21 - frame, frame, 21, height() - 2 * frame);
}

void TKWComboEdit::focusInEvent(QFocusEvent* event)
{
    TKWEdit::focusInEvent(event);
    // Only a field that takes direct input selects its whole text on focus.
    if (m_direct)
        selectAll();
}

TKWDBComboEdit::TKWDBComboEdit(TKWQuery* query, const QString& fieldName, QWidget* parent)
    : TKWComboEdit(parent)
{
    BindLineEdit(this, query, fieldName);
}

TKWLComboEdit::TKWLComboEdit(const QString& caption, QWidget* parent)
    : TKWEdit(parent), m_caption(new QLabel(caption, this))
{
    m_caption->setAlignment(Qt::AlignCenter);
    // The margin uses the same caption width plus 4 that resizeEvent gives the label, so the text
    // stops where the caption starts.
    setTextMargins(0, 0, m_caption->sizeHint().width() + 4, 0);
}

void TKWLComboEdit::resizeEvent(QResizeEvent* event)
{
    TKWEdit::resizeEvent(event);
    const int w = m_caption->sizeHint().width() + 4;
    // The label is inset 2 pixels from the right, top and bottom edges.
    m_caption->setGeometry(width() - w - 2, 2, w, height() - 4);
}

TKWComboBox::TKWComboBox(QWidget* parent) : QComboBox(parent)
{
    installEventFilter(this);
}

void TKWComboBox::SetEntryReadOnly(bool readOnly)
{
    // An editable box makes only its text read-only. A non-editable box is disabled instead, which
    // also blocks choosing from the list.
    if (isEditable())
        lineEdit()->setReadOnly(readOnly);
    else
        setEnabled(!readOnly);
}

void TKWComboBox::SetEntryColors(const QColor& rest, const QColor& focus)
{
    // The colours go through a style sheet, with the :focus rule for the focused state.
    setStyleSheet(QStringLiteral("QComboBox { background-color: %1; } QComboBox:focus { "
                                 "background-color: %2; }")
                      .arg(rest.name(), focus.name()));
}

bool TKWComboBox::eventFilter(QObject* watched, QEvent* event)
{
    return RunGuarded(this, false, [&] {
        if (event->type() == QEvent::KeyPress && isEditable()) {
            auto* key = static_cast<QKeyEvent*>(event);
            const QString typed = key->text();
            if (typed.size() == 1 && typed[0].isPrint()) {
                QChar ch = typed[0];
                // Here only the refusal counts: the replaced character and any length limit from
                // the filter are not applied to the box.
                int limit = 0;
                QLineEdit* edit = lineEdit();
                const bool atStart = edit->hasSelectedText() && edit->selectionStart() == 0;
                if (!AcceptTypedChar(EditType, edit->text(), atStart, ch, limit))
                    return true;
            }
        }
        return QComboBox::eventFilter(watched, event);
    });
}

TKWDBComboBox::TKWDBComboBox(TKWQuery* query, const QString& fieldName, QWidget* parent)
    : TKWComboBox(parent)
{
    // The getter reads currentText. The setter writes the edit text of an editable box, or else
    // selects the matching item; findText gives -1 for an absent value, and that clears the
    // selection.
    m_link = new TKWFieldLink(
        this, query, fieldName, [this] { return currentText(); },
        [this](const QString& value) {
            if (isEditable())
                setEditText(value);
            else
                setCurrentIndex(findText(value));
        });
    connect(this, &QComboBox::currentTextChanged, m_link, Guarded(m_link, [this] {
                // Text changes caused by inserting items are not reported to the link.
                if (!m_fillingItems)
                    m_link->ControlChanged();
            }));
    // Items may come after binding: the one the box takes by itself is nobody's
    // choice, so the record's value is shown again.
    connect(model(), &QAbstractItemModel::rowsAboutToBeInserted, this,
            [this] { m_fillingItems = true; });
    connect(model(), &QAbstractItemModel::rowsInserted, this, Guarded(this, [this] {
                // The flag is lowered before Refill, after every inserted row is in place.
                m_fillingItems = false;
                m_link->Refill();
            }));
}

TKWListBox::TKWListBox(QWidget* parent) : QListWidget(parent) {}

void TKWListBox::SetEntryReadOnly(bool readOnly)
{
    // Read-only means nothing can be selected; otherwise one item at a time.
    setSelectionMode(readOnly ? QAbstractItemView::NoSelection
                              : QAbstractItemView::SingleSelection);
}

void TKWListBox::SetEntryColors(const QColor& rest, const QColor& focus)
{
    setStyleSheet(QStringLiteral("QListWidget { background-color: %1; } QListWidget:focus { "
                                 "background-color: %2; }")
                      .arg(rest.name(), focus.name()));
}
