#pragma once

#include <QList>
#include <QString>
#include <QStringList>

// What a label in a pasted block says the text after it is.
enum class FieldHint { None, Name, Phone, Address, Postcode, Company, Other };

// A pasted block with its phone numbers, postcode and field labels taken out:
// what is left is the name and the address, for the division matching.
struct BlockScan
{
    // The text with full-width letters, digits and punctuation made ASCII,
    // of the same length as the original so positions carry over; every
    // part taken out is overwritten with kTakenOut.
    QString work;
    // Every number in the order of the text. A mobile is its eleven digits,
    // a landline "0755-86001234" or, without its area code, "86001234"; an
    // extension follows after "-" ("13812345678-1234", "0755-86001234-801").
    QStringList mobiles;
    QStringList landlines;
    // Numbers with hidden digits ("138****1234", full-width stars made
    // ASCII): usable for nothing, but never part of the address.
    QStringList masked;
    QStringList postcodes; // six digits each
    // Where the text after a label starts, and what the label says it is.
    QList<std::pair<qsizetype, FieldHint>> labels;
};

// Marks a part already read; it separates like a blank, but is no line break.
inline constexpr char16_t kTakenOut = u'\x01';

BlockScan ScanBlock(const QString& text);

// Blanks, tabs, line breaks, commas, semicolons, colons … between the parts.
bool IsSeparator(QChar c);

// The one value that all of `values` say, a value that says more (with its
// extension or area code) standing for one that says less; empty when there
// is none or they differ, and then `differing` holds them.
QString AgreedValue(const QStringList& values, QStringList* differing);
