#pragma once

#include <QList>
#include <QString>
#include <QStringList>

// The tables of the database: columns in stored order with their types and
// widths, and the keys. The widths let the record sets refuse values that
// would not fit.
enum class ColumnType { Text, Number, Integer, Date, Blob };

struct ColumnDef
{
    QString name;
    ColumnType type = ColumnType::Text;
    int width = 0; // GBK bytes, for text columns
};

struct TableDef
{
    QString name;
    QList<ColumnDef> columns;
    QStringList key;
};

const QList<TableDef>& SchemaTables();
// Case-insensitive; nullptr when unknown.
const TableDef* FindTable(const QString& tableName);
const ColumnDef* FindColumn(const QString& tableName, const QString& columnName);

// "CREATE TABLE …" for a table on the given Qt SQL driver.
QString CreateTableSql(const TableDef& table, const QString& driver);
// "ALTER TABLE … ADD COLUMN …" for an upgrade step.
QString AddColumnSql(const QString& table, const ColumnDef& column, const QString& driver);
// The same for a column of SchemaTables(), as a new installation has it.
QString AddColumnSql(const QString& tableName, const QString& columnName, const QString& driver);

// The columns of KW_FAST_NAME_PRINT_TABLE that describe a layout item other
// than a field's text (barcode, static text, line, box, picture) and its
// rotation and weight. A row with them empty is a field's text as ever.
QList<ColumnDef> LayoutItemColumns();
// Indexes that keep the lists, checks and serial keys quick on years of rows.
QStringList IndexesSql(const QString& driver);
// Finds the record that holds a waybill number: one number, one parcel.
QString WaybillNumberIndexSql();

// The print log, with its indexes: a schema step adds them to older databases.
TableDef PrintLogTable();
QStringList PrintLogIndexesSql();
// Offsets per courier and printer name, added by the same step.
TableDef PrinterOffsetTable();
// The reference rows delivered with a new database, as INSERT statements.
QStringList ReferenceRowsSql();
