#pragma once

#include <QString>

// A receiver's block as an operator pastes it from a chat or a shop order,
// read into its parts. `province` and `city` are official names ("广东省",
// "凉山彝族自治州"; a municipality is also its own city), `district` the
// county-level name, `detail` the rest of the address after it, `phone` a
// mobile's eleven digits or a landline as "0755-86001234", `postcode` six
// digits. A part the text does not say stays empty.
struct ParsedAddress
{
    QString name, phone, postcode, province, city, district, detail;
};

ParsedAddress ParseAddress(const QString& text);
