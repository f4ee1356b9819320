/*
 * Repairs a SQLite database table by table against the schema's table definitions. A table whose
 * stored column count matches its definition is rebuilt through a scratch copy inside one
 * transaction, and each outcome that is not a whole rebuild becomes a log line followed by a dash
 * rule. The rowids are collected first and each row is then fetched on its own, so one unreadable
 * row costs only itself. RebuildTables drives rebuild and reports progress after each table.
 */
#include "maintenance/table_repair.h"

#include "data/schema.h"

#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>

namespace {

const QString kDashes(51, QLatin1Char('-'));

bool run(QSqlDatabase& db, const QString& sql)
{
    QSqlQuery query(db);
    return query.exec(sql);
}

// The table rebuilt; the number of rows left out, or -1 when it could not
// be rebuilt (and stays as it was).
int rebuild(QSqlDatabase& db, const TableDef& table)
{
    QStringList columns;
    for (const ColumnDef& c : table.columns)
        columns << c.name;
    const QString list = columns.join(QLatin1Char(','));
    // Rowids are read before the transaction starts; if this scan fails, nothing has been changed
    // and the table stays as it was.
    QList<qint64> rowids;
    {
        QSqlQuery ids(db);
        ids.setForwardOnly(true);
        if (!ids.exec(QStringLiteral("SELECT rowid FROM ") + table.name))
            return -1;
        while (ids.next())
            rowids << ids.value(0).toLongLong();
        if (ids.lastError().isValid())
            return -1;
    }
    const QString copy = QStringLiteral("KW_REBUILD_TABLE");
    if (!db.transaction())
        return -1;
    auto fail = [&db] {
        db.rollback();
        return -1;
    };
    // A leftover table of this name would make the CREATE below fail; the result of this drop is
    // not checked.
    run(db, QStringLiteral("DROP TABLE IF EXISTS ") + copy);
    TableDef copyDef = table;
    copyDef.name = copy;
    if (!run(db, CreateTableSql(copyDef, db.driverName())))
        return fail();
    int leftOut = 0;
    QSqlQuery read(db);
    read.prepare(QStringLiteral("SELECT %1 FROM %2 WHERE rowid = ?").arg(list, table.name));
    QStringList marks;
    for (int i = 0; i < columns.size(); ++i)
        marks << QStringLiteral("?");
    QSqlQuery write(db);
    write.prepare(QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)")
                      .arg(copy, list, marks.join(QLatin1Char(','))));
    // A row that cannot be fetched or inserted is counted, not fatal: with 100 rowids, 2
    // unreadable and 1 rejected insert, the copy holds 97 rows and 3 is returned.
    for (qint64 rowid : rowids) {
        read.addBindValue(rowid);
        if (!read.exec() || !read.next()) {
            ++leftOut;
            continue;
        }
        for (int i = 0; i < columns.size(); ++i)
            write.addBindValue(read.value(i));
        if (!write.exec())
            ++leftOut; // a key that is there twice, say
        read.finish();
    }
    read.finish();
    write.finish();
    // The drop and the rename run inside the same transaction, so any failure here rolls back to
    // the original table.
    if (!run(db, QStringLiteral("DROP TABLE ") + table.name) ||
        !run(db, QStringLiteral("ALTER TABLE %1 RENAME TO %2").arg(copy, table.name)))
        return fail();
    // Dropping the table dropped its indexes; the schema's index statements are matched by the
    // text " ON <table> " and run again.
    for (const QString& index : IndexesSql(db.driverName()))
        if (index.contains(QStringLiteral(" ON ") + table.name + QStringLiteral(" ")) &&
            !run(db, index))
            return fail();
    return db.commit() ? leftOut : fail();
}

} // namespace

QStringList RebuildTables(const QString& dbName,
                          const std::function<void(int done, int total)>& progress)
{
    QSqlDatabase db = QSqlDatabase::database(dbName, false);
    QStringList log;
    const QList<TableDef>& tables = SchemaTables();
    for (int i = 0; i < tables.size(); ++i) {
        const TableDef& table = tables[i];
        // A column count that differs from the schema's marks a table that is reported and left
        // untouched.
        const QSqlRecord stored = db.record(table.name.toLower());
        if (stored.count() != table.columns.size()) {
            log << table.name + QStringLiteral(" 数据文件数据结构错误，不能修复！") << kDashes;
        } else if (const int leftOut = rebuild(db, table); leftOut < 0) {
            log << table.name + QStringLiteral(" 数据文件修复失败！") << kDashes;
        } else if (leftOut > 0) {
            log << table.name + QStringLiteral(" 有%1条记录不能读出，已经略去").arg(leftOut)
                << kDashes;
        }
        // The zero-based index of the table just handled is passed, so the last call is (total -
        // 1, total).
        if (progress)
            progress(i, int(tables.size()));
    }
    return log;
}
