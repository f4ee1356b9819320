#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <optional>

// The first worksheet of a workbook as texts: `columns` are the first row's
// texts, every row of `rows` is as wide as `columns` (missing cells empty).
struct Sheet
{
    QStringList columns;
    QList<QStringList> rows;
};

// Reads the first worksheet of an .xlsx or .xls file. A file that is not a
// workbook, is damaged, encrypted or empty gives nothing and the reason.
std::optional<Sheet> ReadFirstSheet(const QString& path, QString* error);
