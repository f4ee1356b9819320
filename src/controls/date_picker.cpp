/*
 * Shows a modal month calendar and hands back the chosen date as text. `DatePickerStart` picks the
 * first date shown: the date part of a date text, else the work date, else today. `PickDate` runs
 * the dialog and returns the selected date, or an empty string when it is rejected. The window
 * title follows the selection. Activating a day, the F3 button or its key accepts; the F4 button
 * rejects.
 */
#include "controls/date_picker.h"

#include "controls/form_keys.h"
#include "controls/slot_guard.h"
#include "controls/small_dialogs.h"
#include "data/dates.h"
#include "platform/clock.h"

#include <QCalendarWidget>
#include <QPushButton>
#include <QVBoxLayout>

TDateForm::TDateForm(const QDate& start, QWidget* parent) : QDialog(parent)
{
    Calendar = new QCalendarWidget(this);
    Calendar->setSelectedDate(start);
    Calendar->setGridVisible(true);
    auto updateTitle = [this] { setWindowTitle(DateText(Calendar->selectedDate())); };
    connect(Calendar, &QCalendarWidget::selectionChanged, this, Guarded(this, updateTitle));
    connect(Calendar, &QCalendarWidget::activated, this, &QDialog::accept);
    // The date was set before the connection existed, so no selectionChanged reached the title; it
    // is filled once here.
    updateTitle();
    auto* ok = new QPushButton(QStringLiteral("确定[F3]"), this);
    auto* close = new QPushButton(QStringLiteral("关闭[F4]"), this);
    for (QPushButton* b : {ok, close}) {
        // Without auto-default, focus on a button never makes it the dialog's default, so Enter is
        // left to the calendar's activated signal.
        b->setAutoDefault(false);
        b->setAccessibleName(b->text());
    }
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);
    connect(close, &QPushButton::clicked, this, &QDialog::reject);
    BindFunctionKey(ok, Qt::Key_F3);
    BindFunctionKey(close, Qt::Key_F4);
    auto* buttons = RightAlignedRow({ok, close});
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(Calendar);
    layout->addLayout(buttons);
}

QDate DatePickerStart(const QString& dateText, const QString& workDate)
{
    QString d = dateText;
    const qsizetype colon = d.indexOf(QLatin1Char(':'));
    if (colon >= 0) // a time of day: "2024-03-05 10:20:30" keeps "2024-03-05"
        d = d.left(qMax<qsizetype>(0, colon - 2)).trimmed();
    if (d.isEmpty()) {
        const QDate work = ParseUserDate(workDate);
        // An unparsable work date falls back to today, just as an unparsable date text does
        // further down.
        return work.isValid() ? work : CurrentDate();
    }
    const QDate date = ParseUserDate(d);
    return date.isValid() ? date : CurrentDate();
}

QString PickDate(const QString& dateText, const QString& workDate, QWidget* parent)
{
    TDateForm form(DatePickerStart(dateText, workDate), parent);
    // Calendar is public, so the selection is read straight off the widget after exec returns.
    return form.exec() == QDialog::Accepted ? DateText(form.Calendar->selectedDate()) : QString();
}
