#pragma once

#include "labels/label_address.h"

#include <QByteArray>
#include <QString>

enum class LabelPrinterProblem { None, PaperOut, HeadOpen, PaperJam, RibbonOut, Paused, Other };

// The problem in the operator's words (缺纸 …); empty for None.
QString LabelProblemText(LabelPrinterProblem problem);

// What asks a printer of `language` for its state.
QByteArray LabelStatusQuery(LabelLanguage language);

// What the bytes received so far after a status query say.
struct LabelStatusAnswer
{
    enum class Outcome { Incomplete, Answer, Garbage };
    Outcome outcome = Outcome::Incomplete;
    LabelPrinterProblem problem = LabelPrinterProblem::None;
    // Bytes of the answer (Answer only): what follows is not part of it.
    qsizetype length = 0;
};

// Reads a printer's answer: TSPL one status byte, ZPL the three lines of
// ~HS. An answer longer than any printer sends, or one that is not of the
// language's form, is Garbage, so a confused peer cannot grow the buffer.
LabelStatusAnswer ReadLabelStatus(LabelLanguage language, const QByteArray& received);
