#include "waybill/operator_print_questions.h"

#include "model/print_log.h"
#include "platform/prompts.h"

QString OperatorPrintQuestions::reprintReason(const QString& question)
{
    if (!AskQuestion(question))
        return {};
    return ChooseText(QStringLiteral("请选择或输入重打的原因"), ReprintReasons(),
                      ReprintReasonBytes());
}

bool OperatorPrintQuestions::printAnyway(const QString& question)
{
    return AskYesNo(question);
}
