#pragma once

#include "data/rules.h"

#include <QString>

// What the find window holds when a condition is added.
struct FindInput
{
    TFieldsData field;  // the chosen catalogue element
    QString op;         // "Like", "=", "<>", "<=", ">="
    QString value;      // text box, value list or combo-edit
    QString year;       // "Y": four digits
    QString month;      // "Y": two digits
    QString pickedId;   // what a pop-up window returned, if any
    QString pickedText; // the text it showed for it
};

// A condition as an SQL fragment (no leading " and "/" or "), the value as
// the readable line shows it, or the message that refuses it. Typed values
// reach the statement only as quoted literals with their quotes doubled; in
// a "Like" the characters %, _ and \ stand for themselves.
struct FindPiece
{
    QString sql;
    QString shownValue;
    QString failure;
};
FindPiece BuildFindCondition(const FindInput& input);

// What is left of a typed find value: what follows a "；" (up to twice), what
// precedes a "?" (in the one-condition window also a "？"), what follows a
// ";" (up to three times), cut to 200 GBK bytes. Values picked from other
// lists arrive as "code；name" or "name;code". Blanks stay while typing (a
// value may hold one); the condition trims the value.
QString CleanFindText(const QString& text, bool oneCondition);

// The relations in the order the find windows offer them.
struct FindRelation
{
    const char* op;
    const char* caption;
};
const QList<FindRelation>& FindRelations();
// "Like" for "相似" …; empty for a caption that is none of them.
QString FindOperator(const QString& caption);
