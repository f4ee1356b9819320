#pragma once

#include <QString>

class QAbstractButton;
class QWidget;

// The button of `window` (not of a window it opened) that reads `caption`,
// as the operator finds it. Ends the test program when there is none.
QAbstractButton* ButtonOf(const QWidget* window, const QString& caption);
