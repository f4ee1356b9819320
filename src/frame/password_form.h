#pragma once

#include "frame/window_family.h"

class QLineEdit;

// "用户口令修改窗口": the logged-on user changes his own passcode.
class TPasswordChangeForm : public TKWBaseForm
{
    Q_OBJECT
public:
    explicit TPasswordChangeForm(TKWMain* mainFrame, QWidget* parent = nullptr);

    QLineEdit* OldPassword;
    QLineEdit* NewPassword;
    QLineEdit* ConfirmPassword;

protected:
    void showEvent(QShowEvent* event) override;

private:
    void confirm();
    void closeClearing();
};

// Opens the window over `owner` for the logged-on user, who still has the
// default passcode, and waits until it closes; true when he then holds a
// passcode of his own.
bool RequireOwnPasscode(QWidget* owner);
