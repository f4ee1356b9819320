/*
 * Opens the program's single named connection, either to a SQLite file in the alias folder or to a
 * PostgreSQL server, and prepares every session the same way. It also copies the live SQLite file
 * and installs new databases. Connections live in Qt's registry by name. The copy and install
 * routines each add a connection under a name of their own, keep the QSqlDatabase handle inside a
 * block, and remove the name only after the handle is gone, because Qt warns when a connection
 * still in use is removed. The copy and install routines report failures as text; opening reports
 * them as DatabaseError.
 */
#include "data/connection.h"

#include "data/errors.h"
#include "data/schema.h"
#include "data/schema_version.h"
#include "data/server.h"
#include "data/sqlite_functions.h"
#include "platform/config.h"
#include "platform/file_modes.h"

#include <QDir>
#include <QFileInfo>
#include <QSqlDriver>
#include <QSqlError>
#include <QSqlField>
#include <QSqlQuery>

QString SqliteFilePath(const QString& folder)
{
    return QDir(folder).filePath(QStringLiteral("kwfast.sqlite"));
}

void PrepareSession(QSqlDatabase& db)
{
    // This runs for every SQLite connection, before the server-only settings below.
    if (db.driverName() == QLatin1String("QSQLITE"))
        InstallUnicodeLike(db);
    if (db.driverName() != QLatin1String("QPSQL"))
        return;
    QSqlQuery session(db);
    session.exec(QStringLiteral("SET DATESTYLE TO 'ISO, MDY'"));
    // Notices ("table … does not exist, skipping") are no news for an operator.
    session.exec(QStringLiteral("SET client_min_messages TO WARNING"));
    // Quoted values are written with '' only; a backslash in them is text.
    // A server that keeps backslash escapes on would change stored text or
    // let a \' end a value, so without these the session is not used.
    session.exec(QStringLiteral("SET client_encoding TO 'UTF8'"));
    session.exec(QStringLiteral("SET standard_conforming_strings TO on"));
    // Returns an empty text when SHOW fails or returns no row. The results of the SET statements
    // are not checked; this read-back is what decides.
    auto setting = [&session](const char* name) {
        return session.exec(QStringLiteral("SHOW %1").arg(QLatin1String(name))) && session.next()
                   ? session.value(0).toString()
                   : QString();
    };
    const QString strings = setting("standard_conforming_strings");
    const QString encoding = setting("client_encoding");
    session.finish();
    // The driver looked once, at connecting: it must not double backslashes
    // now that the server takes them as text.
    QSqlField probe{QString(), QMetaType(QMetaType::QString)};
    // The driver must format a single backslash as '\' unchanged. A doubled backslash means the
    // driver still escapes.
    probe.setValue(QStringLiteral("\\"));
    const bool driverPlain = db.driver()->formatValue(probe) == QStringLiteral("'\\'");
    if (driverPlain && strings.compare(QLatin1String("on"), Qt::CaseInsensitive) == 0 &&
        encoding.compare(QLatin1String("UTF8"), Qt::CaseInsensitive) == 0)
        return;
    // If any of the three checks fails, the connection is closed before the throw. A setting that
    // could not be read is shown as "?".
    db.close();
    throw DatabaseError(DatabaseError::Condition::CannotOpen, QString(),
                        QStringLiteral("数据库服务器不接受本程序需要的连接设置"
                                       "(standard_conforming_strings = %1, client_encoding = %2),"
                                       "请数据库管理员检查服务器设置")
                            .arg(strings.isEmpty() ? QStringLiteral("?") : strings,
                                 encoding.isEmpty() ? QStringLiteral("?") : encoding));
}

QString CopySqliteDatabase(const QString& live, const QString& copy)
{
    // Made empty first, with its mode: SQLite would make it readable by all.
    const bool made = CreateNewFile(copy);
    // A file that could not be made but already exists is used as it is. VACUUM INTO fails unless
    // such a file is empty.
    if (!made && !QFileInfo::exists(copy))
        return QStringLiteral("不能建立文件 ") + copy;
    const QString name = QStringLiteral("kwfast-snapshot");
    QString failure;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
        db.setDatabaseName(live);
        // Opened read-only, waiting up to ten seconds for a writer's lock instead of failing at
        // once.
        db.setConnectOptions(QStringLiteral("QSQLITE_OPEN_READONLY;QSQLITE_BUSY_TIMEOUT=10000"));
        if (!db.open()) {
            failure = db.lastError().text();
        } else {
            QSqlQuery query(db);
            QString quoted = copy;
            // The path goes into the statement as quoted text, so each ' is doubled.
            quoted.replace(QLatin1Char('\''), QStringLiteral("''"));
            if (!query.exec(QStringLiteral("VACUUM INTO '%1'").arg(quoted)))
                failure = query.lastError().text();
        }
        db.close();
    }
    QSqlDatabase::removeDatabase(name);
    // On failure, only a file this call created is removed; a file that was there before is left.
    if (made && !failure.isEmpty())
        QFile::remove(copy);
    return failure;
}

QSqlDatabase OpenAliasConnection(const QString& connectionName, const config::Alias& alias)
{
    // addDatabase with a name already registered replaces that connection.
    QSqlDatabase db = QSqlDatabase::addDatabase(alias.driver, connectionName);
    if (alias.driver == QLatin1String("QSQLITE")) {
        const QString file = SqliteFilePath(alias.path);
        // SQLite would quietly create an empty file; a missing database is an error.
        if (!QFileInfo::exists(file))
            throw DatabaseError(DatabaseError::Condition::CannotOpen, QStringLiteral("14"),
                                QStringLiteral("unable to open database file: ") + file);
        db.setDatabaseName(file);
        // Waits up to five seconds for another connection's lock.
        db.setConnectOptions(QStringLiteral("QSQLITE_BUSY_TIMEOUT=5000"));
    } else {
        QString failure;
        const ServerAddress address = ServerAddress::parse(alias.connection, &failure);
        if (!failure.isEmpty())
            throw DatabaseError(DatabaseError::Condition::CannotOpen, QString(),
                                failure + QStringLiteral(": ") +
                                    ServerAddress::shown(alias.connection));
        address.applyTo(db);
    }
    // PrepareSession runs only on an open connection and may close it and throw. A failed open is
    // not reported here.
    if (db.open())
        PrepareSession(db);
    return db;
}

QSqlDatabase OpenKWfastDataBase()
{
    // A registered, open connection is reused. A registered but closed one is dropped and opened
    // again from the alias as it reads now; passing false to database() keeps it from opening.
    if (QSqlDatabase::contains(kDatabaseName)) {
        QSqlDatabase db = QSqlDatabase::database(kDatabaseName, false);
        if (db.isOpen())
            return db;
        QSqlDatabase::removeDatabase(kDatabaseName);
    }
    QSqlDatabase db = OpenAliasConnection(kDatabaseName, config::ReadAlias(kAliasName));
    if (!db.isOpen()) {
        const QSqlError error = db.lastError();
        // The driver's native code and text travel in the error.
        throw DatabaseError(DatabaseError::Condition::CannotOpen, error.nativeErrorCode(),
                            error.text());
    }
    return db;
}

void CloseKWfastDataBase()
{
    // When the name is not registered, there is nothing to close.
    if (!QSqlDatabase::contains(kDatabaseName))
        return;
    QSqlDatabase::database(kDatabaseName, false).close();
    QSqlDatabase::removeDatabase(kDatabaseName);
}

namespace {

// Creates every table, index and reference row in one transaction, marked
// as the schema version of this program.
QString installTables(QSqlDatabase& db)
{
    QString failure;
    QSqlQuery query(db);
    db.transaction();
    QStringList statements;
    for (const TableDef& table : SchemaTables())
        statements << CreateTableSql(table, db.driverName());
    // The schema version mark comes last, so it is written only after every table, index and
    // reference row succeeded, all inside the same transaction.
    statements << IndexesSql(db.driverName()) << ReferenceRowsSql()
               << MarkSchemaVersionSql(db.driverName(), TargetSchemaVersion());
    for (const QString& sql : statements) {
        // The first failing statement stops the run, and its SQL is added to the error text.
        if (!query.exec(sql)) {
            failure = query.lastError().text() + QStringLiteral(": ") + sql;
            break;
        }
    }
    // The query is released before the transaction ends.
    query.finish();
    if (failure.isEmpty())
        db.commit();
    else
        db.rollback();
    return failure;
}

} // namespace

QString InstallDatabase(const QString& folder, QStringList* created)
{
    QStringList made;
    // made collects the folders MakeFolder created. They are reported only on success and are not
    // removed on failure.
    if (!MakeFolder(folder, &made))
        return QStringLiteral("不能建立文件夹 ") + folder;
    const QString file = SqliteFilePath(folder);
    // An existing database file is never overwritten.
    if (QFileInfo::exists(file))
        return QStringLiteral("数据库已经存在: ") + file;
    // SQLite's journals take the file's mode.
    if (!CreateNewFile(file))
        return QStringLiteral("不能建立数据库文件 ") + file;

    const QString connection = QStringLiteral("kwfast-install");
    QString failure;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), connection);
        db.setDatabaseName(file);
        if (!db.open())
            failure = db.lastError().text();
        else
            failure = installTables(db);
        db.close();
    }
    QSqlDatabase::removeDatabase(connection);
    // A failed install removes the file this call made.
    if (!failure.isEmpty())
        QFile::remove(file);
    else if (created)
        *created << made << file;
    return failure;
}

QString InstallServerDatabase(const QString& address)
{
    QString failure;
    const QString connection = QStringLiteral("kwfast-install");
    try {
        config::Alias alias;
        alias.driver = QStringLiteral("QPSQL");
        alias.connection = address;
        // A throwaway alias names the server. OpenAliasConnection throws DatabaseError for an
        // address that does not parse or for server settings that PrepareSession refuses, and the
        // catch below turns that into text.
        QSqlDatabase db = OpenAliasConnection(connection, alias);
        if (!db.isOpen()) {
            failure = CannotConnectMessage(address, db.lastError());
        } else {
            QSqlQuery present(db);
            present.exec(QStringLiteral("SELECT COUNT(*) FROM information_schema.tables WHERE "
                                        "table_schema = current_schema() AND "
                                        "table_name = 'kw_client_table'"));
            // A kw_client_table in the current schema counts as an existing database, and then
            // nothing is installed.
            if (present.next() && present.value(0).toInt() > 0)
                failure = QStringLiteral("数据库已经存在: ") + ServerAddress::shown(address);
            present.finish();
            if (failure.isEmpty())
                failure = installTables(db);
        }
        db.close();
    } catch (const DatabaseError& e) {
        failure = CannotConnectMessage(address, e.message());
    }
    // This sits outside the try, so the name is removed on every path, after the handle inside the
    // try block is gone.
    QSqlDatabase::removeDatabase(connection);
    return failure;
}

bool UsesServer()
{
    // False when the connection is not registered. Passing false to database() does not open it.
    return QSqlDatabase::contains(kDatabaseName) &&
           QSqlDatabase::database(kDatabaseName, false).driverName() == QLatin1String("QPSQL");
}

QString DatabaseInUseLockPath(const QString& folder)
{
    // The lock file lies in the same folder as the SQLite file.
    return QDir(folder).filePath(QStringLiteral("kwfast.running"));
}
