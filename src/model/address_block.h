#pragma once

#include "model/address_parse.h"

#include <QList>
#include <QString>
#include <QStringList>

// A pasted block read whole, for a caller that must lose nothing of it: the
// parts ParseAddress gives, both phone numbers, the company, and the text no
// record field takes (a company before the address, a number given two ways
// or with hidden digits, a remark).
struct AddressBlock
{
    ParsedAddress parts;
    QString mobile;   // "13812345678", with its extension "13812345678-1234"
    QString landline; // "0755-86001234", "86001234" without area code, "…-801"
    // After a company label ("收件单位：…"); it stays among `unused` too, for
    // a caller without a company field.
    QString company;
    // A part the block gives two ways is left empty: its record field and
    // the values (they are among `unused`).
    struct TwoWays
    {
        QString field;
        QStringList values;
    };
    QList<TwoWays> twoWays;
    QStringList masked; // numbers with hidden digits ("138****1234"); among `unused`
    QStringList unused;
};

AddressBlock ReadAddressBlock(const QString& text);
