#pragma once

#include <QStringView>

class DivisionTable;

// The run of division names an address starts with, found in a pasted
// block: "广东省广州市天河区", "广东 深圳 南山区", "北京海淀区", "东莞市".
struct DivisionRun
{
    qsizetype start = -1; // where the run begins in the text; -1: none found
    qsizetype end = -1;   // just after its last name
    int province = -1;    // indexes into the table, -1 when the text does not say
    int city = -1;
    int district = -1;
};

// The best run of province, city and county names in `text` (separators
// between them allowed), the missing upper levels filled in from the table
// where only one division fits. Short names that begin a road ("中山路",
// "天河北路") are not taken for the division.
DivisionRun FindDivisions(QStringView text, const DivisionTable& table);
