/*
 * Defines every table the program creates as a list of columns, each with a type and a width, plus
 * the columns that make up its key. The list is built once on first use and searched by table name
 * without regard to case. It also produces the statements that set a database up: CREATE TABLE,
 * ALTER TABLE ADD COLUMN, CREATE INDEX and the INSERTs for the starting settings. Type names and
 * some clauses differ when the driver is QPSQL. The key lists matter beyond this file:
 * RowWindow::begin pages a table by its key only when that key has exactly one column.
 */
#include "data/schema.h"

#include "data/programs.h"

namespace {

// The width becomes the length in VARCHAR(width); 20 is used when a caller gives none.
ColumnDef text(const char* name, int width = 20)
{
    return {QString::fromLatin1(name), ColumnType::Text, width};
}
// These kinds get width 0 because columnTypeSql reads the width only for Text columns.
ColumnDef number(const char* name)
{
    return {QString::fromLatin1(name), ColumnType::Number, 0};
}
ColumnDef integer(const char* name)
{
    return {QString::fromLatin1(name), ColumnType::Integer, 0};
}
ColumnDef date(const char* name)
{
    return {QString::fromLatin1(name), ColumnType::Date, 0};
}
ColumnDef blob(const char* name)
{
    return {QString::fromLatin1(name), ColumnType::Blob, 0};
}

// The same four audit columns in two orders; CREATE TABLE lists columns in the order given here,
// so the order decides where they sit in the table.
QList<ColumnDef> editCreateAudit()
{
    return {text("EDIT_NAME"), date("EDIT_DATE"), text("CREATE_NAME"), date("CREATE_DATE")};
}

// Creation first; only SYS_USER_TABLE uses this order.
QList<ColumnDef> createEditAudit()
{
    return {text("CREATE_NAME"), date("CREATE_DATE"), text("EDIT_NAME"), date("EDIT_DATE")};
}

// An empty key gives a table with no PRIMARY KEY clause, and RowWindow::begin then never pages it.
TableDef table(const char* name, QList<ColumnDef> columns, QStringList key)
{
    return {QString::fromLatin1(name), std::move(columns), std::move(key)};
}

} // namespace

// Shared by the print-field table, which appends these columns after its own.
QList<ColumnDef> LayoutItemColumns()
{
    return {text("ITEM_KIND", 10),    integer("ITEM_ROTATION"), text("FIELD_BOLD", 2),
            text("ITEM_TEXT", 120),   number("ITEM_WIDTH"),     number("ITEM_HEIGHT"),
            number("LINE_THICKNESS"), text("BARCODE_TYPE", 16), number("BARCODE_MODULE"),
            text("BARCODE_TEXT", 2),  text("PICTURE_FILE", 40)};
}

namespace {

// Fifteen fixed columns come first, then the numbered text fields, then the remaining numbers,
// status, verification and audit columns.
QList<ColumnDef> clientColumns()
{
    QList<ColumnDef> c{
        text("CLIENT_RECORD_ID", 16), text("CLIENT_ORDER_ID", 30), date("CLIENT_ORDER_DATE"),
        text("CLIENT_NAME", 50),      text("CLIENT_PHONE", 30),    text("CLIENT_HANDSET_PHONE", 30),
        text("CLIENT_ADD", 180),      text("CLIENT_POSTCODE", 10), text("FAST_NAME", 20),
        text("FAST_ID", 30),          number("FAST_MONEY"),        text("CLIENT_EMPLOYEE_NAME", 20),
        date("DATE_FIELD1"),          date("DATE_FIELD2"),         date("DATE_FIELD3")};
    // TEXT_FIELD1 to TEXT_FIELD8 at width 50; TEXT_FIELD9 follows on its own at 160.
    for (int i = 1; i <= 8; ++i)
        c << ColumnDef{QStringLiteral("TEXT_FIELD%1").arg(i), ColumnType::Text, 50};
    c << text("TEXT_FIELD9", 160) << text("TEXT_NOTE", 160) << number("NUMBER_FIELD1")
      << number("NUMBER_FIELD2") << number("NUMBER_FIELD3") << number("CLIENT_POSTCODE_WIDTH")
      << text("STATUS", 10) << text("VERIFY_NAME") << date("VERIFY_DATE") << editCreateAudit();
    return c;
}

// One pick-list table per client text field, each keyed by its single column.
QList<TableDef> pickListTables()
{
    QList<TableDef> tables;
    for (int i = 1; i <= 9; ++i) {
        const QString column = QStringLiteral("TEXT_FIELD%1").arg(i);
        // For example, i = 3 gives KW_CLIENT_TEXT_FIELD3_TABLE with one TEXT_FIELD3 VARCHAR(50)
        // column; i = 9 gives width 160, matching the client column.
        tables << TableDef{QStringLiteral("KW_CLIENT_%1_TABLE").arg(column),
                           QList<ColumnDef>{{column, ColumnType::Text, i == 9 ? 160 : 50}} +
                               editCreateAudit(),
                           {column}};
    }
    tables << table("KW_CLIENT_EMPLOYEE_NAME_TABLE",
                    QList<ColumnDef>{text("CLIENT_EMPLOYEE_NAME", 20)} + editCreateAudit(),
                    {QStringLiteral("CLIENT_EMPLOYEE_NAME")});
    return tables;
}

// The same grid-layout shape is reused by four tables in buildTables.
QList<ColumnDef> gridLayoutColumns()
{
    return {text("USE_ID", 6),      text("FORM_NAME", 40),  text("DBGRID_NAME", 40),
            text("FIELD_NAME", 40), integer("FIELD_WIDTH"), integer("FIELD_ORDER")};
}

// A four-column key, so RowWindow reads these tables whole.
QStringList gridLayoutKey()
{
    return {QStringLiteral("USE_ID"), QStringLiteral("FORM_NAME"), QStringLiteral("DBGRID_NAME"),
            QStringLiteral("FIELD_NAME")};
}

// Builds the full table list in order: client tables, pick lists, system tables, grid-layout
// tables, print tables, then the print log and printer offsets.
QList<TableDef> buildTables()
{
    QList<ColumnDef> archiveShow;
    // Fields 1 to 10 at width 50 and fields 11 and 12 at 160. The table has no key.
    for (int i = 1; i <= 12; ++i)
        archiveShow << ColumnDef{QStringLiteral("TEXT_FIELD%1").arg(i), ColumnType::Text,
                                 i <= 10 ? 50 : 160};
    archiveShow << text("TEXT_NOTE", 255);

    // Each right becomes a VARCHAR(2) column after the user, compose and program ids. The names
    // are used exactly as spelled.
    const QStringList rights{QStringLiteral("ADD_RIGHT"),     QStringLiteral("EDIT_RIGHT"),
                             QStringLiteral("DElETE_RIGHT"),  QStringLiteral("BROWSE_RIGHT"),
                             QStringLiteral("PRINT_RIGHT"),   QStringLiteral("VERIFY_RIGHT"),
                             QStringLiteral("CURRENCY_RIGHT")};
    QList<ColumnDef> rightColumns{text("USE_ID", 6), number("COMPOSE_ID"), number("PROGRAM_ID")};
    for (const QString& right : rights)
        rightColumns << ColumnDef{right, ColumnType::Text, 2};

    QList<TableDef> t{
        table("KW_CLIENT_TABLE", clientColumns(), {QStringLiteral("CLIENT_RECORD_ID")}),
        table("KW_CLIENT_MASTER_PICTURE_TABLE",
              QList<ColumnDef>{text("CLIENT_RECORD_ID", 16), text("PICTURE_RECORD_ID", 16),
                               text("PICTURE_TITLE_NAME", 255), integer("PICTURE_ORDER"),
                               text("NOTE", 255)} +
                  editCreateAudit(),
              {QStringLiteral("PICTURE_RECORD_ID")}),
        table("KW_CLIENT_MASTER_FILE_TABLE",
              QList<ColumnDef>{text("CLIENT_RECORD_ID", 16), text("FILE_RECORD_ID", 16),
                               text("FILE_TITLE_NAME", 255), integer("FILE_ORDER"),
                               text("NOTE", 255)} +
                  editCreateAudit(),
              {QStringLiteral("FILE_RECORD_ID")}),
        table("KW_FAST_NAME_TABLE",
              QList<ColumnDef>{
                  text("FAST_ID", 16), text("FAST_NAME", 20), number("FAST_STANDARD_MONEY"),
                  text("FAST_DEFAULT", 10), text("NOTE", 120), number("FAST_NAME_WIDTH"),
                  number("FAST_NAME_HEIGHT"), number("FAST_TOP"), number("FAST_BOTTOM"),
                  number("FAST_LEFT"), text("PICTURE_EXTNAME", 10),
                  // The waybill number rule (see model/waybill_numbers.h) and
                  // the last number a batch gave, to propose the next.
                  text("NUMBER_PATTERN", 40), text("NUMBER_CHECK", 10), text("NUMBER_LAST", 40)} +
                  editCreateAudit(),
              {QStringLiteral("FAST_ID")}),
        table("KW_FAST_NAME_PRINT_TABLE",
              QList<ColumnDef>{text("FIELD_RECORD_ID", 16), text("FAST_ID", 16),
                               text("FIELD_NAME", 40), text("FIELD_DISPLAY_NAME", 40),
                               text("FIELD_FONT_NAME", 10), integer("FIELD_FONT_SIZE"),
                               number("FIELD_NAME_LEFT"), number("FIELD_NAME_TOP"),
                               number("FIELD_FONT_NUMBER"), text("FIELD_TABLE_NAME", 30)} +
                  LayoutItemColumns(),
              {QStringLiteral("FIELD_RECORD_ID")}),
        table("KW_INTO_CLIENT_FIELD_TABLE",
              {text("TABLE_FIELD_NAME", 30), text("EXCEL_FIELD_NAME", 30), number("FIELD_ORDER")},
              {QStringLiteral("TABLE_FIELD_NAME")}),
        table("KW_INTO_ARCHIVE_SHOW_TABLE", archiveShow, {}),
    };
    // Appended after the seven tables listed above, so the pick lists come before the system
    // tables.
    t << pickListTables();
    t << table("SYS_USER_TABLE",
               QList<ColumnDef>{text("USE_ID", 6), text("USE_NAME", 20), text("USE_PASSWORD", 128),
                                text("SYS_USER", 2), text("STOP_RIGHT", 4), text("NOTE", 30)} +
                   createEditAudit(),
               {QStringLiteral("USE_ID")})
      << table("SYS_COMPOSE_TABLE", {number("COMPOSE_ID"), text("COMPOSE_NAME")},
               {QStringLiteral("COMPOSE_ID")})
      << table("SYS_PROGRAM_TABLE",
               {number("COMPOSE_ID"), number("PROGRAM_ID"), text("PROGRAM_NAME"),
                text("ADD_RIGHT", 2), text("BROWSE_RIGHT", 2), text("PRINT_RIGHT", 2),
                text("VERIFY_RIGHT", 2)},
               {QStringLiteral("COMPOSE_ID"), QStringLiteral("PROGRAM_ID")})
      << table(
             "SYS_RIGHT_TABLE", rightColumns,
             {QStringLiteral("USE_ID"), QStringLiteral("COMPOSE_ID"), QStringLiteral("PROGRAM_ID")})
      << table("SYS_COMPANY_TABLE",
               QList<ColumnDef>{text("COMPANY_ID", 6), text("COMPANY_NAME", 40),
                                text("COMPANY_EMPLOYEE_NAME", 20), text("COMPANY_ADDRESS", 60),
                                text("COMPANY_POSTCODE", 10), text("COMPANY_PHONE", 20),
                                text("COMPANY_HANDSET_PHONE", 20), text("COMPANY_CITY", 30),
                                text("COMPANY_PROVINCE", 20), number("COMPANY_POSTCODE_WIDTH"),
                                text("NOTE", 80)} +
                   editCreateAudit(),
               {QStringLiteral("COMPANY_ID")})
      << table("SYS_CLIENT_FIELD_TABLE",
               {text("FIELD_NAME", 30), text("FIELD_DISPLAY_NAME", 20), text("FIELD_TYPE", 10),
                integer("FIELD_WIDTH"), integer("FIELD_DISPLAY_WIDTH"), text("FIELD_FIND_TYPE", 10),
                text("FIELD_ORDER_TYPE", 10), integer("FIELD_ORDER")},
               {QStringLiteral("FIELD_NAME")})
      // Setting names and values are short texts; 40 and 100 bytes leave room
      // for a column name or a caption.
      << table("SYS_ID_TABLE", {text("NAME_ID", 40), text("AUTO_ID", 100)},
               {QStringLiteral("NAME_ID")});
    // Four grid-layout tables that share the same columns and key.
    for (const char* name : {"SYS_DBGRID_SET_TABLE", "SYS_FAST_NAME_TABLE",
                             "SYS_SELECT_CLIENT_PICTURE_TABLE", "SYS_SELECT_CLIENT_FILE_TABLE"})
        t << table(name, gridLayoutColumns(), gridLayoutKey());
    t << table("SYS_PRINT_NAME_TABLE",
               {text("PRINT_INDEX", 80), text("PRINT_ID", 26), text("PRINT_NAME", 180),
                text("PRINT_TYPE", 2)},
               {QStringLiteral("PRINT_ID")})
      << table("SYS_PRINT_DATA_TABLE", {text("PRINT_ID", 26), blob("PRINT_TABLE")},
               {QStringLiteral("PRINT_ID")})
      << table("SYS_BACK_TABLE", {text("BACK_NAME", 80), date("BACK_DATE")}, {}) << PrintLogTable()
      << PrinterOffsetTable();
    return t;
}

// Maps a column to the type named in CREATE TABLE and ALTER TABLE. Only Blob depends on the
// driver.
QString columnTypeSql(const ColumnDef& column, const QString& driver)
{
    const bool postgres = driver == QLatin1String("QPSQL");
    switch (column.type) {
    case ColumnType::Text:
        return QStringLiteral("VARCHAR(%1)").arg(column.width);
    case ColumnType::Number:
        return QStringLiteral("DOUBLE PRECISION");
    case ColumnType::Integer:
        return QStringLiteral("INTEGER");
    case ColumnType::Date:
        // Dates travel as 'YYYY-MM-DD' text; SQLite keeps that text as it is.
        return QStringLiteral("DATE");
    case ColumnType::Blob:
        // PostgreSQL has no BLOB type, so binary data uses BYTEA there.
        return postgres ? QStringLiteral("BYTEA") : QStringLiteral("BLOB");
    }
    // Reached only for a ColumnType outside the cases above.
    return {};
}

} // namespace

// Public so that it can be created on its own; buildTables also adds it to the full list.
TableDef PrintLogTable()
{
    // One row per printed waybill. PRINT_TIME is "yyyy-MM-dd HH:mm:ss" text,
    // sorting as it reads; PRINT_DATE carries its day for the date filters.
    return table("KW_PRINT_LOG_TABLE",
                 {text("PRINT_LOG_ID", 40), text("CLIENT_RECORD_ID", 16),
                  text("CLIENT_ORDER_ID", 30), text("CLIENT_NAME", 50), text("FAST_ID", 16),
                  text("FAST_NAME", 20), text("PRINT_USER", 20), text("PRINTER_NAME", 120),
                  date("PRINT_DATE"), text("PRINT_TIME", 19), integer("PRINT_COPIES"),
                  text("PRINT_KIND", 10), text("PRINT_REASON", 160), text("PRINT_JOB", 255),
                  text("PRINT_DESK", 64)},
                 {QStringLiteral("PRINT_LOG_ID")});
}

TableDef PrinterOffsetTable()
{
    // Offsets in millimetres, FAST_SCALE in percent; a missing value is the courier's.
    return table("KW_FAST_PRINTER_OFFSET_TABLE",
                 {text("FAST_ID", 16), text("PRINTER_NAME", 120), number("FAST_LEFT"),
                  number("FAST_TOP"), number("FAST_BOTTOM"), number("FAST_SCALE")},
                 {QStringLiteral("FAST_ID"), QStringLiteral("PRINTER_NAME")});
}

// The composite index serves per-client lookups in print-time order; the second index serves
// lookups by time alone.
QStringList PrintLogIndexesSql()
{
    return {
        QStringLiteral("CREATE INDEX KW_PRINT_LOG_CLIENT_IDX ON KW_PRINT_LOG_TABLE "
                       "(CLIENT_RECORD_ID, PRINT_TIME)"),
        QStringLiteral("CREATE INDEX KW_PRINT_LOG_TIME_IDX ON KW_PRINT_LOG_TABLE (PRINT_TIME)")};
}

// The function-local static is built on the first call, and C++ runs that initialisation only
// once, even when first calls arrive on several threads. References and pointers into the list
// stay valid for the rest of the program.
const QList<TableDef>& SchemaTables()
{
    static const QList<TableDef> tables = buildTables();
    return tables;
}

// Linear scan that returns the first name matching without regard to case, or nullptr when no
// table matches. The pointer refers into the static list.
const TableDef* FindTable(const QString& tableName)
{
    for (const TableDef& t : SchemaTables())
        if (t.name.compare(tableName, Qt::CaseInsensitive) == 0)
            return &t;
    return nullptr;
}

// Returns nullptr both when the table is unknown and when the column is not in it.
const ColumnDef* FindColumn(const QString& tableName, const QString& columnName)
{
    const TableDef* t = FindTable(tableName);
    if (!t)
        return nullptr;
    for (const ColumnDef& c : t->columns)
        if (c.name.compare(columnName, Qt::CaseInsensitive) == 0)
            return &c;
    return nullptr;
}

// For KW_CLIENT_TABLE this yields "CREATE TABLE KW_CLIENT_TABLE (CLIENT_RECORD_ID VARCHAR(16) NOT
// NULL, …, PRIMARY KEY (CLIENT_RECORD_ID))", with the key columns joined by a bare comma.
QString CreateTableSql(const TableDef& table, const QString& driver)
{
    QStringList parts;
    for (const ColumnDef& column : table.columns) {
        QString part = column.name + QLatin1Char(' ') + columnTypeSql(column, driver);
        // QStringList::contains compares with case here, so a key column gets NOT NULL only when
        // its name is written in the same case in both lists.
        if (table.key.contains(column.name))
            part += QStringLiteral(" NOT NULL");
        parts << part;
    }
    if (!table.key.isEmpty())
        parts << QStringLiteral("PRIMARY KEY (%1)").arg(table.key.join(QLatin1Char(',')));
    return QStringLiteral("CREATE TABLE %1 (%2)").arg(table.name, parts.join(QStringLiteral(", ")));
}

// Without the QPSQL clause, adding a column that already exists makes the statement fail, and the
// caller must deal with that.
QString AddColumnSql(const QString& table, const ColumnDef& column, const QString& driver)
{
    // The server's form also passes over a column a desk added already.
    return QStringLiteral("ALTER TABLE %1 ADD COLUMN %2%3 %4")
        .arg(table, driver == QLatin1String("QPSQL") ? QStringLiteral("IF NOT EXISTS ") : QString(),
             column.name, columnTypeSql(column, driver));
}

// The column must be in the schema; the type and width come from its definition.
QString AddColumnSql(const QString& tableName, const QString& columnName, const QString& driver)
{
    const ColumnDef* column = FindColumn(tableName, columnName);
    Q_ASSERT(column);
    return AddColumnSql(tableName, *column, driver);
}

// Kept separate so that it can also be run on its own against an existing KW_CLIENT_TABLE.
QString WaybillNumberIndexSql()
{
    return QStringLiteral("CREATE INDEX KW_CLIENT_FAST_ID_IDX ON KW_CLIENT_TABLE (FAST_ID)");
}

// Creates the indexes on the client and related tables, then the print-log indexes. Only the
// order-id index changes with the driver.
QStringList IndexesSql(const QString& driver)
{
    // The server finds the monthly numbers by LIKE 'prefix%', which uses an
    // index only when it compares by pattern, whatever the database's collation.
    const QString pattern =
        driver == QLatin1String("QPSQL") ? QStringLiteral(" varchar_pattern_ops") : QString();
    // For QPSQL the first entry reads "… (CLIENT_ORDER_ID varchar_pattern_ops)"; for other drivers
    // the column stands alone.
    return QStringList{
               QStringLiteral(
                   "CREATE INDEX KW_CLIENT_ORDER_ID_IDX ON KW_CLIENT_TABLE (CLIENT_ORDER_ID%1)")
                   .arg(pattern),
               QStringLiteral(
                   "CREATE INDEX KW_CLIENT_CREATE_DATE_IDX ON KW_CLIENT_TABLE (CREATE_DATE)"),
               QStringLiteral(
                   "CREATE INDEX KW_PICTURE_CLIENT_IDX ON KW_CLIENT_MASTER_PICTURE_TABLE "
                   "(CLIENT_RECORD_ID)"),
               QStringLiteral("CREATE INDEX KW_FILE_CLIENT_IDX ON KW_CLIENT_MASTER_FILE_TABLE "
                              "(CLIENT_RECORD_ID)"),
               QStringLiteral(
                   "CREATE INDEX KW_FAST_PRINT_FAST_IDX ON KW_FAST_NAME_PRINT_TABLE (FAST_ID)"),
               WaybillNumberIndexSql(),
           } +
           PrintLogIndexesSql();
}

// Returns the program rows first, then one INSERT into SYS_ID_TABLE for each of the six settings
// below.
QStringList ReferenceRowsSql()
{
    QStringList sql = ProgramRowsSql();

    // Pairs of a setting name and its starting value; two of the values are empty.
    const std::pair<const char*, const char*> settings[] = {
        {"发件编号", "是"},       {"检查发件编号重复", "是"}, {"不自动数据备份", "否"},
        {"日期范围节点字段", ""}, {"日期范围节点名称", ""},   {"整页打印", "否"},
    };
    // Each value is placed between single quotes in the statement text rather than bound as a
    // parameter.
    for (const auto& [name, value] : settings)
        sql << QStringLiteral("INSERT INTO SYS_ID_TABLE(NAME_ID,AUTO_ID) VALUES('%1','%2')")
                   .arg(QString::fromUtf8(name), QString::fromUtf8(value));
    return sql;
}
