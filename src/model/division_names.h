#pragma once

#include <QString>
#include <QStringList>

// The short forms people write for a division's official name: "广东省" →
// "广东", "广西壮族自治区" → "广西" (and "广西省"), "凉山彝族自治州" → "凉山",
// "凉山州", "南山区" → "南山". Nothing shorter than two characters.
QStringList ProvinceShortForms(const QString& name);
QStringList CityShortForms(const QString& name);
QStringList DistrictShortForms(const QString& name);
