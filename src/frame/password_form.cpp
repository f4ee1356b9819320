/*
 * Builds the window in which the logged-on user changes his passcode, and the modal wait that
 * forces a user off the default passcode. The constructor lays out three masked fields and two
 * buttons bound to F3 and F4. showEvent repaints the fields in the edit colour and puts the caret
 * in the old-passcode field each time the window appears. confirm runs its checks in a fixed
 * order, stops at the first refusal, and only after all of them stores the new passcode and
 * closes. RequireOwnPasscode opens the same window application-modal and waits in a local event
 * loop until the window object is destroyed.
 */
#include "frame/password_form.h"

#include "controls/form_keys.h"
#include "controls/slot_guard.h"
#include "controls/small_dialogs.h"
#include "data/passcodes.h"
#include "frame/child_frame.h"
#include "platform/prompts.h"
#include "session/app_globals.h"

#include <QEventLoop>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

TPasswordChangeForm::TPasswordChangeForm(TKWMain* mainFrame, QWidget* parent)
    : TKWBaseForm(mainFrame, parent), OldPassword(new QLineEdit(this)),
      NewPassword(new QLineEdit(this)), ConfirmPassword(new QLineEdit(this))
{
    setWindowTitle(QStringLiteral("用户口令修改窗口"));
    setAccessibleName(windowTitle());
    auto* fields = new QFormLayout;
    // Caption and edit pairs drive one loop, so every field gets the same masking, 10-character
    // limit and accessible name equal to its row label.
    const std::pair<const char*, QLineEdit*> rows[] = {
        {"老口令", OldPassword}, {"新口令", NewPassword}, {"确认新口令", ConfirmPassword}};
    for (const auto& [caption, edit] : rows) {
        edit->setEchoMode(QLineEdit::Password);
        edit->setMaxLength(10);
        edit->setAccessibleName(QString::fromUtf8(caption));
        fields->addRow(QString::fromUtf8(caption), edit);
    }
    auto* ok = new QPushButton(QStringLiteral("确定[F3]"), this);
    auto* close = new QPushButton(QStringLiteral("关闭[F4]"), this);
    for (QPushButton* b : {ok, close})
        b->setAccessibleName(b->text());
    connect(ok, &QPushButton::clicked, this, Guarded(this, [this] { confirm(); }));
    connect(close, &QPushButton::clicked, this, [this] { closeClearing(); });
    BindFunctionKey(ok, Qt::Key_F3);
    BindFunctionKey(close, Qt::Key_F4);
    auto* buttons = RightAlignedRow({ok, close});
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(fields);
    layout->addLayout(buttons);
    resize(320, 160);
}

void TPasswordChangeForm::showEvent(QShowEvent* event)
{
    TKWBaseForm::showEvent(event);
    // The colour is applied again on every show, so a change to AppGlobals.EditColor between
    // showings is picked up.
    for (QLineEdit* edit : {OldPassword, NewPassword, ConfirmPassword}) {
        QPalette palette = edit->palette();
        palette.setColor(QPalette::Base, AppGlobals.EditColor);
        edit->setPalette(palette);
    }
    OldPassword->setFocus();
}

void TPasswordChangeForm::confirm()
{
    const QString old = OldPassword->text().trimmed();
    const QString typed = NewPassword->text().trimmed();
    const QString again = ConfirmPassword->text().trimmed();
    // Each refusal shows its message and gives focus to the field to correct; returning its void
    // result ends confirm at the first failed check.
    auto refuse = [](const QString& message, QLineEdit* edit) {
        ShowMsg(message);
        edit->setFocus();
    };
    if (old.isEmpty())
        return refuse(QStringLiteral("必须输入新口令"), NewPassword);
    // The old passcode is verified against the stored one before the new entries are looked at, so
    // a wrong old passcode is reported first even when the new ones are also bad.
    if (!PasscodeMatches(AppGlobals.UserID, old))
        return refuse(QStringLiteral("错误的老口令"), OldPassword);
    if (typed.isEmpty())
        return refuse(QStringLiteral("必须输入新口令"), NewPassword);
    if (again.isEmpty())
        return refuse(QStringLiteral("必须输入新口令"), ConfirmPassword);
    if (typed != again)
        return refuse(QStringLiteral("新口令与确认的新口令不一致"), NewPassword);
    // The default is refused as a new passcode; otherwise RequireOwnPasscode would still find the
    // user holding it and return false.
    if (typed == QLatin1String(kDefaultPasscode))
        return refuse(QStringLiteral("新口令不能是初始口令"), NewPassword);
    if (!StorePasscode(AppGlobals.UserID, typed))
        return refuse(QStringLiteral("口令改变过程发生错误"), NewPassword);
    ShowMsg(QStringLiteral("口令改变成功"));
    closeClearing();
}

void TPasswordChangeForm::closeClearing()
{
    // Only the two new-passcode fields are emptied; the old-passcode field keeps its text.
    NewPassword->clear();
    ConfirmPassword->clear();
    close();
}

bool RequireOwnPasscode(QWidget* owner)
{
    ShowMsg(QStringLiteral("您的口令是初始口令,请先修改口令"));
    // Made without a main frame and parented to owner; the QPointer lets the lines below reach it
    // while it lives.
    QPointer<TPasswordChangeForm> form = new TPasswordChangeForm(nullptr, owner);
    form->setWindowModality(Qt::ApplicationModal);
    // A window of its own is placed by nobody (unlike a dialog): over the
    // logon window, where the operator looks.
    form->adjustSize();
    CenterOnOwner(form);
    // The local loop blocks this function while events keep flowing, so the form stays usable
    // until its destroyed signal quits the loop.
    QEventLoop closed;
    QObject::connect(form, &QObject::destroyed, &closed, &QEventLoop::quit);
    form->show();
    closed.exec();
    // The answer comes from the stored data, not from the form, so closing with F4 without a
    // change returns false while the default passcode remains.
    return !MustChangePasscode(AppGlobals.UserID);
}
