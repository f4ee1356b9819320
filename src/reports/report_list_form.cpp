/*
 * Two modal windows over the report catalogue: a title entry form and a chooser for the catalogued
 * reports of one window key and type. AskReportTitle wraps the title form and treats an empty
 * result as a cancel. ChooseCatalogued builds its dialog on the stack and reloads the list from
 * ListReports after every rename or delete, so the visible rows and the entries list stay in step.
 * It returns the entry picked with the OK button, or nothing if the window was closed.
 */
#include "reports/report_list_form.h"

#include "controls/form_keys.h"
#include "controls/slot_guard.h"
#include "controls/small_dialogs.h"
#include "data/connection.h"
#include "data/helpers.h"
#include "platform/prompts.h"

#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

TReportTitleForm::TReportTitleForm(const QString& current, QWidget* parent)
    : QDialog(parent), m_title(new QLineEdit(this))
{
    setWindowTitle(QStringLiteral("报表模板标题录入编辑选择窗口"));
    setAccessibleName(windowTitle());
    m_title->setText(current);
    // The edit itself enforces the 50-character cap. title() trims afterwards, so a title made
    // only of spaces counts as empty.
    m_title->setMaxLength(50);
    m_title->setAccessibleName(QStringLiteral("报表模板标题"));
    auto* ok = DialogButton(QStringLiteral("确定[F3]"), this);
    auto* close = DialogButton(QStringLiteral("关闭[F4]"), this);
    connect(ok, &QPushButton::clicked, this, [this] {
        // An empty or blank title keeps the window open and puts focus back in the edit, so accept
        // is reached only with text.
        if (title().isEmpty()) {
            ShowMsg(QStringLiteral("必须输入报表模板标题"));
            m_title->setFocus();
            return;
        }
        accept();
    });
    connect(close, &QPushButton::clicked, this, &QDialog::reject);
    // Enter in the edit presses OK, so it passes through the same empty-title check.
    connect(m_title, &QLineEdit::returnPressed, ok, &QPushButton::click);
    BindFunctionKey(ok, Qt::Key_F3);
    BindFunctionKey(close, Qt::Key_F4);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(new QLabel(QStringLiteral("报表模板标题"), this));
    layout->addWidget(m_title);
    layout->addLayout(RightAlignedRow({ok, close}));
    resize(380, 120);
}

QString TReportTitleForm::title() const
{
    return m_title->text().trimmed();
}

QString AskReportTitle(const QString& current, QWidget* parent)
{
    TReportTitleForm form(current, parent);
    // An accepted title is never empty, so an empty return always means the window was closed
    // without one.
    return form.exec() == QDialog::Accepted ? form.title() : QString();
}

std::optional<ReportEntry> ChooseCatalogued(const QString& windowKey, const QString& type,
                                            QWidget* parent)
{
    QDialog window(parent);
    window.setWindowTitle(QStringLiteral("报表模板资料录入编辑窗口"));
    window.setAccessibleName(window.windowTitle());
    auto* list = new QListWidget(&window);
    list->setAccessibleName(QStringLiteral("报表模板"));
    QList<ReportEntry> entries;
    // fill reloads entries and the list rows together, so row i always shows entries[i]. On an
    // empty catalogue row 0 does not exist, so no row is current.
    auto fill = [&] {
        entries = ListReports(windowKey, type);
        list->clear();
        for (const ReportEntry& e : entries)
            list->addItem(e.name);
        list->setCurrentRow(0);
    };
    fill();
    std::optional<ReportEntry> chosen;
    auto* ok = DialogButton(QStringLiteral("确定[F3]"), &window);
    auto* edit = DialogButton(QStringLiteral("编辑[F6]"), &window);
    auto* remove = DialogButton(QStringLiteral("删除[F7]"), &window);
    auto* close = DialogButton(QStringLiteral("关闭[F12]"), &window);
    // Yields null when no row is current or the row falls outside entries. The pointer refers into
    // entries and goes stale at the next fill.
    auto current = [&]() -> const ReportEntry* {
        const int row = list->currentRow();
        return row >= 0 && row < entries.size() ? &entries[row] : nullptr;
    };
    QObject::connect(ok, &QPushButton::clicked, &window, [&] {
        if (!current()) {
            ShowMsg(QStringLiteral("必须选择一个记录"));
            return;
        }
        // The entry is copied out because entries lives only as long as this function.
        chosen = *current();
        window.accept();
    });
    // Double-click or Enter on a row goes through OK's check instead of accepting directly.
    QObject::connect(list, &QListWidget::itemActivated, ok, &QPushButton::click);
    QObject::connect(edit, &QPushButton::clicked, &window, Guarded(&window, [&] {
                         if (!current())
                             return;
                         // The title form opens holding the current name. An empty answer means
                         // cancel, and nothing is renamed.
                         const QString title = AskReportTitle(current()->name, &window);
                         if (title.isEmpty())
                             return;
                         RenameReport(current()->id, title); // says why when it did not
                         // The reload shows the stored title and moves the selection back to the
                         // first row.
                         fill();
                     }));
    QObject::connect(remove, &QPushButton::clicked, &window, Guarded(&window, [&] {
                         // Deleting needs both a chosen row and a yes answer.
                         if (!current() || !AskYesNo(QStringLiteral("请确认是否删除")))
                             return;
                         if (!DeleteReport(current()->id))
                             ShowMsg(QStringLiteral("报表模板删除过程发生错误"));
                         // The list reloads even after a failed delete, so it shows what the
                         // catalogue really holds.
                         fill();
                     }));
    QObject::connect(close, &QPushButton::clicked, &window, &QDialog::reject);
    BindFunctionKey(ok, Qt::Key_F3);
    BindFunctionKey(edit, Qt::Key_F6);
    BindFunctionKey(remove, Qt::Key_F7);
    BindFunctionKey(close, Qt::Key_F12);
    auto* layout = new QVBoxLayout(&window);
    layout->addWidget(list, 1);
    layout->addLayout(RightAlignedRow({ok, edit, remove, close}));
    window.resize(420, 360);
    // Every lambda captures locals by reference, which is valid only because exec blocks until the
    // window closes.
    window.exec();
    return chosen;
}
