#pragma once

#include <QString>

// The installation's own settings: the database alias and the values the
// program keeps under SOFTWARE\KWSOFTWARE. One INI file,
// $KWFAST_HOME/kwsoftware.ini (default ~/.config/kwsoftware/).
namespace config {

QString HomeFolder();
QString IniPath();

// Makes a file of the store's folder (the INI file, the logon log) its
// owner's alone whatever the umask: made 0600 when missing, its folder
// 0700 when that is missing too, and group's and others' rights taken from
// one an older version left readable. False when it cannot be made.
bool MakePrivateFile(const QString& path);

// The alias names a database: its engine and, for SQLite, the folder of the
// tables; for PostgreSQL the server as well.
// Where the tables are: a folder holding the SQLite file, or a PostgreSQL
// database (`connection`: a postgresql:// URI or a service name). `path` is
// the folder of the waybill pictures and templates; with a server it is the
// folder every desk shares.
struct Alias
{
    QString driver = QStringLiteral("QSQLITE");
    QString path;
    QString connection;
};

bool AliasExists(const QString& aliasName);
Alias ReadAlias(const QString& aliasName);
// False when the file cannot be written.
bool WriteAlias(const QString& aliasName, const Alias& alias);

// False when the store cannot be opened for reading (value stays empty).
bool ReadValue(const QString& name, QString& value);
// False when the store cannot be opened for writing.
bool WriteValue(const QString& name, const QString& value);

} // namespace config
