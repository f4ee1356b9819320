#include "buttons.h"

#include <QAbstractButton>
#include <QAction>
#include <QMainWindow>
#include <QMenuBar>
#include <QWidget>

QAbstractButton* ButtonOf(const QWidget* window, const QString& caption)
{
    for (QAbstractButton* button : window->findChildren<QAbstractButton*>())
        if (button->text() == caption && button->window() == window->window())
            return button;
    qFatal("no button \"%s\" in the window", qPrintable(caption));
}

QAction* MenuEntry(const QMainWindow& main, const QString& caption)
{
    for (QAction* action : main.menuBar()->findChildren<QAction*>())
        if (action->text() == caption)
            return action;
    qFatal("no menu entry \"%s\"", qPrintable(caption));
}
