#pragma once

#include "model/waybill_printing.h"

// A print's questions put to the operator at the desk.
class OperatorPrintQuestions : public PrintQuestions
{
public:
    // Asks `question` (it names the last print), then for the reason.
    QString reprintReason(const QString& question) override;
    bool printAnyway(const QString& question) override;
};
