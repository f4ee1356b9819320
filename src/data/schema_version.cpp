#include "data/schema_version.h"

#include "data/connection.h"
#include "data/errors.h"
#include "data/passcodes.h"
#include "data/programs.h"
#include "data/schema.h"
#include "data/write_lock.h"
#include "platform/clock.h"

#include <QFileInfo>
#include <QRegularExpression>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>

namespace {

bool onServer(const QSqlDatabase& db)
{
    return db.driverName() == QLatin1String("QPSQL");
}

QSqlQuery run(QSqlDatabase& db, const QString& sql)
{
    QSqlQuery query(db);
    if (!query.exec(sql))
        throw DatabaseError::fromSqlError(query.lastError());
    return query;
}

bool hasTable(QSqlDatabase& db, const QString& table)
{
    const QString sql =
        onServer(db) ? QStringLiteral("SELECT COUNT(*) FROM information_schema.tables WHERE "
                                      "table_schema = current_schema() AND table_name = '%1'")
                     : QStringLiteral("SELECT COUNT(*) FROM sqlite_master WHERE type = 'table' "
                                      "AND lower(name) = '%1'");
    QSqlQuery query = run(db, sql.arg(table.toLower()));
    return query.next() && query.value(0).toInt() > 0;
}

bool hasIndex(QSqlDatabase& db, const QString& index)
{
    const QString sql =
        onServer(db) ? QStringLiteral("SELECT COUNT(*) FROM pg_indexes WHERE schemaname = "
                                      "current_schema() AND indexname = '%1'")
                     : QStringLiteral("SELECT COUNT(*) FROM sqlite_master WHERE type = 'index' "
                                      "AND lower(name) = '%1'");
    QSqlQuery query = run(db, sql.arg(index.toLower()));
    return query.next() && query.value(0).toInt() > 0;
}

bool hasColumn(QSqlDatabase& db, const QString& table, const QString& column)
{
    const QSqlRecord record = db.record(onServer(db) ? table.toLower() : table);
    return record.contains(column) || record.contains(column.toLower());
}

// Whether a step's statement has been done already: its table, index or
// column was added by hand, or is left from a run that was cut off, and
// running it again would fail the step for good.
bool alreadyDone(QSqlDatabase& db, const QString& sql)
{
    static const QRegularExpression table(
        QStringLiteral("^\\s*CREATE\\s+TABLE\\s+(?:IF\\s+NOT\\s+EXISTS\\s+)?(\\w+)"),
        QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression index(
        QStringLiteral("^\\s*CREATE\\s+(?:UNIQUE\\s+)?INDEX\\s+(?:IF\\s+NOT\\s+EXISTS\\s+)?(\\w+)"),
        QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression column(
        QStringLiteral("^\\s*ALTER\\s+TABLE\\s+(\\w+)\\s+ADD\\s+(?:COLUMN\\s+)?"
                       "(?:IF\\s+NOT\\s+EXISTS\\s+)?(\\w+)"),
        QRegularExpression::CaseInsensitiveOption);
    if (const auto m = table.match(sql); m.hasMatch()) {
        if (!hasTable(db, m.captured(1)))
            return false;
        // A table of ours made by hand gets the columns it lacks.
        if (const TableDef* def = FindTable(m.captured(1)))
            for (const ColumnDef& c : def->columns)
                if (!hasColumn(db, def->name, c.name))
                    run(db, AddColumnSql(def->name, c, db.driverName()));
        return true;
    }
    if (const auto m = index.match(sql); m.hasMatch())
        return hasIndex(db, m.captured(1));
    if (const auto m = column.match(sql); m.hasMatch())
        return hasColumn(db, m.captured(1), m.captured(2));
    return false;
}

int recordedVersion(QSqlDatabase& db)
{
    if (!onServer(db)) {
        QSqlQuery query = run(db, QStringLiteral("PRAGMA user_version"));
        return query.next() ? query.value(0).toInt() : 0;
    }
    if (!hasTable(db, kSchemaVersionTable))
        return 0;
    QSqlQuery query = run(db, QStringLiteral("SELECT SCHEMA_VERSION FROM ") + kSchemaVersionTable);
    return query.next() ? query.value(0).toInt() : 0;
}

QString copyAside(const QSqlDatabase& db, int from)
{
    const QString live = db.databaseName();
    return QStringLiteral("%1.before-upgrade-%2-%3")
        .arg(live)
        .arg(from)
        .arg(CurrentDateTime().toString(QStringLiteral("yyyyMMdd-HHmmss")));
}

} // namespace

bool RunSchemaStep(QSqlDatabase& db, const SchemaStep& step)
{
    // What is not committed is rolled back when the lock ends.
    InsertLock lock(db, kSchemaVersionTable);
    const int now = ReadSchemaVersion(db);
    if (now >= step.version)
        return false;
    if (now != step.version - 1)
        throw DatabaseError(
            DatabaseError::Condition::Other, QString(),
            QStringLiteral("没有从版本 %1 升级到版本 %2 的步骤").arg(now).arg(now + 1));
    // The register's programs reach an older database with the next step.
    for (const QString& sql : step.statements(db.driverName()) + ProgramRowsSql() +
                                  MarkSchemaVersionSql(db.driverName(), step.version)) {
        if (alreadyDone(db, sql))
            continue;
        QSqlQuery query(db);
        if (!query.exec(sql))
            throw DatabaseError(DatabaseError::Condition::Other,
                                query.lastError().nativeErrorCode(),
                                query.lastError().text() + QStringLiteral(": ") + sql);
    }
    if (step.rows)
        step.rows(db);
    lock.commit();
    return true;
}

const SchemaSteps& SchemaUpgradeSteps()
{
    // Version 1 is the schema kwfast-initdb made before versions were
    // recorded; each later version is one entry here.
    static const SchemaSteps steps{
        // Passcodes are kept as Argon2id strings, up to 128 characters.
        // SQLite does not enforce a width: there the step only records
        // the version, and the record set takes the width from the schema.
        {2,
         [](const QString& driver) {
             if (driver != QLatin1String("QPSQL"))
                 return QStringList();
             return QStringList{QStringLiteral(
                 "ALTER TABLE SYS_USER_TABLE ALTER COLUMN USE_PASSWORD TYPE VARCHAR(128)")};
         }},
        // No plain passcode stays behind in an upgraded database (or in
        // its backups), also for users who have not logged on since.
        {3, [](const QString&) { return QStringList(); }, HashPlainPasscodes},
        // Layout items of e-waybills: barcodes, static text, lines, boxes,
        // pictures, rotation, bold. Existing rows keep them empty and print
        // as before.
        {4,
         [](const QString& driver) {
             QStringList sql;
             for (const ColumnDef& column : LayoutItemColumns())
                 sql << AddColumnSql(QStringLiteral("KW_FAST_NAME_PRINT_TABLE"), column, driver);
             return sql;
         }},
        // Couriers gain a rule for their waybill numbers.
        {5,
         [](const QString& driver) {
             const QString couriers = QStringLiteral("KW_FAST_NAME_TABLE");
             return QStringList{AddColumnSql(couriers, QStringLiteral("NUMBER_PATTERN"), driver),
                                AddColumnSql(couriers, QStringLiteral("NUMBER_CHECK"), driver),
                                AddColumnSql(couriers, QStringLiteral("NUMBER_LAST"), driver)};
         }},
        // Every printed waybill leaves a row in the print log; the
        // administrators may delete rows there. Offsets per printer.
        {6,
         [](const QString& driver) {
             return QStringList{CreateTableSql(PrintLogTable(), driver),
                                CreateTableSql(PrinterOffsetTable(), driver)} +
                    PrintLogIndexesSql() + AdministratorRightsSql(ProgramId::PrintLog);
         }},
        // A waybill number is looked up at every save and print that gives one.
        {7, [](const QString&) { return QStringList{WaybillNumberIndexSql()}; }},
    };
    return steps;
}

int TargetSchemaVersion(const SchemaSteps& steps)
{
    return steps.isEmpty() ? 1 : steps.last().version;
}

int ReadSchemaVersion(QSqlDatabase& db)
{
    if (const int recorded = recordedVersion(db); recorded > 0)
        return recorded;
    return hasTable(db, QStringLiteral("KW_CLIENT_TABLE")) ? 1 : 0;
}

QStringList MarkSchemaVersionSql(const QString& driver, int version)
{
    if (driver != QLatin1String("QPSQL"))
        return {QStringLiteral("PRAGMA user_version = %1").arg(version)};
    // The key admits one row only.
    return {QStringLiteral("CREATE TABLE IF NOT EXISTS %1 (ROW_ID INTEGER NOT NULL PRIMARY KEY "
                           "CHECK (ROW_ID = 1), SCHEMA_VERSION INTEGER NOT NULL)")
                .arg(kSchemaVersionTable),
            QStringLiteral("INSERT INTO %1 (ROW_ID, SCHEMA_VERSION) VALUES (1, %2) ON CONFLICT "
                           "(ROW_ID) DO UPDATE SET SCHEMA_VERSION = EXCLUDED.SCHEMA_VERSION")
                .arg(kSchemaVersionTable)
                .arg(version)};
}

QString SchemaTooNewMessage(int found, int target)
{
    return QStringLiteral("数据库的版本(%1)比本程序新(%2),请升级本程序").arg(found).arg(target);
}

QString UpgradeCopyContents(int from)
{
    // Version 3 hashed the passcodes that older versions stored as typed.
    constexpr int kHashedPasscodes = 3;
    return from < kHashedPasscodes
               ? QStringLiteral("其中有升级前的全部数据，也有旧版本未加密保存的用户口令")
               : QStringLiteral("其中有升级前的全部数据");
}

SchemaUpgrade UpgradeSchema(QSqlDatabase& db, const SchemaSteps& steps)
{
    SchemaUpgrade result;
    const int target = TargetSchemaVersion(steps);
    try {
        result.from = result.to = ReadSchemaVersion(db);
        if (result.from == 0) {
            result.failure = QStringLiteral("数据库中没有快递单的数据表");
            return result;
        }
        if (result.from > target) {
            result.failure = SchemaTooNewMessage(result.from, target);
            return result;
        }
        if (result.from == target)
            return result;
        if (!onServer(db)) {
            result.copyAside = copyAside(db, result.from);
            if (const QString failure = CopySqliteDatabase(db.databaseName(), result.copyAside);
                !failure.isEmpty()) {
                result.failure =
                    QStringLiteral("升级前不能备份数据库 %1: %2").arg(result.copyAside, failure);
                result.copyAside.clear();
                return result;
            }
        }
        for (const SchemaStep& step : steps) {
            if (step.version <= result.to)
                continue;
            RunSchemaStep(db, step);
            result.to = step.version;
        }
        result.to = ReadSchemaVersion(db);
    } catch (const DatabaseError& e) {
        result.failure = e.message();
        try {
            result.to = ReadSchemaVersion(db);
        } catch (const DatabaseError&) {
        }
    }
    return result;
}
