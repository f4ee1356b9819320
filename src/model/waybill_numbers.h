#pragma once

#include <QString>
#include <optional>

// A courier's rule for its waybill numbers (快递单号): a pattern, where `9`
// stands for a digit, `A` for a capital letter and any other character for
// itself, and a check-digit kind. With a check digit, the pattern's last
// `9` is the check digit and the other `9`s are the serial number it checks.
enum class CheckDigitKind {
    None,
    UpuS10, // UPU S10, as EMS numbers: 8 serial digits, weights 8 6 4 2 3 5 9 7, mod 11
    Luhn,   // mod 10, doubling every second digit from the right
    Mod7,   // the serial number's remainder by 7
};

struct WaybillNumberRule
{
    QString pattern; // empty: any number is taken
    CheckDigitKind check = CheckDigitKind::None;

    bool isEmpty() const { return pattern.isEmpty(); }
    // "SF999999999999，校验方式：无", for the messages that name the rule.
    QString describe() const;
};

// The kinds as the courier window lists and the courier row stores them.
QString CheckDigitKindName(CheckDigitKind kind);
CheckDigitKind CheckDigitKindFromName(const QString& name);
const QStringList& CheckDigitKindNames();

// Why the rule itself cannot be used (a check digit without serial digits,
// S10 without 8 serial digits); empty when it can.
QString RuleProblem(const WaybillNumberRule& rule);

// Why `number` breaks the rule, naming the rule; empty when it keeps it.
// An empty number keeps every rule: the record may not have one yet.
QString WaybillNumberProblem(const QString& number, const WaybillNumberRule& rule);

// The number after `number` on a stack of forms: its serial number plus one
// and the check digit for it. Nothing when `number` breaks the rule or the
// serial number is at its last value.
std::optional<QString> NextWaybillNumber(const QString& number, const WaybillNumberRule& rule);

// The check digit of the serial digits `serial` under `kind`; nothing for
// None, or for S10 without exactly 8 digits.
std::optional<QChar> CheckDigitFor(const QString& serial, CheckDigitKind kind);
