#pragma once

#include "platform/config.h"

#include <QSqlDatabase>
#include <QString>
#include <QStringList>

// The one named connection of the program. It lives on the GUI thread;
// every record set and one-shot statement reaches the tables through it.
inline const QString kDatabaseName = QStringLiteral("KWfastDataBase");
inline const QString kAliasName = QStringLiteral("fastLink");

// The SQLite file inside the alias folder.
QString SqliteFilePath(const QString& folder);

// SQLite's own copy of the live database file `live` at `copy`, taken inside
// one read transaction (no half-written transaction in it), with the mode of
// a new file of its folder. Empty, or what went wrong.
QString CopySqliteDatabase(const QString& live, const QString& copy);

// A connection of its own, named `connectionName`, to the database an alias
// names, opened (isOpen() and lastError() tell how that went). A missing
// SQLite file is not created.
QSqlDatabase OpenAliasConnection(const QString& connectionName, const config::Alias& alias);

// Opens KWfastDataBase from the alias (once; later calls return it).
// Throws DatabaseError when the database cannot be opened.
QSqlDatabase OpenKWfastDataBase();
void CloseKWfastDataBase();

// Makes a driver session speak the program's date form (month/day/year);
// on the server also UTF-8 and standard quoting (a backslash is text).
// Throws DatabaseError, the connection closed, when the server keeps
// another quoting or encoding.
void PrepareSession(QSqlDatabase& db);

// Creates, in `folder`, a new database with every table and the reference
// rows, the folder and the file private (file_modes.h). Returns an empty
// text on success, else what went wrong; `created` receives the folders
// and the file it made.
QString InstallDatabase(const QString& folder, QStringList* created = nullptr);
// The same in the empty PostgreSQL database at `address` (a URI or a service
// name); a database that holds the tables already is refused.
QString InstallServerDatabase(const QString& address);
// Whether KWfastDataBase is a PostgreSQL server, shared with other desks.
bool UsesServer();

// The lock a running program holds on its database folder; a restore into
// the folder is refused while it is held.
QString DatabaseInUseLockPath(const QString& folder);
