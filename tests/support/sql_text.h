#pragma once

#include <QString>
#include <QStringList>

// What a statement's first row holds, as the operator would read it, the
// same on every engine: columns joined by '|', NULL as nothing, numbers
// without a trailing ".0", dates as yyyy-MM-dd.
QString RowText(const QString& sql);
// The first column of every row, in the statement's order.
QStringList ColumnText(const QString& sql);
