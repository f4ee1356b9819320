#pragma once

#include <QString>
#include <QStringList>
#include <utility>

class QFont;
class QWidget;

// Every place where the program waits for a person goes through the current
// Prompter, so tests can script the answers and headless runs never hang.
class Prompter
{
public:
    enum class Icon { Warning, Error, Question, Information };

    virtual ~Prompter() = default;

    virtual void message(QWidget* owner, Icon icon, const QString& caption,
                         const QString& text) = 0;
    // True when the answer is Yes.
    virtual bool askYesNo(QWidget* owner, const QString& caption, const QString& text) = 0;
    enum class Answer { Yes, No, Cancel };
    // A question that may also be called off ("是" / "否" / "取消"). Without a
    // person it is shown as a message and cancelled, which changes nothing.
    virtual Answer askYesNoCancel(QWidget* owner, const QString& caption, const QString& text)
    {
        message(owner, Icon::Question, caption, text);
        return Answer::Cancel;
    }
    // Empty when cancelled. Filters use Qt's form: "文本文件 (*.txt)".
    virtual QString openFile(QWidget* owner, const QString& caption, const QString& folder,
                             const QString& filter) = 0;
    virtual QString saveFile(QWidget* owner, const QString& caption, const QString& proposedPath,
                             const QString& filter) = 0;
    virtual QString chooseFolder(QWidget* owner, const QString& caption, const QString& folder) = 0;
    // False when cancelled; font is changed only on true.
    virtual bool chooseFont(QWidget* owner, QFont& font) = 0;
    // A text picked from `choices` or typed, of at most `maxBytes` GBK bytes
    // (0: any length); false when cancelled or left empty, `text` is changed
    // only on true. Without a person it is shown as a message and cancelled.
    virtual bool chooseText(QWidget* owner, const QString& caption, const QString& label,
                            const QStringList& choices, QString& text, int maxBytes)
    {
        (void)choices;
        (void)text;
        (void)maxBytes;
        message(owner, Icon::Question, caption, label);
        return false;
    }
    // The window a message without a named owner belongs to.
    virtual QWidget* activeOwner() { return nullptr; }
};

// A prompter without a person: questions are answered No, dialogs
// cancelled; what becomes of messages is the derived class's.
class UnattendedPrompter : public Prompter
{
public:
    bool askYesNo(QWidget* owner, const QString& caption, const QString& text) override
    {
        message(owner, Icon::Question, caption, text);
        return false;
    }
    QString openFile(QWidget*, const QString&, const QString&, const QString&) override
    {
        return {};
    }
    QString saveFile(QWidget*, const QString&, const QString&, const QString&) override
    {
        return {};
    }
    QString chooseFolder(QWidget*, const QString&, const QString&) override { return {}; }
    bool chooseFont(QWidget*, QFont&) override { return false; }
};

// The prompter in use: the one installed last, else one that writes the
// texts to standard error and answers No (tools without windows).
Prompter& CurrentPrompter();
// Installs a prompter (not owned) and returns the one it replaces; nullptr
// goes back to standard error.
Prompter* SetPrompter(Prompter* prompter);

// Installed for its lifetime: keeps the first message for its caller (a
// run without a person lists it with the item that caused it) and answers
// questions No.
class KeptMessages : public UnattendedPrompter
{
public:
    KeptMessages() : m_previous(SetPrompter(this)) {}
    ~KeptMessages() override { SetPrompter(m_previous); }
    KeptMessages(const KeptMessages&) = delete;
    KeptMessages& operator=(const KeptMessages&) = delete;

    QString take() { return std::exchange(m_text, QString()); }

    void message(QWidget*, Icon, const QString&, const QString& text) override
    {
        if (m_text.isEmpty())
            m_text = text;
    }

private:
    Prompter* m_previous;
    QString m_text;
};

// Message boxes with the program's fixed captions, through the current
// prompter. Owned by the active window when there is one, always on top.
void ShowMsg(const QString& text);
void ShowErrorMsg(const QString& text);
// Shows the text followed by " ?"; true when Yes was pressed.
bool AskYesNo(const QString& text);
// Shows the text as it is, with Yes, No and Cancel.
Prompter::Answer AskYesNoCancel(const QString& text);
// Shows the question as it is; true when Yes was pressed.
bool AskQuestion(const QString& text);
// A text picked from `choices` or typed, caption "提示信息"; empty when
// cancelled. `maxBytes` bounds what may be typed (GBK bytes, the width of the
// column it goes to; 0: any length).
QString ChooseText(const QString& label, const QStringList& choices, int maxBytes = 0);
void ShowMsgOwner(QWidget* owner, const QString& text);
