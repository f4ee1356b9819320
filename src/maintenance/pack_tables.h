#pragma once

#include <QString>

// Packs the tables of the database: every table is rewritten without the
// space of its deleted rows, so the file shrinks. SQLite rewrites the whole
// file at once (tables cannot be packed one by one there); the server
// reclaims the space itself. Throws DatabaseError on failure.
void PackAllTables(const QString& dbName);
