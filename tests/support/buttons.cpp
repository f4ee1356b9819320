#include "buttons.h"

#include <QAbstractButton>
#include <QWidget>

QAbstractButton* ButtonOf(const QWidget* window, const QString& caption)
{
    for (QAbstractButton* button : window->findChildren<QAbstractButton*>())
        if (button->text() == caption && button->window() == window->window())
            return button;
    qFatal("no button \"%s\" in the window", qPrintable(caption));
}
