#pragma once

#include <QDateTime>
#include <QDialog>

class QComboBox;
class QLineEdit;
class QPushButton;

// Admits a user by ID and passcode; the fourth failure ends the program.
// Each failure is logged and makes the next try wait longer; a user with
// the default passcode must choose his own before he is admitted.
class TLogonForm : public QDialog
{
    Q_OBJECT
public:
    explicit TLogonForm(QWidget* parent = nullptr);

    QComboBox* UserIDBox = nullptr;
    QLineEdit* PasswordEdit = nullptr;
    QPushButton* ButtonOK = nullptr;
    QPushButton* ButtonCancel = nullptr;

protected:
    void showEvent(QShowEvent* event) override;

private:
    void confirm();

    int m_failures = 0;
    QDateTime m_retryAt;
};
