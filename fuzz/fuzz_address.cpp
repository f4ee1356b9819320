// Address recognition on any text: it ends, and what it gives holds to its
// promises — a phone and a postcode in their forms, divisions from the table
// that belong together, and names and details without separators at their ends.

#include "fuzz_support.h"
#include "model/address_contacts.h"
#include "model/address_parse.h"
#include "model/division_table.h"

#include <QRegularExpression>
#include <cstddef>
#include <cstdint>

namespace {

using Level = DivisionTable::Level;

void CheckTrimmed(const QString& text, const char* what)
{
    if (text.isEmpty())
        return;
    fuzz::Require(!IsSeparator(text.front()) && !IsSeparator(text.back()),
                  "part has separators at its ends", QString::fromUtf8(what) + u':' + text);
}

// The district lies in the city, the city in the province.
void CheckDivisions(const ParsedAddress& p)
{
    const DivisionTable& table = DivisionTable::Instance();
    fuzz::Require(p.province.isEmpty() || !table.named(Level::Province, p.province).isEmpty(),
                  "province not in the table", p.province);
    fuzz::Require(p.city.isEmpty() || !p.province.isEmpty(), "city without its province", p.city);
    if (!p.city.isEmpty()) {
        bool inProvince = false;
        for (int c : table.named(Level::City, p.city))
            inProvince |= table.at(table.at(c).province).name == p.province;
        fuzz::Require(inProvince, "city not in its province", p.province + p.city);
    }
    if (!p.district.isEmpty()) {
        bool fits = false;
        for (int d : table.named(Level::District, p.district))
            fits |= p.city.isEmpty() || table.at(table.at(d).city).name == p.city;
        fuzz::Require(fits, "district not in its city", p.city + p.district);
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const QRegularExpression phone(QStringLiteral(
        "^(1[3-9][0-9]{9}|0[1-9][0-9]{1,2}-[0-9]{7,8}|[2-9][0-9]{6,7})(-[0-9]{1,5})?$"));
    static const QRegularExpression postcode(QStringLiteral("^[0-9]{6}$"));
    const QString text = QString::fromUtf8(reinterpret_cast<const char*>(data), qsizetype(size));
    const ParsedAddress p = ParseAddress(text);
    fuzz::Require(p.phone.isEmpty() || phone.match(p.phone).hasMatch(), "phone malformed", p.phone);
    fuzz::Require(p.postcode.isEmpty() || postcode.match(p.postcode).hasMatch(),
                  "postcode malformed", p.postcode);
    CheckDivisions(p);
    CheckTrimmed(p.name, "name");
    CheckTrimmed(p.detail, "detail");
    fuzz::Require(p.name.size() <= text.size() && p.detail.size() <= text.size(),
                  "part longer than the text");
    return 0;
}
