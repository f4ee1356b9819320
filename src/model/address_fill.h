#pragma once

#include "model/address_block.h"

#include <QList>
#include <QString>
#include <utility>

// The address as an operator writes it on one line: province, city, county
// and detail run together, a municipality named once ("北京市海淀区…").
QString AddressLine(const ParsedAddress& address);

// The record fields a recognised block fills, in the editor's order: the
// receiver, the mobile and the landline, the address line and the postcode;
// a part not recognised gives no field.
QList<std::pair<QString, QString>> RecordFieldsOf(const AddressBlock& block);
