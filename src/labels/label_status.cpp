#include "labels/label_status.h"

#include <QList>

namespace {

// Longer than the three lines of ~HS with room to spare.
constexpr qsizetype kLongestZplAnswer = 256;

constexpr char kStx = '\x02';
constexpr char kEtx = '\x03';

LabelStatusAnswer Garbage()
{
    return {LabelStatusAnswer::Outcome::Garbage, LabelPrinterProblem::Other, 0};
}

LabelStatusAnswer ReadTspl(const QByteArray& received)
{
    if (received.isEmpty())
        return {};
    const auto bits = quint8(received.at(0));
    // Bit 5 says it is printing: no error. Bits 6 and 7 (cover open, out of
    // its temperature range, on some models) are errors of their own.
    LabelPrinterProblem problem = LabelPrinterProblem::None;
    if (bits & 0x01)
        problem = LabelPrinterProblem::HeadOpen;
    else if (bits & 0x04)
        problem = LabelPrinterProblem::PaperOut;
    else if (bits & 0x02)
        problem = LabelPrinterProblem::PaperJam;
    else if (bits & 0x08)
        problem = LabelPrinterProblem::RibbonOut;
    else if (bits & 0x10)
        problem = LabelPrinterProblem::Paused;
    else if (bits & 0xC0)
        problem = LabelPrinterProblem::Other;
    return {LabelStatusAnswer::Outcome::Answer, problem, 1};
}

// A field of ~HS that is a flag: "0" or "1".
int Flag(const QList<QByteArray>& fields, int index)
{
    if (index >= fields.size())
        return -1;
    const QByteArray& field = fields.at(index);
    return field == "0" ? 0 : field == "1" ? 1 : -1;
}

bool AllDigits(const QList<QByteArray>& fields)
{
    for (const QByteArray& field : fields) {
        if (field.isEmpty())
            return false;
        for (const char c : field) {
            if (c < '0' || c > '9')
                return false;
        }
    }
    return true;
}

LabelStatusAnswer ReadZpl(const QByteArray& received)
{
    QList<QList<QByteArray>> lines;
    qsizetype at = 0;
    while (lines.size() < 3) {
        // Line ends (CR LF) between the lines.
        while (at < received.size() && (received.at(at) == '\r' || received.at(at) == '\n'))
            ++at;
        if (at >= received.size())
            break;
        if (received.at(at) != kStx)
            return Garbage();
        const qsizetype end = received.indexOf(kEtx, at + 1);
        if (end < 0) {
            if (received.indexOf(kStx, at + 1) >= 0)
                return Garbage();
            break;
        }
        const QByteArray line = received.mid(at + 1, end - at - 1);
        if (line.contains(kStx))
            return Garbage();
        lines.append(line.split(','));
        at = end + 1;
    }
    if (lines.size() < 3)
        return received.size() > kLongestZplAnswer ? Garbage() : LabelStatusAnswer{};
    if (at > kLongestZplAnswer || lines[0].size() < 12 || lines[1].size() < 11 ||
        lines[2].size() < 2)
        return Garbage();
    for (const auto& fields : lines) {
        if (!AllDigits(fields))
            return Garbage();
    }
    const int paperOut = Flag(lines[0], 1);
    const int paused = Flag(lines[0], 2);
    const int corrupt = Flag(lines[0], 9);
    const int overheated = Flag(lines[0], 11);
    const int headUp = Flag(lines[1], 2);
    const int ribbonOut = Flag(lines[1], 3);
    if (paperOut < 0 || paused < 0 || headUp < 0 || ribbonOut < 0)
        return Garbage();
    LabelPrinterProblem problem = LabelPrinterProblem::None;
    if (headUp == 1)
        problem = LabelPrinterProblem::HeadOpen;
    else if (paperOut == 1)
        problem = LabelPrinterProblem::PaperOut;
    else if (ribbonOut == 1)
        problem = LabelPrinterProblem::RibbonOut;
    else if (paused == 1)
        problem = LabelPrinterProblem::Paused;
    else if (corrupt == 1 || overheated == 1)
        problem = LabelPrinterProblem::Other;
    // The last line's CR LF, when already here, belongs to the answer.
    while (at < received.size() && (received.at(at) == '\r' || received.at(at) == '\n'))
        ++at;
    return {LabelStatusAnswer::Outcome::Answer, problem, at};
}

} // namespace

QString LabelProblemText(LabelPrinterProblem problem)
{
    switch (problem) {
    case LabelPrinterProblem::None:
        return {};
    case LabelPrinterProblem::PaperOut:
        return QStringLiteral("缺纸");
    case LabelPrinterProblem::HeadOpen:
        return QStringLiteral("打印头未合上");
    case LabelPrinterProblem::PaperJam:
        return QStringLiteral("卡纸");
    case LabelPrinterProblem::RibbonOut:
        return QStringLiteral("碳带用完");
    case LabelPrinterProblem::Paused:
        return QStringLiteral("打印机已暂停");
    case LabelPrinterProblem::Other:
        break;
    }
    return QStringLiteral("打印机报告错误");
}

QByteArray LabelStatusQuery(LabelLanguage language)
{
    return language == LabelLanguage::Tspl ? QByteArray("\x1b!?") : QByteArray("~HS");
}

LabelStatusAnswer ReadLabelStatus(LabelLanguage language, const QByteArray& received)
{
    return language == LabelLanguage::Tspl ? ReadTspl(received) : ReadZpl(received);
}
