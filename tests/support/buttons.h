#pragma once

#include <QString>

class QAbstractButton;
class QAction;
class QMainWindow;
class QWidget;

// The button of `window` (not of a window it opened) that reads `caption`,
// as the operator finds it. Ends the test program when there is none.
QAbstractButton* ButtonOf(const QWidget* window, const QString& caption);

// The entry of the main window's menus that reads `caption`. Ends the test
// program when there is none.
QAction* MenuEntry(const QMainWindow& main, const QString& caption);
