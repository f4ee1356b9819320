#pragma once

#include "waybill/operator_print_questions.h"

// The choices of a print started at a window: its questions go to the
// operator, whom the tests' scripted prompter answers.
inline PrintChoices Asking(PrintChoices choices = {})
{
    static OperatorPrintQuestions operatorAnswers;
    choices.questions = &operatorAnswers;
    return choices;
}
