#pragma once

#include <QStringView>

// Whether a piece of a pasted block reads as a person's name: two to four
// Chinese characters (a name with "·" up to sixteen), or "王先生", "李女士".
// With `needSurname` the first character (or two) must also be a common
// surname — for a piece that could as well be the end of an address.
bool LooksLikePersonName(QStringView text, bool needSurname);
