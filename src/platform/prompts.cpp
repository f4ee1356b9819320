#include "platform/prompts.h"

#include "platform/gbk.h"

#include <cstdio>
#include <utility>

namespace {

const QString kInfoCaption = QStringLiteral("提示信息");
const QString kErrorCaption = QStringLiteral("错误信息");

// Where no window can be shown: the texts go to standard error, questions
// and dialogs are declined.
class ConsolePrompter : public UnattendedPrompter
{
public:
    void message(QWidget*, Icon, const QString& caption, const QString& text) override
    {
        std::fprintf(stderr, "%s: %s\n", qPrintable(caption), qPrintable(text));
    }
};

Prompter* g_installed = nullptr;

} // namespace

Prompter& CurrentPrompter()
{
    static ConsolePrompter console;
    return g_installed ? *g_installed : console;
}

Prompter* SetPrompter(Prompter* prompter)
{
    return std::exchange(g_installed, prompter);
}

void ShowMsg(const QString& text)
{
    Prompter& prompter = CurrentPrompter();
    prompter.message(prompter.activeOwner(), Prompter::Icon::Warning, kInfoCaption, text);
}

void ShowErrorMsg(const QString& text)
{
    Prompter& prompter = CurrentPrompter();
    prompter.message(prompter.activeOwner(), Prompter::Icon::Error, kErrorCaption, text);
}

bool AskYesNo(const QString& text)
{
    Prompter& prompter = CurrentPrompter();
    return prompter.askYesNo(prompter.activeOwner(), kInfoCaption, text + QStringLiteral(" ?"));
}

Prompter::Answer AskYesNoCancel(const QString& text)
{
    Prompter& prompter = CurrentPrompter();
    return prompter.askYesNoCancel(prompter.activeOwner(), kInfoCaption, text);
}

bool AskQuestion(const QString& text)
{
    Prompter& prompter = CurrentPrompter();
    return prompter.askYesNo(prompter.activeOwner(), kInfoCaption, text);
}

QString ChooseText(const QString& label, const QStringList& choices, int maxBytes)
{
    Prompter& prompter = CurrentPrompter();
    QString text;
    if (!prompter.chooseText(prompter.activeOwner(), kInfoCaption, label, choices, text, maxBytes))
        return {};
    text = text.trimmed();
    // Whatever the dialog let through, no text goes on that its column cannot hold.
    if (maxBytes > 0 && GbkByteLength(text) > maxBytes) {
        ShowMsg(QStringLiteral("数据太大,不能保存数据"));
        return {};
    }
    return text;
}

void ShowMsgOwner(QWidget* owner, const QString& text)
{
    CurrentPrompter().message(owner, Prompter::Icon::Warning, kInfoCaption, text);
}
