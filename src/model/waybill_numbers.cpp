#include "model/waybill_numbers.h"

#include <QList>
#include <QStringList>

namespace {

// The positions of the pattern's serial digits, and of its check digit
// (-1 when the rule has none).
struct DigitPlaces
{
    QList<qsizetype> serial;
    qsizetype check = -1;
};

DigitPlaces PlacesOf(const WaybillNumberRule& rule)
{
    DigitPlaces places;
    for (qsizetype i = 0; i < rule.pattern.size(); ++i)
        if (rule.pattern[i] == QLatin1Char('9'))
            places.serial << i;
    if (rule.check != CheckDigitKind::None && !places.serial.isEmpty())
        places.check = places.serial.takeLast();
    return places;
}

bool Fits(QChar c, QChar pattern)
{
    if (pattern == QLatin1Char('9'))
        return c >= QLatin1Char('0') && c <= QLatin1Char('9');
    if (pattern == QLatin1Char('A'))
        return c >= QLatin1Char('A') && c <= QLatin1Char('Z');
    return c == pattern;
}

QString SerialOf(const QString& number, const DigitPlaces& places)
{
    QString serial;
    for (qsizetype at : places.serial)
        serial += number[at];
    return serial;
}

} // namespace

const QStringList& CheckDigitKindNames()
{
    static const QStringList names{QStringLiteral("无"), QStringLiteral("S10(EMS)"),
                                   QStringLiteral("模10(Luhn)"), QStringLiteral("模7")};
    return names;
}

QString CheckDigitKindName(CheckDigitKind kind)
{
    return CheckDigitKindNames().value(int(kind));
}

CheckDigitKind CheckDigitKindFromName(const QString& name)
{
    const qsizetype at = CheckDigitKindNames().indexOf(name.trimmed());
    return at > 0 ? CheckDigitKind(at) : CheckDigitKind::None;
}

QString WaybillNumberRule::describe() const
{
    return QStringLiteral("%1，校验方式：%2").arg(pattern, CheckDigitKindName(check));
}

std::optional<QChar> CheckDigitFor(const QString& serial, CheckDigitKind kind)
{
    QList<int> digits;
    for (QChar c : serial)
        digits << c.digitValue();
    switch (kind) {
    case CheckDigitKind::None:
        return std::nullopt;
    case CheckDigitKind::UpuS10: {
        if (digits.size() != 8)
            return std::nullopt;
        static const int weights[] = {8, 6, 4, 2, 3, 5, 9, 7};
        int sum = 0;
        for (int i = 0; i < 8; ++i)
            sum += digits[i] * weights[i];
        const int check = 11 - sum % 11;
        return QChar(u'0' + (check == 10 ? 0 : check == 11 ? 5 : check));
    }
    case CheckDigitKind::Luhn: {
        int sum = 0;
        // The check digit will stand rightmost, so the serial's last digit is doubled.
        for (qsizetype i = 0; i < digits.size(); ++i) {
            int d = digits[digits.size() - 1 - i];
            if (i % 2 == 0)
                d = d * 2 > 9 ? d * 2 - 9 : d * 2;
            sum += d;
        }
        return QChar(u'0' + (10 - sum % 10) % 10);
    }
    case CheckDigitKind::Mod7: {
        int remainder = 0;
        for (int d : digits)
            remainder = (remainder * 10 + d) % 7;
        return QChar(u'0' + remainder);
    }
    }
    return std::nullopt;
}

QString RuleProblem(const WaybillNumberRule& rule)
{
    if (rule.isEmpty())
        return {};
    const DigitPlaces places = PlacesOf(rule);
    if (places.serial.isEmpty() && places.check < 0)
        return QStringLiteral("单号规则里没有数字位(用9表示一位数字)");
    if (rule.check == CheckDigitKind::None)
        return {};
    if (places.serial.isEmpty())
        return QStringLiteral("有校验位的单号规则至少要有两位数字");
    if (rule.check == CheckDigitKind::UpuS10 && places.serial.size() != 8)
        return QStringLiteral(
            "S10(EMS)单号是8位序号加1位校验位,单号规则里应有9个9,如 AA999999999CN");
    return {};
}

QString WaybillNumberProblem(const QString& number, const WaybillNumberRule& rule)
{
    if (rule.isEmpty() || number.isEmpty())
        return {};
    const QString broken =
        QStringLiteral("快递单号 %1 不符合本快递的单号规则(%2)").arg(number, rule.describe());
    if (number.size() != rule.pattern.size())
        return broken;
    for (qsizetype i = 0; i < number.size(); ++i)
        if (!Fits(number[i], rule.pattern[i]))
            return broken;
    const DigitPlaces places = PlacesOf(rule);
    if (places.check >= 0 &&
        CheckDigitFor(SerialOf(number, places), rule.check) != number[places.check])
        return QStringLiteral("快递单号 %1 的校验位不对(单号规则:%2)").arg(number, rule.describe());
    return {};
}

std::optional<QString> NextWaybillNumber(const QString& number, const WaybillNumberRule& rule)
{
    if (rule.isEmpty() || number.isEmpty() || !WaybillNumberProblem(number, rule).isEmpty())
        return std::nullopt;
    const DigitPlaces places = PlacesOf(rule);
    QString next = number;
    // Add one from the last serial digit, carrying to the left.
    qsizetype i = places.serial.size() - 1;
    for (; i >= 0; --i) {
        QChar& digit = next[places.serial[i]];
        if (digit != QLatin1Char('9')) {
            digit = QChar(digit.unicode() + 1);
            break;
        }
        digit = QLatin1Char('0');
    }
    if (i < 0)
        return std::nullopt;
    if (places.check >= 0)
        next[places.check] = *CheckDigitFor(SerialOf(next, places), rule.check);
    return next;
}
