/*
 * Tests the database layer: the schema definitions against the tables the test database really
 * has, its seeded reference rows, SQL dialect translation for SQLite and PostgreSQL, errors raised
 * as DatabaseError, nested InsertLock transactions, options of server connections, the
 * kwfast-initdb tool run as a separate process, and GBK byte lengths. Most tests create a
 * TestDatabase and work through the named connection kDatabaseName. Tests that need a SQLite file
 * or a server check TestDatabase::onServer and skip otherwise. Each data-driven test pairs a _data
 * method that fills rows with a test method that QFETCHes them.
 */
#include "data/connection.h"
#include "data/dialect.h"
#include "data/errors.h"
#include "data/helpers.h"
#include "data/schema.h"
#include "data/write_lock.h"
#include "platform/config.h"
#include "platform/gbk.h"
#include "test_database.h"
#include "tool_run.h"

#include <QDir>
#include <QFile>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlIndex>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QTemporaryDir>
#include <QUrl>
#include <QtTest>

class DatabaseTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void everyTableWithItsColumnsAndKey();
    void referenceRows();
    void widthsFromTheSchema();
    void translate_data();
    void translate();
    void statementsRunOnTheEngine_data();
    void statementsRunOnTheEngine();
    void columnNamesIgnoreCase();
    void duplicateKeyIsRefused();
    void nestedLocksAreSavepoints();
    void missingDatabaseFileIsAnError();
    void serverAddressParameters_data();
    void serverAddressParameters();
    void serverKeepingBackslashEscapesIsRefused();
    void installTool();
    void installToolSaysWhyTheServerRefused_data();
    void installToolSaysWhyTheServerRefused();
    void gbkBytes();
};

void DatabaseTest::everyTableWithItsColumnsAndKey()
{
    TestDatabase db;
    QVERIFY(db.ok());
    // The schema must list 33 tables, and each one must exist on the connection.
    QCOMPARE(SchemaTables().size(), 33);
    for (const TableDef& table : SchemaTables()) {
        // The server keeps the names in lower case.
        const QSqlDatabase connection = QSqlDatabase::database(kDatabaseName);
        const QSqlRecord record = connection.record(table.name.toLower());
        const QSqlIndex primary = connection.primaryIndex(table.name.toLower());
        QStringList columns;
        QStringList key;
        // Column names are upper-cased on both sides and compared in order, so a reordered column
        // fails too. The key's expected side is not upper-cased, so table.key must already be
        // written in upper case.
        for (int i = 0; i < record.count(); ++i)
            columns << record.fieldName(i).toUpper();
        for (int i = 0; i < primary.count(); ++i)
            key << primary.fieldName(i).toUpper();
        QStringList expected;
        for (const ColumnDef& c : table.columns)
            expected << c.name.toUpper();
        QCOMPARE(columns, expected);
        QCOMPARE(key, table.key);
    }
    // The lookup with a lower-case name must succeed, so FindTable matches names regardless of
    // case.
    QVERIFY(FindTable(QStringLiteral("kw_client_table")));
    QCOMPARE(FindTable(QStringLiteral("KW_CLIENT_TABLE"))->columns.size(), 36);
}

void DatabaseTest::referenceRows()
{
    TestDatabase db;
    auto programs =
        OpenSQL(kDatabaseName, QStringLiteral("SELECT C.COMPOSE_NAME, P.PROGRAM_ID, P.PROGRAM_NAME "
                                              "FROM SYS_PROGRAM_TABLE P, SYS_COMPOSE_TABLE C WHERE "
                                              "P.COMPOSE_ID = C.COMPOSE_ID ORDER BY P.COMPOSE_ID, "
                                              "P.PROGRAM_ID"));
    // Each program row is formatted as compose name, program id and program name joined by
    // slashes, in compose then program order; six rows are expected.
    QStringList rows;
    while (programs->next())
        rows << programs->value(0).toString() + QLatin1Char('/') + programs->value(1).toString() +
                    QLatin1Char('/') + programs->value(2).toString();
    QCOMPARE(rows, (QStringList{QStringLiteral("快递单据管理/1/发件记录录入编辑"),
                                QStringLiteral("快递单据管理/2/快递名称录入编辑"),
                                QStringLiteral("快递单据管理/3/发件人资料录入编辑"),
                                QStringLiteral("快递单据管理/4/打印记录"),
                                QStringLiteral("系统管理/1/数据备份"),
                                QStringLiteral("系统管理/2/数据恢复")}));
    // Each of these names must appear exactly once in SYS_ID_TABLE; GetSQLNumber returns a double,
    // hence 1.0.
    for (const char* name : {"发件编号", "检查发件编号重复", "不自动数据备份", "日期范围节点字段",
                             "日期范围节点名称", "整页打印"})
        QCOMPARE(
            GetSQLNumber(kDatabaseName,
                         QStringLiteral("SELECT COUNT(*) FROM SYS_ID_TABLE WHERE NAME_ID = '%1'")
                             .arg(QString::fromUtf8(name))),
            1.0);
    // The user table starts empty, which the data source tests rely on.
    QCOMPARE(GetSQLNumber(kDatabaseName, QStringLiteral("SELECT COUNT(*) FROM SYS_USER_TABLE")),
             0.0);
}

void DatabaseTest::widthsFromTheSchema()
{
    // No TestDatabase is needed here: widths and types come from the schema definitions alone. The
    // lower-case client_add shows that column lookup ignores case.
    QCOMPARE(FindColumn(QStringLiteral("KW_CLIENT_TABLE"), QStringLiteral("client_add"))->width,
             180);
    QCOMPARE(FindColumn(QStringLiteral("SYS_USER_TABLE"), QStringLiteral("USE_ID"))->width, 6);
    QCOMPARE(
        FindColumn(QStringLiteral("KW_CLIENT_TEXT_FIELD9_TABLE"), QStringLiteral("TEXT_FIELD9"))
            ->width,
        160);
    // Looking up DELETE_RIGHT returns the column whose schema spelling is DElETE_RIGHT: the match
    // ignores case, and the name keeps the schema's spelling.
    QCOMPARE(FindColumn(QStringLiteral("SYS_RIGHT_TABLE"), QStringLiteral("DELETE_RIGHT"))->name,
             QStringLiteral("DElETE_RIGHT"));
    QCOMPARE(FindColumn(QStringLiteral("KW_FAST_NAME_TABLE"), QStringLiteral("FAST_TOP"))->type,
             ColumnType::Number);
    // An unknown column gives a null result.
    QVERIFY(!FindColumn(QStringLiteral("KW_CLIENT_TABLE"), QStringLiteral("NO_SUCH")));
}

void DatabaseTest::translate_data()
{
    QTest::addColumn<QString>("sql");
    QTest::addColumn<QString>("sqlite");
    // The translate method compares against the input itself when this column is empty.
    QTest::addColumn<QString>("postgres"); // empty: as written
    // LIKE becomes ILIKE on PostgreSQL only as a keyword: the quoted 'LIKE x' and the word
    // UNLIKELY stay as they are, and SQLite keeps the statement unchanged.
    QTest::newRow("like, case-blind on both")
        << "WHERE A LIKE '%Sf%' AND B not like 'LIKE x' AND UNLIKELY = 1"
        << "WHERE A LIKE '%Sf%' AND B not like 'LIKE x' AND UNLIKELY = 1"
        << "WHERE A ILIKE '%Sf%' AND B not ILIKE 'LIKE x' AND UNLIKELY = 1";
    QTest::newRow("substring") << "SELECT SUBSTRING(CLIENT_ORDER_ID FROM 7 FOR 4) FROM T"
                               << "SELECT SUBSTR(CLIENT_ORDER_ID, 7, 4) FROM T"
                               << "";
    // When the SUBSTRING starts at 1 and its length equals the literal's length (6 and '202403'),
    // the test becomes a range on SQLite, with char(1114111), the highest Unicode code point, as
    // the upper bound, so every value starting with the prefix sorts below it. PostgreSQL gets
    // LIKE 'prefix%'.
    QTest::newRow("prefix as a range") << "WHERE SubString(F FROM 1 FOR 6)= '202403'"
                                       << "WHERE (F >= '202403' AND F < '202403' || char(1114111))"
                                       << "WHERE F LIKE '202403%'";
    // For PostgreSQL the pattern characters _ and % in the prefix are escaped with backslashes;
    // the SQLite range needs no escaping.
    QTest::newRow("prefix with pattern characters")
        << "WHERE SUBSTRING(F FROM 1 FOR 3) = 'A_%'"
        << "WHERE (F >= 'A_%' AND F < 'A_%' || char(1114111))"
        << "WHERE F LIKE 'A\\_\\%%'";
    // A length of 6 against the four-character '2024' is no prefix test, so SQLite gets a plain
    // SUBSTR.
    QTest::newRow("not a prefix of that length") << "WHERE SUBSTRING(F FROM 1 FOR 6) = '2024'"
                                                 << "WHERE SUBSTR(F, 1, 6) = '2024'"
                                                 << "";
    QTest::newRow("nested max") << "SELECT MAX(SUBSTRING(A FROM 1 FOR 2)) FROM T"
                                << "SELECT MAX(SUBSTR(A, 1, 2)) FROM T"
                                << "";
    QTest::newRow("extract") << "WHERE EXTRACT(YEAR FROM CREATE_DATE) = 2024"
                             << "WHERE CAST(STRFTIME('%Y', CREATE_DATE) AS INTEGER) = 2024"
                             << "";
    // Only a literal after the DATE keyword, written in either case and with any spacing, is
    // rewritten from m/d/yyyy to ISO: '3/5/2024' becomes '2024-03-05'. The next row shows that
    // bare text of the same shape stays as it is.
    QTest::newRow("date literal") << "WHERE D >= DATE '3/5/2024' AND D <= date  '12/31/2024'"
                                  << "WHERE D >= '2024-03-05' AND D <= '2024-12-31'"
                                  << "";
    QTest::newRow("text shaped like a date") << "SET N = '3/5/2024', M = '12/31/2024'"
                                             << "SET N = '3/5/2024', M = '12/31/2024'"
                                             << "";
    // Everything inside quotes, doubled quotes included, is left as written.
    QTest::newRow("quoted text untouched")
        << "WHERE N = 'SUBSTRING(x FROM 1 FOR 2) it''s DATE ''1/2/2024'' ok'"
        << "WHERE N = 'SUBSTRING(x FROM 1 FOR 2) it''s DATE ''1/2/2024'' ok'"
        << "";
    QTest::newRow("quoted prefix test untouched")
        << "SET R = 'SUBSTR(x, 1, 2) = ''ab''', S = 'SUBSTRING(y FROM 1 FOR 1) = ''c'''"
        << "SET R = 'SUBSTR(x, 1, 2) = ''ab''', S = 'SUBSTRING(y FROM 1 FOR 1) = ''c'''"
        << "";
    QTest::newRow("prefix after quoted text")
        << "WHERE N = 'x' AND SUBSTRING(F FROM 1 FOR 2) = 'ab'"
        << "WHERE N = 'x' AND (F >= 'ab' AND F < 'ab' || char(1114111))"
        << "WHERE N = 'x' AND F LIKE 'ab%'";
    // A DATE literal that is not a full m/d/yyyy date is left as written.
    QTest::newRow("not a date after DATE") << "WHERE D = DATE '3/5'"
                                           << "WHERE D = DATE '3/5'"
                                           << "";
    // MY_SUBSTRING is not rewritten, so SUBSTRING is only matched as a whole word.
    QTest::newRow("word containing the name") << "SELECT MY_SUBSTRING(A) FROM T"
                                              << "SELECT MY_SUBSTRING(A) FROM T"
                                              << "";
}

void DatabaseTest::translate()
{
    QFETCH(QString, sql);
    QFETCH(QString, sqlite);
    QFETCH(QString, postgres);
    // Each row is translated for both driver names.
    QCOMPARE(TranslateSql(sql, QStringLiteral("QSQLITE")), sqlite);
    QCOMPARE(TranslateSql(sql, QStringLiteral("QPSQL")), postgres.isEmpty() ? sql : postgres);
}

void DatabaseTest::statementsRunOnTheEngine_data()
{
    QTest::addColumn<QString>("sql");
    QTest::addColumn<QString>("expected");
    // With the rows inserted by the test, SUBSTRING FROM 7 FOR 4 of 2024030001 and 2024030042
    // gives 0001 and 0042, and MAX gives 0042. The second row's FOR 10 takes the rest of the
    // ten-character id, which is again 0042.
    QTest::newRow("monthly serial") << "SELECT MAX(SUBSTRING(CLIENT_ORDER_ID FROM 7 FOR 4)) FROM "
                                       "KW_CLIENT_TABLE WHERE CLIENT_ORDER_ID LIKE '202403%'"
                                    << "0042";
    QTest::newRow("monthly serial as written")
        << "SELECT MAX(SubString(CLIENT_ORDER_ID FROM 7 FOR 10)) From KW_CLIENT_TABLE WHERE "
           "SubString(CLIENT_ORDER_ID FROM 1 FOR 6)= '202403'"
        << "0042";
    // Only the two March rows match, for the month and also for the date range.
    QTest::newRow("extract month") << "SELECT COUNT(*) FROM KW_CLIENT_TABLE WHERE "
                                      "EXTRACT(MONTH FROM CREATE_DATE) = 3 AND "
                                      "EXTRACT(YEAR FROM CREATE_DATE) = 2024"
                                   << "2";
    QTest::newRow("date range") << "SELECT COUNT(*) FROM KW_CLIENT_TABLE WHERE CREATE_DATE >= "
                                   "DATE '03/01/2024' AND CREATE_DATE <= DATE '03/31/2024'"
                                << "2";
    QTest::newRow("day") << "SELECT CLIENT_RECORD_ID FROM KW_CLIENT_TABLE WHERE CREATE_DATE = "
                            "DATE '04/01/2024'"
                         << "240401080000";
    // '%sf%' finds the row named 'SF 李四'; '%äö%' finds '王_ÄÖ', so case is ignored beyond Latin
    // letters.
    QTest::newRow("like ignores the case of Latin letters")
        << "SELECT CLIENT_RECORD_ID FROM KW_CLIENT_TABLE WHERE CLIENT_NAME LIKE '%sf%'"
        << "240331235959";
    QTest::newRow("like ignores the case of every letter")
        << "SELECT CLIENT_RECORD_ID FROM KW_CLIENT_TABLE WHERE CLIENT_NAME LIKE '%äö%'"
        << "240401080000";
    // '_\_ÄÖ%' matches '王_ÄÖ' (any one character, a literal underscore, then ÄÖ), '张_' matches
    // '张三', and '100\%' matches nothing, which gives 2.
    QTest::newRow("like, one character and an escaped pattern character")
        << "SELECT COUNT(*) FROM KW_CLIENT_TABLE WHERE CLIENT_NAME LIKE '_\\_ÄÖ%' ESCAPE '\\' "
           "OR CLIENT_NAME LIKE '张_' OR CLIENT_NAME LIKE '100\\%' ESCAPE '\\'"
        << "2";
}

void DatabaseTest::statementsRunOnTheEngine()
{
    TestDatabase db;
    // Dates are given as m/d/yyyy DATE literals; the following read shows that they are stored in
    // ISO form.
    const char* rows[][4] = {{"240305100000", "2024030001", "03/05/2024", "张三"},
                             {"240331235959", "2024030042", "03/31/2024", "SF 李四"},
                             {"240401080000", "2024040001", "04/01/2024", "王_ÄÖ"}};
    for (const auto& r : rows)
        QVERIFY(
            RunSQL(kDatabaseName,
                   QStringLiteral("INSERT INTO KW_CLIENT_TABLE(CLIENT_RECORD_ID,CLIENT_ORDER_ID,"
                                  "CREATE_DATE,CLIENT_NAME) VALUES('%1','%2',DATE '%3','%4')")
                       .arg(QString::fromLatin1(r[0]), QString::fromLatin1(r[1]),
                            QString::fromLatin1(r[2]), QString::fromUtf8(r[3]))));
    QCOMPARE(GetSQLValue(kDatabaseName, QStringLiteral("SELECT CREATE_DATE FROM KW_CLIENT_TABLE "
                                                       "WHERE CLIENT_RECORD_ID='240305100000'")),
             QStringLiteral("2024-03-05"));
    QFETCH(QString, sql);
    QFETCH(QString, expected);
    QCOMPARE(GetSQLValue(kDatabaseName, sql), expected);
}

void DatabaseTest::columnNamesIgnoreCase()
{
    TestDatabase db;
    QVERIFY(RunSQL(kDatabaseName,
                   QStringLiteral("INSERT INTO SYS_RIGHT_TABLE(USE_ID,COMPOSE_ID,PROGRAM_ID,"
                                  "DElETE_RIGHT) VALUES('A',1,1,'是')")));
    auto rights = OpenSQL(kDatabaseName, QStringLiteral("SELECT * FROM  SYS_RIGHT_TABLE WHERE "
                                                        "COMPOSE_ID =1 and PROGRAM_ID =1"));
    QVERIFY(rights->next());
    QCOMPARE(rights->value(QStringLiteral("DELETE_RIGHT")).toString(), QStringLiteral("是"));
    // The column was created and inserted as DElETE_RIGHT and is read back both as DELETE_RIGHT
    // and as delete_right; index 5 places it sixth in the row.
    QCOMPARE(rights->record().indexOf(QStringLiteral("delete_right")), 5);
}

void DatabaseTest::duplicateKeyIsRefused()
{
    TestDatabase db;
    const QString insert = QStringLiteral(
        "INSERT INTO KW_FAST_NAME_TABLE(FAST_ID,FAST_NAME) VALUES('240305100000','%1')");
    OpenSQL(kDatabaseName, insert.arg(QStringLiteral("顺丰")));
    try {
        // The second row reuses FAST_ID, so OpenSQL must throw DatabaseError with DuplicateKey,
        // and only the first row remains.
        OpenSQL(kDatabaseName, insert.arg(QStringLiteral("圆通")));
        QFAIL("a second row with the same key was accepted");
    } catch (const DatabaseError& e) {
        QCOMPARE(e.condition(), DatabaseError::Condition::DuplicateKey);
    }
    QCOMPARE(GetSQLValue(kDatabaseName, QStringLiteral("SELECT FAST_NAME FROM KW_FAST_NAME_TABLE")),
             QStringLiteral("顺丰"));
}

void DatabaseTest::nestedLocksAreSavepoints()
{
    TestDatabase db;
    auto insert = [](const char* id) {
        QVERIFY(RunSQL(kDatabaseName,
                       QStringLiteral("INSERT INTO KW_CLIENT_TABLE(CLIENT_RECORD_ID) VALUES('%1')")
                           .arg(QLatin1String(id))));
    };
    auto stored = [] {
        return GetSQLNumber(kDatabaseName, QStringLiteral("SELECT COUNT(*) FROM KW_CLIENT_TABLE"));
    };
    const QString table = QStringLiteral("KW_CLIENT_TABLE");
    {
        InsertLock outer(QSqlDatabase::database(kDatabaseName), table);
        {
            InsertLock kept(QSqlDatabase::database(kDatabaseName), table);
            insert("1");
            kept.commit();
        }
        {
            InsertLock undone(QSqlDatabase::database(kDatabaseName), table);
            insert("2");
        } // ends without commit: only this row goes
        insert("3");
        outer.commit();
    }
    QCOMPARE(stored(), 2.0);
    {
        InsertLock outer(QSqlDatabase::database(kDatabaseName), table);
        InsertLock inner(QSqlDatabase::database(kDatabaseName), table);
        insert("4");
        inner.commit();
    } // the outer one ends without commit: the inner commit goes with it
    QCOMPARE(stored(), 2.0);
    // Afterwards a lock is a transaction of its own again.
    {
        // A single lock again commits on its own, and row 5 brings the count to 3.
        InsertLock lock(QSqlDatabase::database(kDatabaseName), table);
        insert("5");
        lock.commit();
    }
    QCOMPARE(stored(), 3.0);
}

void DatabaseTest::missingDatabaseFileIsAnError()
{
    if (TestDatabase::onServer())
        QSKIP("a SQLite file");
    TestDatabase db;
    // The connection is closed before the file is removed; opening again must throw CannotOpen and
    // must not create a new file.
    CloseKWfastDataBase();
    QVERIFY(QFile::remove(SqliteFilePath(db.dbPath())));
    try {
        OpenKWfastDataBase();
        QFAIL("opened a database that is not there");
    } catch (const DatabaseError& e) {
        QCOMPARE(e.condition(), DatabaseError::Condition::CannotOpen);
    }
    QVERIFY(!QFile::exists(SqliteFilePath(db.dbPath())));
}

void DatabaseTest::serverAddressParameters_data()
{
    QTest::addColumn<QString>("query");
    QTest::addColumn<bool>("opens");
    // An empty said column skips the search_path check for a connection that opens.
    QTest::addColumn<QString>("said");
    QTest::newRow("TLS not asked for") << "?sslmode=disable" << true << "";
    // The test server has no TLS: an address that requires it must not
    // quietly connect without.
    QTest::newRow("TLS required") << "?sslmode=require" << false << "SSL";
    QTest::newRow("own server options kept")
        << "?options=-c%20search_path%3Dpg_catalog,public" << true << "pg_catalog,public";
}

void DatabaseTest::serverAddressParameters()
{
    QFETCH(QString, query);
    QFETCH(bool, opens);
    QFETCH(QString, said);
    if (!TestDatabase::onServer())
        QSKIP("only a server address has parameters");
    TestDatabase db;
    config::Alias alias;
    alias.driver = QStringLiteral("QPSQL");
    alias.path = db.dbPath();
    // The row's parameters are appended to the server address to form the connection string.
    alias.connection = TestDatabase::serverAddress() + query;
    const QString name = QStringLiteral("kwfast-address");
    {
        QSqlDatabase connection = OpenAliasConnection(name, alias);
        QCOMPARE(connection.isOpen(), opens);
        if (opens) {
            QSqlQuery show(connection);
            QVERIFY(show.exec(QStringLiteral("SHOW standard_conforming_strings")) && show.next());
            // Every connection that opens must have standard_conforming_strings on, whatever the
            // address asked for.
            QCOMPARE(show.value(0).toString(), QStringLiteral("on"));
            if (!said.isEmpty()) {
                QVERIFY(show.exec(QStringLiteral("SHOW search_path")) && show.next());
                QCOMPARE(show.value(0).toString(), said);
            }
        } else {
            // A refused connection must say why, and the error text contains the row's said value.
            QVERIFY2(connection.lastError().text().contains(said),
                     qPrintable(connection.lastError().text()));
        }
        connection.close();
    }
    // removeDatabase is called only after the QSqlDatabase handle has left scope, because Qt warns
    // when a connection that is still in use is removed.
    QSqlDatabase::removeDatabase(name);
}

void DatabaseTest::serverKeepingBackslashEscapesIsRefused()
{
    if (!TestDatabase::onServer())
        QSKIP("the quoting setting is the server's");
    TestDatabase db;
    // A service entry brings no session options of ours: the database's
    // own setting holds when the connection is made.
    const QUrl server(TestDatabase::serverAddress());
    const QString services = db.home() + QStringLiteral("/pg_service.conf");
    QFile file(services);
    QVERIFY(file.open(QIODevice::WriteOnly));
    // The service entry is built from the server address: the port defaults to 5432, the database
    // name is the path without its leading slash, and a password line is written only when the
    // address has one. PGSERVICEFILE makes libpq read this file.
    file.write(QStringLiteral("[kwtest]\nhost=%1\nport=%2\ndbname=%3\nuser=%4\n%5")
                   .arg(server.host())
                   .arg(server.port(5432))
                   .arg(server.path().mid(1), server.userName(),
                        server.password().isEmpty()
                            ? QString()
                            : QStringLiteral("password=%1\n").arg(server.password()))
                   .toUtf8());
    file.close();
    qputenv("PGSERVICEFILE", services.toUtf8());
    const QString alter = QStringLiteral("ALTER DATABASE \"%1\" ").arg(server.path().mid(1));
    QVERIFY(RunSQL(kDatabaseName, alter + QStringLiteral("SET standard_conforming_strings = off")));
    // The destructor resets the database setting and the environment even when a failed check
    // returns early.
    struct ResetAfter
    {
        QString sql;
        ~ResetAfter()
        {
            RunSQL(kDatabaseName, sql);
            qunsetenv("PGSERVICEFILE");
        }
    } reset{alter + QStringLiteral("RESET standard_conforming_strings")};

    config::Alias alias;
    alias.driver = QStringLiteral("QPSQL");
    alias.path = db.dbPath();
    alias.connection = QStringLiteral("kwtest");
    const QString name = QStringLiteral("kwfast-escaping");
    QString refused;
    try {
        OpenAliasConnection(name, alias);
    } catch (const DatabaseError& e) {
        refused = e.message();
    }
    // Opening through the service must throw a DatabaseError whose message begins with this text,
    // and it must leave the named connection closed.
    QVERIFY2(refused.startsWith(QStringLiteral("数据库服务器不接受本程序需要的连接设置")),
             qPrintable(refused));
    QVERIFY(!QSqlDatabase::database(name, false).isOpen());
    QSqlDatabase::removeDatabase(name);
    // The installation tool tells why, not only that it could not connect.
    const ToolRun tool =
        RunTool(BuiltProgram(QStringLiteral("kwfast-initdb")),
                ToolCall(QStringList{QStringLiteral("--alias-only"), QStringLiteral("--postgres"),
                                     QStringLiteral("kwtest"), db.dbPath()})
                    .withEnv(QStringLiteral("KWFAST_HOME"), db.home()));
    // The tool, run against the same service, exits with 1 and reports the same reason under its
    // connection line.
    QCOMPARE(tool.exitCode, 1);
    const QString said = tool.err;
    QVERIFY2(said.contains(
                 QStringLiteral("不能连接数据库 kwtest\n数据库服务器不接受本程序需要的连接设置")),
             qPrintable(said));

    // With the database's setting back, the same service is used.
    QVERIFY(RunSQL(kDatabaseName, alter + QStringLiteral("RESET standard_conforming_strings")));
    {
        QSqlDatabase connection = OpenAliasConnection(name, alias);
        QVERIFY(connection.isOpen());
        connection.close();
    }
    QSqlDatabase::removeDatabase(name);
}

void DatabaseTest::installTool()
{
    QTemporaryDir home;
    const QString folder = home.filePath(QStringLiteral("KWFast/data"));
    QString said;
    // The lambda keeps the tool's standard output in said and returns its exit code.
    auto run = [&](const QStringList& args) {
        const ToolRun tool =
            RunTool(BuiltProgram(QStringLiteral("kwfast-initdb")),
                    ToolCall(args).withEnv(QStringLiteral("KWFAST_HOME"), home.path()));
        said = tool.out;
        return tool.exitCode;
    };
    QCOMPARE(run({folder}), 0);
    QVERIFY(QFile::exists(SqliteFilePath(folder)));
    // What it made, and who may read it.
    QVERIFY2(said.startsWith(
                 QStringLiteral("已创建 %1 (0700)\n已创建 %2 (0700)\n已创建 %3 (0600)\n")
                     .arg(home.filePath(QStringLiteral("KWFast")), folder, SqliteFilePath(folder))),
             qPrintable(said));
    // In a folder shared with the operators' group the file is theirs too,
    // and the folder keeps its rights.
    const QString shared = home.filePath(QStringLiteral("shared"));
    QVERIFY(QDir().mkdir(shared));
    QVERIFY(QFile::setPermissions(shared, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner |
                                              QFile::ReadGroup | QFile::WriteGroup |
                                              QFile::ExeGroup));
    QCOMPARE(run({shared}), 0);
    QVERIFY2(said.startsWith(QStringLiteral("已创建 %1 (0660)\n").arg(SqliteFilePath(shared))),
             qPrintable(said));
    const QFileDevice::Permissions others = QFile::ReadGroup | QFile::WriteGroup | QFile::ExeGroup |
                                            QFile::ReadOther | QFile::WriteOther | QFile::ExeOther;
    // After installing into a group-shared folder, the file gets 0660, the folder keeps its group
    // rights and gains no rights for others.
    QCOMPARE(QFileInfo(shared).permissions() & others,
             QFile::ReadGroup | QFile::WriteGroup | QFile::ExeGroup);
    QCOMPARE(run({QStringLiteral("--alias-only"), folder}), 0);
    qputenv("KWFAST_HOME", home.path().toUtf8());
    // With KWFAST_HOME set to the tool's home, AliasPath reads the alias that --alias-only wrote.
    QCOMPARE(AliasPath(kAliasName), folder);
    // A second installation never overwrites a database.
    QCOMPARE(run({folder}), 1);
    QCOMPARE(run({QStringLiteral("--alias-only"), folder}), 0);
    QCOMPARE(run({}), 2);
    qputenv("KWFAST_HOME", home.filePath(QStringLiteral("elsewhere")).toUtf8());
    QCOMPARE(AliasPath(kAliasName), QString());
}

void DatabaseTest::installToolSaysWhyTheServerRefused_data()
{
    QTest::addColumn<QStringList>("mode");
    QTest::addColumn<bool>("folder");
    QTest::newRow("install") << QStringList() << true;
    QTest::newRow("alias only") << QStringList{QStringLiteral("--alias-only")} << true;
    // An upgrade is given no folder argument.
    QTest::newRow("upgrade") << QStringList{QStringLiteral("--upgrade")} << false;
}

void DatabaseTest::installToolSaysWhyTheServerRefused()
{
    QFETCH(QStringList, mode);
    QFETCH(bool, folder);
    if (!TestDatabase::onServer())
        QSKIP("a server refuses");
    QTemporaryDir home;
    QUrl address(TestDatabase::serverAddress());
    // The path is replaced by a database name that does not exist, so the server refuses the
    // connection.
    address.setPath(QStringLiteral("/kwt_no_such_database"));
    QStringList args = mode + QStringList{QStringLiteral("--postgres"), address.toString()};
    if (folder)
        args << home.filePath(QStringLiteral("shared"));
    const ToolRun tool =
        RunTool(BuiltProgram(QStringLiteral("kwfast-initdb")),
                ToolCall(args).withEnv(QStringLiteral("KWFAST_HOME"), home.path()));
    QCOMPARE(tool.exitCode, 1);
    // The server's own words on the line after ours.
    const QString& said = tool.err;
    // The tool's own line names the address; the server's message must come after that line, hence
    // the search starting from it.
    const qsizetype at = said.indexOf(QStringLiteral("kwfast-initdb: 不能连接数据库 ") +
                                      address.toString() + QLatin1Char('\n'));
    QVERIFY2(at >= 0, qPrintable(said));
    QVERIFY2(said.indexOf(QStringLiteral("\"kwt_no_such_database\" does not exist"), at) > at,
             qPrintable(said));
}

void DatabaseTest::gbkBytes()
{
    // ASCII characters take one byte each, so 3; in 收货人A each of the three Chinese characters
    // takes two bytes and A one, so 7.
    QCOMPARE(GbkByteLength(u"abc"), 3);
    QCOMPARE(GbkByteLength(u"收货人A"), 7);
    QCOMPARE(GbkByteLength(u""), 0);
}

QTEST_MAIN(DatabaseTest)
#include "tst_database.moc"
