#pragma once

#include <QList>
#include <QSqlDatabase>
#include <QString>
#include <QStringList>
#include <functional>

// The schema version a database carries and the steps that bring an older
// one up to the program's. SQLite keeps the number in PRAGMA user_version,
// the server in the one row of SYS_SCHEMA_VERSION. A database with our
// tables but no number was installed before versions were recorded: it is
// version 1, the schema those installations have.

inline const QString kSchemaVersionTable = QStringLiteral("SYS_SCHEMA_VERSION");

// One step: the statements that take a database from version - 1 to
// `version`, for a Qt SQL driver. A step only adds (tables, columns,
// indexes, program and right rows; the register's program rows are added
// by every step); it never drops or rewrites what the operators stored,
// passcodes aside, which are only ever kept as hashes. A new installation
// gets the same result from SchemaTables() and ReferenceRowsSql(), so what
// a step adds (a table, a column: the repair rebuilds tables from
// SchemaTables()) is added there too.
struct SchemaStep
{
    int version = 0;
    std::function<QStringList(const QString& driver)> statements;
    // Run after the statements, in the same transaction, for what needs the
    // rows themselves; throws DatabaseError to roll the step back.
    std::function<void(QSqlDatabase& db)> rows = {};
};
using SchemaSteps = QList<SchemaStep>;

// The program's steps, in order of their versions.
const SchemaSteps& SchemaUpgradeSteps();
// The version the steps lead to: 1 when there are none.
int TargetSchemaVersion(const SchemaSteps& steps = SchemaUpgradeSteps());

// The version of the database; 0 when it holds none of our tables.
// Throws DatabaseError when it cannot be read.
int ReadSchemaVersion(QSqlDatabase& db);
// The statements that record `version`, run inside the caller's transaction.
QStringList MarkSchemaVersionSql(const QString& driver, int version);

// "数据库的版本(N)比本程序新(M),请升级本程序"
QString SchemaTooNewMessage(int found, int target);

// One step in a transaction of its own, under a lock every desk takes for
// it, run only when the database, read again under that lock, stands one
// below the step; false when it had already passed it (another desk ran
// it). Throws DatabaseError when the step fails; it is then rolled back.
bool RunSchemaStep(QSqlDatabase& db, const SchemaStep& step);

struct SchemaUpgrade
{
    int from = 0;
    int to = 0;
    QString copyAside; // SQLite: the file as it was before the first step
    QString failure;   // empty when the database reached the last step
};

// What the copy kept aside before an upgrade from `from` holds: every row
// as it was and, from a version that kept passcodes plain, those passcodes.
QString UpgradeCopyContents(int from);

// Brings the database to the last of `steps`, each step in a transaction of
// its own that also records its version. Before the first step a SQLite
// database is copied aside (kwfast.sqlite.before-upgrade-<from>-<stamp>,
// beside the file). Desks starting at once never run a step twice (see
// RunSchemaStep). A failed step is rolled back
// and the database stays at the version before it. A database newer than
// the steps, or holding none of our tables, is left alone with a failure.
SchemaUpgrade UpgradeSchema(QSqlDatabase& db, const SchemaSteps& steps = SchemaUpgradeSteps());
