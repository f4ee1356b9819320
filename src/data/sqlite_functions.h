#pragma once

class QSqlDatabase;

// SQLite's own LIKE ignores the case of Latin letters only, the server's
// ILIKE that of every letter; this LIKE for an open SQLite connection folds
// the case of every letter too (with ESCAPE as SQLite reads it), so a find
// gives the same rows on both engines.
void InstallUnicodeLike(QSqlDatabase& db);
