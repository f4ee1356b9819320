/*
 * Edits three yes/no system settings, stored under kAutoOrder, kCheckOrder and kNoBackup, in a
 * dialog left only through its OK button. showEvent loads the boxes from the stored flags each
 * time the dialog opens. confirm writes all three back as "是" or "否", copies the first two into
 * AppGlobals, and accepts the dialog.
 */
#include "frame/set_auto_id_form.h"

#include "controls/form_keys.h"
#include "controls/slot_guard.h"
#include "model/settings.h"
#include "session/app_globals.h"

#include <QCheckBox>
#include <QPushButton>
#include <QVBoxLayout>

namespace {
// Setting names read by GetSysFlag and written by SetSysValue; kNoBackup is also its box's
// caption.
const QString kAutoOrder = QStringLiteral("发件编号");
const QString kCheckOrder = QStringLiteral("检查发件编号重复");
const QString kNoBackup = QStringLiteral("不自动数据备份");

// Turns a box state into the text SetSysValue stores.
QString yesNo(bool on)
{
    return on ? QStringLiteral("是") : QStringLiteral("否");
}
} // namespace

TSetAutoIDForm::TSetAutoIDForm(QWidget* parent) : QDialog(parent)
{
    setWindowTitle(QStringLiteral("发件编号方式设置窗口"));
    // No system buttons: the window is left through "确定".
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);

    AutoOrderBox = new QCheckBox(QStringLiteral("自动填写发件编号"), this);
    CheckOrderBox = new QCheckBox(QStringLiteral("检查发件编号重复"), this);
    NoBackupBox = new QCheckBox(kNoBackup, this);
    auto* ok = new QPushButton(QStringLiteral("确定"), this);
    ok->setDefault(true);
    for (QAbstractButton* b :
         std::initializer_list<QAbstractButton*>{AutoOrderBox, CheckOrderBox, NoBackupBox, ok})
        b->setAccessibleName(b->text());
    connect(ok, &QPushButton::clicked, this, Guarded(this, &TSetAutoIDForm::confirm));

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(AutoOrderBox);
    layout->addWidget(CheckOrderBox);
    layout->addWidget(NoBackupBox);
    layout->addSpacing(8);
    layout->addWidget(ok, 0, Qt::AlignHCenter);
    setMinimumWidth(300);
}

void TSetAutoIDForm::showEvent(QShowEvent* event)
{
    // Values are read on every show, so a reopened dialog shows the stored settings.
    AutoOrderBox->setChecked(GetSysFlag(kAutoOrder));
    CheckOrderBox->setChecked(GetSysFlag(kCheckOrder));
    // The box follows its caption: checked means no backup question at start.
    NoBackupBox->setChecked(GetSysFlag(kNoBackup));
    QDialog::showEvent(event);
    CenterOnOwner(this);
}

void TSetAutoIDForm::confirm()
{
    SetSysValue(kAutoOrder, yesNo(AutoOrderBox->isChecked()));
    SetSysValue(kCheckOrder, yesNo(CheckOrderBox->isChecked()));
    SetSysValue(kNoBackup, yesNo(NoBackupBox->isChecked()));
    // The backup flag is not copied into AppGlobals here.
    AppGlobals.AutoOrderID = AutoOrderBox->isChecked();
    AppGlobals.CheckOrderID = CheckOrderBox->isChecked();
    accept();
}
