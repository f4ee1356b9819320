#pragma once

#include "model/address_parse.h"

#include <QString>
#include <QStringList>

// A pasted block read whole, for a caller that must lose nothing of it: the
// parts ParseAddress gives, the landline beside a mobile, and the text no
// part took (a company before the address, a second number, a remark).
struct AddressBlock
{
    ParsedAddress parts;
    QString landline; // set only when `parts.phone` is a mobile
    QStringList unused;
};

AddressBlock ReadAddressBlock(const QString& text);
