/*
 * Helpers that give a dialog its keyboard handling and look. A function key bound as a window
 * shortcut presses a button, Enter in an entry field acts as Tab, and entry colours from
 * AppGlobals are appended to the window's style sheet. Others centre the window and mask a
 * passcode with stars. InstallEnterMovesFocus and ApplyEditColors act on the window as it is when
 * called, so call them after its controls exist.
 */
#include "controls/form_keys.h"

#include "session/app_globals.h"

#include <QAbstractButton>
#include <QAbstractSpinBox>
#include <QApplication>
#include <QComboBox>
#include <QKeyEvent>
#include <QLineEdit>
#include <QScreen>
#include <QShortcut>

namespace {

class EnterMovesFocus : public QObject
{
public:
    using QObject::QObject;

protected:
    // Only plain Return or Enter is turned into Tab; the keypad modifier is allowed, and
    // Shift+Enter and the like pass through. A combo box's inner line edit hands the Tab to the
    // combo, so the focus leaves the combo rather than moving inside it.
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() != QEvent::KeyPress)
            return false;
        auto* key = static_cast<QKeyEvent*>(event);
        if ((key->key() != Qt::Key_Return && key->key() != Qt::Key_Enter) ||
            key->modifiers() & ~Qt::KeypadModifier)
            return false;
        auto* widget = qobject_cast<QWidget*>(watched);
        if (auto* combo = qobject_cast<QComboBox*>(widget->parentWidget()))
            widget = combo;
        QKeyEvent tab(QEvent::KeyPress, Qt::Key_Tab, Qt::NoModifier);
        QApplication::sendEvent(widget, &tab);
        return true;
    }
};

} // namespace

void BindFunctionKey(QAbstractButton* button, const QKeySequence& key)
{
    // The shortcut is parented to the button's current window, so bind the key only after the
    // button is placed in that window.
    auto* shortcut = new QShortcut(key, button->window());
    shortcut->setContext(Qt::WindowShortcut);
    QObject::connect(shortcut, &QShortcut::activated, button, [button] {
        if (button->isVisible() && button->isEnabled())
            button->click();
    });
}

void InstallEnterMovesFocus(QWidget* window)
{
    auto* filter = new EnterMovesFocus(window);
    // One shared filter, owned by the window, goes on the line edits, combo boxes and spin boxes
    // found now; controls added later get none.
    for (QWidget* child : window->findChildren<QWidget*>()) {
        if (qobject_cast<QLineEdit*>(child) || qobject_cast<QComboBox*>(child) ||
            qobject_cast<QAbstractSpinBox*>(child))
            child->installEventFilter(filter);
    }
}

void ApplyEditColors(QWidget* window)
{
    const QString rest = AppGlobals.EditColor.name();
    const QString focus = AppGlobals.ColorOnFocus.name();
    // The rules are appended, so the window's earlier style rules stay; each call appends them
    // again.
    window->setStyleSheet(window->styleSheet() +
                          QStringLiteral("QLineEdit, QComboBox:editable { background: %1; }"
                                         "QLineEdit:focus, QComboBox:editable:focus "
                                         "{ background: %2; }")
                              .arg(rest, focus));
}

void CenterOnOwner(QWidget* window)
{
    QWidget* owner = window->parentWidget();
    QRect area;
    if (owner && owner->isVisible())
        area = owner->window()->frameGeometry();
    else if (QScreen* screen = window->screen())
        area = screen->availableGeometry();
    // With no visible owner and no screen the area stays invalid and the window is not moved.
    if (area.isValid())
        window->move(area.center() - window->rect().center());
}

void MaskWithStars(QLineEdit* edit)
{
    edit->setEchoMode(QLineEdit::Password);
    // Character code 42 is '*', shown in place of each typed character.
    edit->setStyleSheet(QStringLiteral("lineedit-password-character: 42;"));
}
