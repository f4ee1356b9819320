#pragma once

#include "model/address_block.h"

#include <QHash>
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

// The receiver's text fields beside the fixed ones, found by the captions
// the catalogue gives them ("收件省份", "收件城市", "收件单位"); a caption
// of the sender's ("发件单位") is none. Empty when no field has one.
struct ReceiverTextFields
{
    QString province, city, company;
};
ReceiverTextFields FindReceiverTextFields(const QHash<QString, QString>& captions);

// A record field the editor shows, as it stands before a fill.
struct ShownField
{
    QString field;
    QString caption;
    QString current;
    int widthBytes = 0; // GBK bytes the column holds; 0 when unknown
};

struct FieldChange
{
    QString field;
    QString caption;
    QString before;
    QString after;
};

// What pasting a block does to the receiver in the record. A block that
// names a receiver (a name or an address) replaces the whole receiver: every
// receiver field shown takes the block's value or is cleared, so no value
// of the former receiver stays beside the new one. A block of only a number
// or a postcode adds to the receiver and clears nothing.
struct ReceiverFill
{
    QList<FieldChange> changes; // only fields whose value changes
    // For the operator, each naming its part: a value given two ways, a
    // number with hidden digits, text no field takes, a value too long.
    QStringList notes;
    // Whether a change replaces or clears a value the record holds.
    bool Overwrites() const;
};
ReceiverFill PlanReceiverFill(const AddressBlock& block, const QList<ShownField>& shown);

// The question before a fill that replaces values: each change with its
// former and new value.
QString ReplaceQuestion(const QList<FieldChange>& changes);
