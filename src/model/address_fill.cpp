#include "model/address_fill.h"

QString AddressLine(const ParsedAddress& address)
{
    QString line = address.province;
    if (address.city != address.province)
        line += address.city;
    return line + address.district + address.detail;
}

QList<std::pair<QString, QString>> RecordFieldsOf(const AddressBlock& block)
{
    const ParsedAddress& address = block.parts;
    QList<std::pair<QString, QString>> fields;
    auto add = [&](const char* field, const QString& value) {
        if (!value.isEmpty())
            fields << std::pair{QString::fromLatin1(field), value};
    };
    add("CLIENT_NAME", address.name);
    add("CLIENT_HANDSET_PHONE", block.mobile);
    add("CLIENT_PHONE", block.landline);
    add("CLIENT_ADD", AddressLine(address));
    add("CLIENT_POSTCODE", address.postcode);
    return fields;
}
