/*
 * Provides small choice dialogs: a radio-button picker that returns a 1-based choice, wrappers
 * that ask for one of two items, and a date-node field chooser built on a combo box. Confirming
 * with "确定" is checked in each dialog, so an empty choice shows a message and the dialog stays
 * open. Closing the window returns 0 or an empty string.
 */
#include "controls/choice_dialogs.h"

#include "controls/form_keys.h"
#include "controls/slot_guard.h"
#include "controls/small_dialogs.h"
#include "data/helpers.h"
#include "desktop/dialog_prompter.h"

#include <QButtonGroup>
#include <QComboBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

TSelectItemQueryForm::TSelectItemQueryForm(const QStringList& items, const QString& title,
                                           int preselected, QWidget* parent)
    : QDialog(parent), m_group(new QButtonGroup(this)), m_box(new QGroupBox(this))
{
    setWindowTitle(title.isEmpty() ? QStringLiteral("打印选择窗口") : title);
    setWindowFlag(Qt::WindowStaysOnTopHint);
    auto* boxLayout = new QVBoxLayout(m_box);
    for (int i = 0; i < items.size(); ++i) {
        auto* radio = new QRadioButton(items[i], m_box);
        radio->setAccessibleName(items[i]);
        // Button ids start at 1 so that 0 can mean nothing is chosen.
        m_group->addButton(radio, i + 1);
        boxLayout->addWidget(radio);
    }
    // The minimum box height is picked by the item count, capped at 4: two items give 89 pixels,
    // and five or more give 129.
    const int heights[] = {89, 89, 89, 113, 129};
    m_box->setMinimumHeight(heights[qMin<int>(int(items.size()), 4)]);
    // `preselected` is zero-based; -1 asks for button 0, which does not exist, so the first button
    // is checked instead. A choice is therefore always set whenever there are items.
    if (QAbstractButton* chosen = m_group->button(preselected + 1))
        chosen->setChecked(true);
    else if (!m_group->buttons().isEmpty())
        m_group->buttons().first()->setChecked(true);

    auto* ok = new QPushButton(QStringLiteral("确定"), this);
    auto* close = new QPushButton(QStringLiteral("关闭"), this);
    connect(ok, &QPushButton::clicked, this, Guarded(this, &TSelectItemQueryForm::confirm));
    connect(close, &QPushButton::clicked, this, &QDialog::reject);
    auto* buttons = RightAlignedRow({ok, close});
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_box);
    layout->addLayout(buttons);
    setMinimumWidth(280);
}

int TSelectItemQueryForm::Chosen() const
{
    // checkedId() is -1 when nothing is checked; clamping turns that into 0, the "none" value that
    // confirm refuses.
    return qMax(0, m_group->checkedId());
}

void TSelectItemQueryForm::confirm()
{
    if (Chosen() == 0) {
        ShowMsg(QStringLiteral("必须选择一个选项"));
        return;
    }
    accept();
}

int AskItemPreselected(int index, const QString& item1, const QString& item2, const QString& title)
{
    TSelectItemQueryForm form({item1, item2}, title, index);
    ForceFocusWindow(&form);
    // Returns the 1-based choice only when accepted; for example, the second item gives 2 and
    // closing gives 0.
    return form.exec() == QDialog::Accepted ? form.Chosen() : 0;
}

int AskItem(const QString& item1, const QString& item2, const QString& title)
{
    return AskItemPreselected(-1, item1, item2, title);
}

TSetClientForm::TSetClientForm(const QStringList& captions, QWidget* parent) : QDialog(parent)
{
    setWindowTitle(QStringLiteral("日期范围节点字段选择设置窗口"));
    Choice = new QComboBox(this);
    Choice->addItems(captions);
    Choice->setAccessibleName(QStringLiteral("日期范围节点字段选择"));
    auto* ok = new QPushButton(QStringLiteral("确定"), this);
    // An empty combo text means no caption was picked, so the dialog stays open with a message.
    connect(ok, &QPushButton::clicked, this, Guarded(this, [this] {
                if (Choice->currentText().isEmpty())
                    ShowMsg(QStringLiteral("必须选择一个期限节点字段"));
                else
                    accept();
            }));
    auto* form = new QFormLayout(this);
    form->addRow(QStringLiteral("日期范围节点字段选择"), Choice);
    form->addRow(ok);
}

QString ChooseDateNodeCaption(const QStringList& captions, const QString& current, QWidget* parent)
{
    TSetClientForm chooser(captions, parent);
    // Never a field the operator did not pick: one not offered shows as nothing.
    const int at = chooser.Choice->findText(current);
    // If `current` is not offered, the empty entry is selected; when the list has no empty entry,
    // findText returns -1 and the selection is cleared, so the text is empty.
    chooser.Choice->setCurrentIndex(at >= 0 ? at : chooser.Choice->findText(QString()));
    return chooser.exec() == QDialog::Accepted ? chooser.Choice->currentText() : QString();
}
