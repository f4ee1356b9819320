#pragma once

#include <QDate>
#include <QDialog>

class QCalendarWidget;

// The date picker: a month calendar, "确定[F3]" and "关闭[F4]".
class TDateForm : public QDialog
{
    Q_OBJECT
public:
    explicit TDateForm(const QDate& start, QWidget* parent = nullptr);
    QCalendarWidget* Calendar = nullptr;
};

// Where the picker starts for a date text (a time part dropped) and the work date.
QDate DatePickerStart(const QString& dateText, const QString& workDate);
// Picks a date; "YYYY-MM-DD", or empty when closed.
QString PickDate(const QString& dateText, const QString& workDate, QWidget* parent = nullptr);
