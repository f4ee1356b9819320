#pragma once

#include <QList>
#include <QString>
#include <QStringList>

// What a label in a pasted block says the text after it is.
enum class FieldHint { None, Name, Phone, Address, Postcode, Other };

// A pasted block with its phone numbers, postcode and field labels taken out:
// what is left is the name and the address, for the division matching.
struct BlockScan
{
    // The text with full-width letters, digits and punctuation made ASCII,
    // of the same length as the original so positions carry over; every
    // part taken out is overwritten with kTakenOut.
    QString work;
    QString phone;           // the first mobile number, else the first landline
    QString landline;        // the first landline, also when a mobile came first
    QStringList otherPhones; // the numbers after those
    QString postcode;        // six digits
    // Where the text after a label starts, and what the label says it is.
    QList<std::pair<qsizetype, FieldHint>> labels;
};

// Marks a part already read; it separates like a blank, but is no line break.
inline constexpr char16_t kTakenOut = u'\x01';

BlockScan ScanBlock(const QString& text);

// Blanks, tabs, line breaks, commas, semicolons, colons … between the parts.
bool IsSeparator(QChar c);
