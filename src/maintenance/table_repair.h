#pragma once

#include <QString>
#include <QStringList>
#include <functional>

// Rebuilds the tables of the SQLite database one by one: each table is
// copied row by row into a new table of the same structure, which then
// takes its place with its indexes, in one transaction. Rows that cannot be
// read are left out and counted; a table that cannot be read at all stays
// as it was. Returns the log lines (empty when every table was rebuilt
// whole); `progress` is told the index of each table done.
QStringList RebuildTables(const QString& dbName,
                          const std::function<void(int done, int total)>& progress);
