#include "app/startup.h"
#include "data/connection.h"
#include "data/helpers.h"
#include "data/passcodes.h"
#include "data/record_set.h"
#include "data/schema.h"
#include "data/schema_version.h"
#include "model/courier.h"
#include "model/database_session.h"
#include "model/demo_data.h"
#include "model/renderer.h"
#include "platform/config.h"
#include "scripted_prompter.h"
#include "second_desk.h"
#include "test_database.h"
#include "tool_run.h"

#include <QDir>
#include <QFile>
#include <QPdfWriter>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QTemporaryDir>
#include <QtTest>

// The database of every installation before versions were recorded: made
// by kwfast-initdb --demo of that time, with no version mark.
static const char* const kVersionOneFixture = "data/schema/version1-demo.sqlite";

// QtTest runs these slots in declaration order, and each _data slot supplies the rows for the slot
// of the same name without the suffix.
class SchemaUpgradeTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void versionOfNewAndOldDatabases();
    void upgradeKeepsEveryRow();
    void realStepsKeepEveryRowAndHashPasscodes();
    void versionThreeLayoutsPrintAsBefore();
    void stepAddsTheRegistersMissingPrograms();
    void failedStepIsRolledBack();
    void stepRunsOnceForTwoDesks();
    void stepsPassOverWhatIsThereAlready_data();
    void stepsPassOverWhatIsThereAlready();
    void startupAsksBeforeUpgrading_data();
    void startupAsksBeforeUpgrading();
    void copyAsideIsToldAndMayBeRemoved_data();
    void copyAsideIsToldAndMayBeRemoved();
    void newerDatabaseIsRefused();
    void upgradeTool();
};

namespace {

// This is the program name the synthetic steps insert. everyRow strips rows containing it and
// counts them, so comparisons ignore what a step adds.
const QString kAddedProgram = QStringLiteral("备注录入编辑");
// The register's program that came after version one; every step adds its row.
const QString kLaterProgramRow = QStringLiteral("1|4|打印记录|是|否|否|否");

// A file is copied aside before the upgrade; a server's database is not.
QString upgradeQuestion()
{
    // The text must match the prompt exactly, because the whole list of shown texts is compared
    // against it.
    return TestDatabase::onServer()
               ? QStringLiteral("数据库需要升级到新版本，服务器上的数据库不会自动备份，"
                                "请先确认已经备份，是否继续？")
               : QStringLiteral("数据库需要升级到新版本，升级前会自动备份，是否继续？");
}

QSqlDatabase mainDb()
{
    return QSqlDatabase::database(kDatabaseName);
}

bool onServer()
{
    return TestDatabase::onServer();
}

// A step of the kind later versions bring: a new table, a new column of an
// operator's table and a new program row.
SchemaStep addingStep(int version)
{
    // The lambda ignores its argument, so every name comes from the captured version. For example,
    // addingStep(3) creates KW_NOTE_TABLE_3, adds NOTE_3 to KW_CLIENT_TABLE and inserts program
    // row (1,93).
    return {version, [version](const QString&) {
                return QStringList{
                    QStringLiteral("CREATE TABLE KW_NOTE_TABLE_%1 (NOTE_ID VARCHAR(10) NOT NULL "
                                   "PRIMARY KEY, NOTE_TEXT VARCHAR(60))")
                        .arg(version),
                    QStringLiteral("ALTER TABLE KW_CLIENT_TABLE ADD COLUMN NOTE_%1 VARCHAR(20)")
                        .arg(version),
                    QStringLiteral("INSERT INTO SYS_PROGRAM_TABLE(COMPOSE_ID,PROGRAM_ID,"
                                   "PROGRAM_NAME,ADD_RIGHT,BROWSE_RIGHT,PRINT_RIGHT,"
                                   "VERIFY_RIGHT) VALUES(1,%1,'%2','是','是','否','否')")
                        .arg(90 + version)
                        .arg(kAddedProgram)};
            }};
}

// Its first statement succeeds, its second cannot.
SchemaStep failingStep(int version)
{
    // The first statement creates KW_HALF_TABLE_n. failedStepIsRolledBack checks that this table
    // is gone, which shows the whole step was undone and not only the failing statement.
    return {version, [version](const QString&) {
                return QStringList{
                    QStringLiteral("CREATE TABLE KW_HALF_TABLE_%1 (HALF_ID INTEGER)").arg(version),
                    QStringLiteral("ALTER TABLE KW_NO_SUCH_TABLE ADD COLUMN HALF_ID INTEGER")};
            }};
}

bool hasTable(const QString& name)
{
    // The name is lowercased and matched case-insensitively, so it finds both a server's folded
    // table name and a file's uppercase one.
    return mainDb().tables().contains(name.toLower(), Qt::CaseInsensitive);
}

int recordedVersion()
{
    // The mark is read raw here, from SYS_SCHEMA_VERSION on a server or SQLite's user_version on a
    // file. This checks the stored value independently of ReadSchemaVersion.
    return GetSQLNumber(kDatabaseName,
                        onServer() ? QStringLiteral("SELECT SCHEMA_VERSION FROM SYS_SCHEMA_VERSION")
                                   : QStringLiteral("PRAGMA user_version"));
}

// The database as installations made before versions were recorded have
// it, with sample records: the committed file, or on the server today's
// installation with the demo, without its mark and the tables later steps add.
void makeVersionOneDatabase(const TestDatabase& db)
{
    // A server cannot take the committed fixture. Instead, today's demo installation is stripped
    // back: the version table and the two tables later steps add are dropped, and so are program
    // (1,4) and its rights, the row kLaterProgramRow describes.
    if (onServer()) {
        // An empty string from InstallDemoData means it succeeded.
        QCOMPARE(InstallDemoData(config::ReadAlias(kAliasName)), QString());
        RunSQL(kDatabaseName, QStringLiteral("DROP TABLE SYS_SCHEMA_VERSION"));
        RunSQL(kDatabaseName, QStringLiteral("DROP TABLE KW_PRINT_LOG_TABLE"));
        RunSQL(kDatabaseName, QStringLiteral("DROP TABLE KW_FAST_PRINTER_OFFSET_TABLE"));
        RunSQL(kDatabaseName, QStringLiteral("DELETE FROM SYS_PROGRAM_TABLE WHERE COMPOSE_ID = 1 "
                                             "AND PROGRAM_ID = 4"));
        RunSQL(kDatabaseName, QStringLiteral("DELETE FROM SYS_RIGHT_TABLE WHERE COMPOSE_ID = 1 "
                                             "AND PROGRAM_ID = 4"));
        return;
    }
    // The session is closed before the file is replaced and reopened afterwards, so kDatabaseName
    // points at the copied fixture.
    CloseSession();
    const QString file = SqliteFilePath(db.dbPath());
    QVERIFY(QFile::remove(file));
    QVERIFY(QFile::copy(QFINDTESTDATA(kVersionOneFixture), file));
    // The copy is set to owner read and write only, so it can be upgraded in place.
    QVERIFY(QFile(file).setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner));
    OpenKWfastDataBase();
}

using Columns = QMap<QString, QStringList>;

// The columns of today's schema that the tables of `connection` have: an
// older database lacks those later steps add.
Columns presentColumns(const QString& connection)
{
    // For each table of today's schema, the live connection's record is asked for that table's
    // columns. A missing table gives an empty record and so no entry, and everyRowWithAdded then
    // skips it.
    Columns present;
    const QSqlDatabase db = QSqlDatabase::database(connection);
    for (const TableDef& table : SchemaTables()) {
        // Server tables are looked up by lowercase name, and each column may match in either case.
        const QSqlRecord record = db.record(onServer() ? table.name.toLower() : table.name);
        for (const ColumnDef& column : table.columns)
            if (record.contains(column.name) || record.contains(column.name.toLower()))
                present[table.name] << column.name;
    }
    return present;
}

// Every row of every table of today's schema, only its columns (or those
// of `only`), as text.
QMap<QString, QStringList> everyRowWithAdded(const QString& connection, Columns only = {})
{
    // A caller can pass its own column map to compare only the columns an older database had, so
    // columns an upgrade adds do not change the rows.
    if (only.isEmpty())
        only = presentColumns(connection);
    QMap<QString, QStringList> rows;
    for (const TableDef& table : SchemaTables()) {
        const QStringList columns = only.value(table.name);
        if (columns.isEmpty()) // a table a later step adds
            continue;
        // The ORDER BY lists every selected position, for example "1,2,3" for three columns. Rows
        // therefore sort on all their values and line up the same way before and after.
        QStringList order;
        for (qsizetype i = 0; i < columns.size(); ++i)
            order << QString::number(i + 1);
        QSqlQuery query(QSqlDatabase::database(connection));
        if (!query.exec(
                QStringLiteral("SELECT %1 FROM %2 ORDER BY %3")
                    .arg(columns.join(QLatin1Char(',')), table.name, order.join(QLatin1Char(',')))))
            qFatal("%s", qPrintable(query.lastError().text()));
        QStringList& tableRows = rows[table.name];
        while (query.next()) {
            QStringList values;
            for (int i = 0; i < columns.size(); ++i) {
                const QVariant value = query.value(i);
                // NULL is written as <null> so it differs from an empty string, and blobs are
                // written as hex so the row stays text.
                values << (value.isNull() ? QStringLiteral("<null>")
                           : value.typeId() == QMetaType::QByteArray
                               ? QString::fromLatin1(value.toByteArray().toHex())
                               : value.toString());
            }
            // This pipe-joined form is what kLaterProgramRow, the rights match and
            // withoutPasscodes's split work on.
            tableRows << values.join(QLatin1Char('|'));
        }
    }
    return rows;
}

// Every row of every table of today's schema, only its columns, as text;
// the program rows the test steps add are left out and counted, and so is
// the row of the register's later program.
QMap<QString, QStringList> everyRow(const QString& connection, int* addedPrograms = nullptr,
                                    const Columns& only = {})
{
    // An upgrade from version one adds the later program row, so it is dropped first. removeIf
    // then drops the rows carrying kAddedProgram and counts them, one per synthetic step that ran.
    QMap<QString, QStringList> rows = everyRowWithAdded(connection, only);
    rows[QStringLiteral("SYS_PROGRAM_TABLE")].removeAll(kLaterProgramRow);
    const qsizetype added = rows[QStringLiteral("SYS_PROGRAM_TABLE")].removeIf(
        [](const QString& row) { return row.contains(kAddedProgram); });
    if (addedPrograms)
        *addedPrograms = int(added);
    return rows;
}

// The rows with the users' passcodes left out: an upgrade may hash them.
QMap<QString, QStringList> withoutPasscodes(QMap<QString, QStringList> rows)
{
    // The index comes from today's SYS_USER_TABLE definition, in the column order the row
    // snapshots also select.
    qsizetype column = -1;
    for (const TableDef& table : SchemaTables())
        if (table.name == QLatin1String("SYS_USER_TABLE"))
            for (qsizetype i = 0; i < table.columns.size(); ++i)
                if (table.columns[i].name == QLatin1String("USE_PASSWORD"))
                    column = i;
    for (QString& row : rows[QStringLiteral("SYS_USER_TABLE")]) {
        QStringList values = row.split(QLatin1Char('|'));
        // Only the passcode value is blanked. The separators stay, so the user's other fields
        // still compare.
        values[column].clear();
        row = values.join(QLatin1Char('|'));
    }
    return rows;
}

QByteArray fileBytes(const QString& path)
{
    QFile file(path);
    // A file that cannot be opened gives empty bytes.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace

void SchemaUpgradeTest::versionOfNewAndOldDatabases()
{
    TestDatabase db;
    QVERIFY(db.ok());
    {
        // A new installation carries its mark.
        QSqlDatabase connection = mainDb();
        // A fresh TestDatabase is at the target version, both by its raw mark and by
        // ReadSchemaVersion.
        QCOMPARE(recordedVersion(), TargetSchemaVersion());
        QCOMPARE(ReadSchemaVersion(connection), TargetSchemaVersion());
    }

    // Without the mark, the tables tell it is version 1; without them it is
    // none of ours.
    makeVersionOneDatabase(db);
    QSqlDatabase connection = mainDb();
    // A file keeps no version table, so this check only matters on a server.
    QVERIFY(!onServer() || !hasTable(QStringLiteral("SYS_SCHEMA_VERSION")));
    QCOMPARE(ReadSchemaVersion(connection), 1);
    // Dropping KW_CLIENT_TABLE removes what marks version one. ReadSchemaVersion then reports 0,
    // and UpgradeSchema returns a failure and runs no step.
    RunSQL(kDatabaseName, QStringLiteral("DROP TABLE KW_CLIENT_TABLE"));
    QCOMPARE(ReadSchemaVersion(connection), 0);
    QVERIFY(!UpgradeSchema(connection, {addingStep(2)}).failure.isEmpty());
    QVERIFY(!hasTable(QStringLiteral("KW_NOTE_TABLE_2")));
}

void SchemaUpgradeTest::upgradeKeepsEveryRow()
{
    TestDatabase db;
    makeVersionOneDatabase(db);
    // The demo data has at least 30 client rows, so an empty snapshot cannot make the comparison
    // pass.
    const QMap<QString, QStringList> before = everyRow(kDatabaseName);
    QVERIFY(before.value(QStringLiteral("KW_CLIENT_TABLE")).size() >= 30);

    QSqlDatabase connection = mainDb();
    const SchemaUpgrade upgrade = UpgradeSchema(connection, {addingStep(2), addingStep(3)});
    QCOMPARE(upgrade.failure, QString());
    QCOMPARE(upgrade.from, 1);
    QCOMPARE(upgrade.to, 3);
    QCOMPARE(ReadSchemaVersion(connection), 3);
    QCOMPARE(recordedVersion(), 3);

    // presentColumns lists only today's schema columns, so NOTE_2 and NOTE_3 are not selected, and
    // the rows the steps inserted are stripped.
    QCOMPARE(everyRow(kDatabaseName), before);
    QVERIFY(hasTable(QStringLiteral("KW_NOTE_TABLE_2")) &&
            hasTable(QStringLiteral("KW_NOTE_TABLE_3")));
    const QSqlRecord client = connection.record(onServer() ? QStringLiteral("kw_client_table")
                                                           : QStringLiteral("KW_CLIENT_TABLE"));
    QVERIFY(client.contains(QStringLiteral("note_2")) && client.contains(QStringLiteral("note_3")));
    // Program 93 is 90 + 3, the row the version-3 step inserted.
    QCOMPARE(GetSQLValue(kDatabaseName, QStringLiteral("SELECT PROGRAM_NAME FROM SYS_PROGRAM_TABLE "
                                                       "WHERE COMPOSE_ID = 1 AND PROGRAM_ID = 93")),
             kAddedProgram);

    // A second run has nothing left to do and copies nothing.
    const SchemaUpgrade again = UpgradeSchema(connection, {addingStep(2), addingStep(3)});
    QCOMPARE(again.failure, QString());
    QCOMPARE(again.from, 3);
    QCOMPARE(again.copyAside, QString());

    if (onServer()) {
        QCOMPARE(upgrade.copyAside, QString());
        return;
    }
    // The copy beside the file is the database as it was.
    QCOMPARE(QFileInfo(upgrade.copyAside).absolutePath(), QDir(db.dbPath()).absolutePath());
    QVERIFY(QFileInfo(upgrade.copyAside)
                .fileName()
                .startsWith(QStringLiteral("kwfast.sqlite.before-upgrade-1-")));
    // It holds every row, old passcodes too: its owner's alone.
    QCOMPARE(QFileInfo(upgrade.copyAside).permissions() &
                 (QFile::ReadGroup | QFile::WriteGroup | QFile::ReadOther | QFile::WriteOther),
             QFileDevice::Permissions());
    // The copy is opened on its own named connection and read-only, so checking it cannot change
    // it.
    const QString name = QStringLiteral("copy-aside");
    {
        QSqlDatabase copy = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
        copy.setDatabaseName(upgrade.copyAside);
        copy.setConnectOptions(QStringLiteral("QSQLITE_OPEN_READONLY"));
        QVERIFY(copy.open());
        QCOMPARE(ReadSchemaVersion(copy), 1);
        QVERIFY(!copy.tables().contains(QStringLiteral("KW_NOTE_TABLE_2")));
        // The copy matches the pre-upgrade snapshot because it was taken before step 2 ran.
        QCOMPARE(everyRow(name), before);
        copy.close();
    }
    // removeDatabase is called only after the QSqlDatabase handle has left its scope, as Qt
    // requires.
    QSqlDatabase::removeDatabase(name);
}

void SchemaUpgradeTest::realStepsKeepEveryRowAndHashPasscodes()
{
    TestDatabase db;
    makeVersionOneDatabase(db);
    // Users of the older version: passcodes kept plain, one of them the
    // default a new user gets; one already hashed at a logon in between.
    const struct
    {
        const char* id;
        const char* passcode;
        bool mustChange;
    } users[] = {{"A01", "old1", false},
                 {"B01", "qkzvbnty", true},
                 {"C01", "o'k \\%", false},
                 {"D01", "hashed", false}};
    // C01's passcode holds a quote, a backslash and a percent sign, and it must still match after
    // the upgrade hashes it.
    for (const auto& user : users)
        QVERIFY(RunSQL(kDatabaseName,
                       QStringLiteral("INSERT INTO SYS_USER_TABLE(USE_ID,USE_NAME,USE_PASSWORD,"
                                      "SYS_USER,STOP_RIGHT) VALUES(%1,'王五',%2,'否','有效')")
                           .arg(QuotedStr(QString::fromUtf8(user.id)),
                                QuotedStr(QString::fromUtf8(user.passcode)))));
    // D01 administers: the print log's right reaches him.
    QVERIFY(
        RunSQL(kDatabaseName,
               QStringLiteral("UPDATE SYS_USER_TABLE SET SYS_USER = '是' WHERE USE_ID = 'D01'")));
    // D01 gets the stored form a logon writes. Further down, this value must come through the
    // upgrade unchanged rather than be hashed twice.
    const QString hashedBefore = StoredPasscode(QStringLiteral("hashed"));
    QVERIFY(
        RunSQL(kDatabaseName,
               QStringLiteral("UPDATE SYS_USER_TABLE SET USE_PASSWORD = %1 WHERE USE_ID = 'D01'")
                   .arg(QuotedStr(hashedBefore))));
    // The old columns are kept so the later snapshot selects only these, and the new columns do
    // not make rows differ.
    const Columns oldColumns = presentColumns(kDatabaseName);
    // Passcodes are blanked in this snapshot and in the later one, because the upgrade replaces
    // them.
    const QMap<QString, QStringList> before = withoutPasscodes(everyRow(kDatabaseName));
    const QString file = SqliteFilePath(db.dbPath());
    // On a file the plain passcode can be found in the raw bytes before the upgrade, so its
    // absence afterwards carries weight.
    QVERIFY(onServer() || fileBytes(file).contains("old1"));
    {
        QSqlDatabase connection = mainDb();
        // No step list is given, so UpgradeSchema runs the real steps.
        const SchemaUpgrade upgrade = UpgradeSchema(connection);
        QCOMPARE(upgrade.failure, QString());
        QCOMPARE(upgrade.to, TargetSchemaVersion());
        QVERIFY(upgrade.to >= 3);
    }
    QMap<QString, QStringList> after =
        withoutPasscodes(everyRow(kDatabaseName, nullptr, oldColumns));
    const QMap<QString, QStringList> withAdded = everyRowWithAdded(kDatabaseName);
    // Its program is registered, and every administrator may delete its rows.
    QCOMPARE(withAdded[QStringLiteral("SYS_PROGRAM_TABLE")].count(kLaterProgramRow), 1);
    const int administrators = int(
        GetSQLNumber(kDatabaseName,
                     QStringLiteral("SELECT COUNT(*) FROM SYS_USER_TABLE WHERE SYS_USER = '是'")));
    // Rights rows for program (1,4) matching this text are removed and counted. There must be one
    // per administrator, D01 included, so the remaining rights compare equal to before.
    const qsizetype granted = after[QStringLiteral("SYS_RIGHT_TABLE")].removeIf(
        [](const QString& row) { return row.contains(QStringLiteral("|1|4|是|是|是|")); });
    QCOMPARE(int(granted), administrators);
    QVERIFY(administrators > 0);
    // The print log and the printers' offsets arrive empty, with every column
    // of a new installation's.
    for (const char* table : {"KW_PRINT_LOG_TABLE", "KW_FAST_PRINTER_OFFSET_TABLE"}) {
        QVERIFY(!before.contains(QString::fromLatin1(table)));
        QVERIFY(withAdded.contains(QString::fromLatin1(table)));
        QCOMPARE(withAdded.value(QString::fromLatin1(table)), QStringList());
    }
    // With the new rights, the passcodes and the new columns left out, every other row is
    // unchanged.
    QCOMPARE(after, before);

    // Only hashes are stored, none of them twice; every user logs on as
    // before, and the default still has to be changed.
    QCOMPARE(GetSQLNumber(kDatabaseName,
                          QStringLiteral("SELECT COUNT(*) FROM SYS_USER_TABLE WHERE "
                                         "SUBSTRING(USE_PASSWORD FROM 1 FOR 10) <> '$argon2id$'")),
             0.0);
    QCOMPARE(GetSQLValue(kDatabaseName, QStringLiteral("SELECT USE_PASSWORD FROM SYS_USER_TABLE "
                                                       "WHERE USE_ID = 'D01'")),
             hashedBefore);
    // Each old passcode still logs on and a wrong one does not. Only B01, who had the default,
    // must change it.
    for (const auto& user : users) {
        const QString id = QString::fromUtf8(user.id);
        QVERIFY2(PasscodeMatches(id, QString::fromUtf8(user.passcode)), user.id);
        QVERIFY2(!PasscodeMatches(id, QStringLiteral("old2")), user.id);
        QCOMPARE(MustChangePasscode(id), user.mustChange);
    }
    if (!onServer()) {
        // Nor does the file keep the plain text where the rows were.
        CloseKWfastDataBase();
        const QByteArray bytes = fileBytes(file);
        QVERIFY(!bytes.isEmpty());
        QVERIFY(!bytes.contains("old1") && !bytes.contains("o'k"));
        OpenKWfastDataBase();
    }
    // An Argon2id string (up to 128 characters) fits the upgraded column.
    const QString wide = QString(128, u'x');
    QVERIFY(RunSQL(kDatabaseName,
                   QStringLiteral("UPDATE SYS_USER_TABLE SET USE_PASSWORD = '%1' WHERE USE_ID = "
                                  "'A01'")
                       .arg(wide)));
    QCOMPARE(GetSQLValue(kDatabaseName, QStringLiteral("SELECT USE_PASSWORD FROM SYS_USER_TABLE "
                                                       "WHERE USE_ID = 'A01'")),
             wide);
}

// What every courier's layout puts on paper for every record, as text.
QStringList printedLayouts()
{
    // Every client record is laid out with every courier's layout at 600 dpi, and each run's
    // courier, field, font, size, position and text are recorded. Two calls can then compare
    // printing before and after a schema change.
    QStringList pages;
    TKWQuery records;
    records.SetTableName(QStringLiteral("KW_CLIENT_TABLE"));
    records.SQL = QStringLiteral("SELECT * FROM KW_CLIENT_TABLE ORDER BY CLIENT_RECORD_ID");
    records.OpenData();
    TKWQuery couriers;
    couriers.SetTableName(QStringLiteral("KW_FAST_NAME_TABLE"));
    couriers.SQL = QStringLiteral("SELECT * FROM KW_FAST_NAME_TABLE ORDER BY FAST_ID");
    couriers.OpenData();
    QTemporaryDir dir;
    // The PDF writer is only the device passed to ComputeWaybillRuns. Its file lives in a
    // temporary directory that is discarded.
    QPdfWriter page(dir.filePath(QStringLiteral("m.pdf")));
    page.setResolution(600);
    const QHash<QString, QString> sender = ReadSenderRow();
    // Couriers form the outer loop and records the inner one. Both queries are ordered, so two
    // calls produce lists that line up.
    for (couriers.First(); !couriers.Eof(); couriers.Next()) {
        const WaybillCourier courier = CourierFromRow(couriers);
        const QList<WaybillField> fields = ReadPrintFields(courier.fastId);
        for (records.First(); !records.Eof(); records.Next())
            for (const WaybillRun& run :
                 ComputeWaybillRuns(courier, fields, RecordValues(records, sender),
                                    WaybillScale::printer(600, 600), WaybillMode::Printer, &page))
                pages << QStringLiteral("%1 %2 %3 %4 %5,%6 %7")
                             .arg(courier.fastId, run.fieldName, run.fontName)
                             .arg(run.pointSize)
                             .arg(run.topLeft.x())
                             .arg(run.topLeft.y())
                             .arg(run.text);
    }
    return pages;
}

void SchemaUpgradeTest::versionThreeLayoutsPrintAsBefore()
{
    TestDatabase db;
    makeVersionOneDatabase(db);
    QSqlDatabase connection = mainDb();
    SchemaSteps toThree = SchemaUpgradeSteps();
    // Only the real steps up to version 3 are kept, which yields a version-three database to print
    // from.
    toThree.removeIf([](const SchemaStep& step) { return step.version > 3; });
    QCOMPARE(UpgradeSchema(connection, toThree).failure, QString());
    QCOMPARE(ReadSchemaVersion(connection), 3);
    const QStringList before = printedLayouts();
    // There must be more than 100 runs, so an empty list cannot make the final comparison pass.
    QVERIFY(before.size() > 100);

    QCOMPARE(UpgradeSchema(connection).failure, QString());
    QCOMPARE(ReadSchemaVersion(connection), TargetSchemaVersion());
    const QSqlRecord print =
        connection.record(onServer() ? QStringLiteral("kw_fast_name_print_table")
                                     : QStringLiteral("KW_FAST_NAME_PRINT_TABLE"));
    // After the later steps, the print table must have every column LayoutItemColumns defines, in
    // either case.
    for (const ColumnDef& column : LayoutItemColumns())
        QVERIFY2(print.contains(column.name.toLower()) || print.contains(column.name),
                 qPrintable(column.name));
    // Runs, positions and texts must be the same: the later steps must not change how existing
    // layouts print.
    QCOMPARE(printedLayouts(), before);
}

void SchemaUpgradeTest::stepAddsTheRegistersMissingPrograms()
{
    TestDatabase db;
    makeVersionOneDatabase(db);
    // An installation made before one of the register's programs existed.
    QVERIFY(RunSQL(kDatabaseName, QStringLiteral("DELETE FROM SYS_PROGRAM_TABLE "
                                                 "WHERE COMPOSE_ID = 2 AND PROGRAM_ID = 2")));
    const QMap<QString, QStringList> before = everyRow(kDatabaseName);
    QSqlDatabase connection = mainDb();
    QCOMPARE(UpgradeSchema(connection, {addingStep(2), addingStep(3)}).failure, QString());
    QMap<QString, QStringList> after = everyRow(kDatabaseName);
    // Added once, with the rights the register offers; nothing else changed.
    QVERIFY(after[QStringLiteral("SYS_PROGRAM_TABLE")].removeOne(
        QStringLiteral("2|2|数据恢复|否|是|否|否")));
    QCOMPARE(after, before);
}

void SchemaUpgradeTest::failedStepIsRolledBack()
{
    TestDatabase db;
    makeVersionOneDatabase(db);
    const QMap<QString, QStringList> before = everyRow(kDatabaseName);
    QSqlDatabase connection = mainDb();
    const SchemaUpgrade upgrade =
        UpgradeSchema(connection, {addingStep(2), failingStep(3), addingStep(4)});
    // The failure text names the table of the failing statement.
    QVERIFY(upgrade.failure.contains(QStringLiteral("KW_NO_SUCH_TABLE"), Qt::CaseInsensitive));
    // The step before it stays; nothing of it or after it remains.
    QCOMPARE(upgrade.to, 2);
    QCOMPARE(ReadSchemaVersion(connection), 2);
    QVERIFY(hasTable(QStringLiteral("KW_NOTE_TABLE_2")));
    QVERIFY(!hasTable(QStringLiteral("KW_HALF_TABLE_3")));
    QVERIFY(!hasTable(QStringLiteral("KW_NOTE_TABLE_4")));
    QCOMPARE(everyRow(kDatabaseName), before);
    // The connection is usable again, and a mended step list goes on.
    const SchemaUpgrade mended = UpgradeSchema(connection, {addingStep(2), addingStep(3)});
    QCOMPARE(mended.failure, QString());
    QCOMPARE(ReadSchemaVersion(connection), 3);
}

void SchemaUpgradeTest::stepRunsOnceForTwoDesks()
{
    TestDatabase db;
    makeVersionOneDatabase(db);
    SecondDesk desk2;
    QSqlDatabase first = mainDb();
    QSqlDatabase second = QSqlDatabase::database(SecondDesk::connection());
    // Both desks found version 1 at their start; the step's CREATE TABLE
    // would fail if the second ran it again.
    QCOMPARE(ReadSchemaVersion(second), 1);
    // Run on two connections, only the first returns true. The second returns false, yet both then
    // read version 2.
    QVERIFY(RunSchemaStep(first, addingStep(2)));
    QVERIFY(!RunSchemaStep(second, addingStep(2)));
    QCOMPARE(ReadSchemaVersion(second), 2);
    // Program 92 is 90 + 2, and a single row proves the insert ran once.
    QCOMPARE(GetSQLNumber(kDatabaseName, QStringLiteral("SELECT COUNT(*) FROM SYS_PROGRAM_TABLE "
                                                        "WHERE PROGRAM_ID = 92")),
             1.0);
}

void SchemaUpgradeTest::stepsPassOverWhatIsThereAlready_data()
{
    // Each row's statements run on the version-one database before the upgrade.
    QTest::addColumn<QStringList>("byHand"); // run on the old database first
    QTest::newRow("a column a step adds")
        << QStringList{"ALTER TABLE KW_FAST_NAME_TABLE ADD COLUMN NUMBER_PATTERN VARCHAR(30)",
                       "ALTER TABLE KW_FAST_NAME_PRINT_TABLE ADD COLUMN ITEM_KIND VARCHAR(10)"};
    QTest::newRow("a table a step adds, with some of its columns and an index")
        << QStringList{"CREATE TABLE KW_PRINT_LOG_TABLE (PRINT_LOG_ID VARCHAR(40) NOT NULL "
                       "PRIMARY KEY, PRINT_TIME VARCHAR(19))",
                       "CREATE INDEX KW_PRINT_LOG_TIME_IDX ON KW_PRINT_LOG_TABLE (PRINT_TIME)"};
    QTest::newRow("an index a step adds")
        << QStringList{"CREATE INDEX KW_CLIENT_FAST_ID_IDX ON KW_CLIENT_TABLE (FAST_ID)"};
    // LATER: the version of the test's own step after the real ones.
    QTest::newRow("a later step's table and column")
        << QStringList{"CREATE TABLE KW_NOTE_TABLE_LATER (NOTE_ID VARCHAR(10) NOT NULL PRIMARY "
                       "KEY, NOTE_TEXT VARCHAR(60))",
                       "ALTER TABLE KW_CLIENT_TABLE ADD COLUMN NOTE_LATER VARCHAR(20)"};
}

// What a step adds may be there already: made by hand, or left by a run
// that was cut off. The step passes over it and the upgrade goes on.
void SchemaUpgradeTest::stepsPassOverWhatIsThereAlready()
{
    QFETCH(QStringList, byHand);
    TestDatabase db;
    makeVersionOneDatabase(db);
    QSqlDatabase connection = mainDb();
    SchemaSteps steps = SchemaUpgradeSteps();
    // last is one past today's target, so the synthetic step comes after every real one. For a
    // target of 5 it would be 6, giving KW_NOTE_TABLE_6 and NOTE_6.
    const int last = TargetSchemaVersion(steps) + 1;
    for (QString sql : byHand) {
        sql.replace(QStringLiteral("LATER"), QString::number(last));
        QSqlQuery query(connection);
        // The server's old database has today's columns and indexes already.
        QVERIFY2(query.exec(sql) || (onServer() && (sql.contains(QStringLiteral("COLUMN")) ||
                                                    sql.contains(QStringLiteral("INDEX")))),
                 qPrintable(query.lastError().text()));
    }
    const Columns oldColumns = presentColumns(kDatabaseName);
    const QMap<QString, QStringList> before = everyRow(kDatabaseName);
    // The synthetic step is appended after the hand-run statements, so its table and column may
    // already exist.
    steps << addingStep(last);

    const SchemaUpgrade upgrade = UpgradeSchema(connection, steps);
    QCOMPARE(upgrade.failure, QString());
    QCOMPARE(ReadSchemaVersion(connection), last);
    // The operators' rows are as they were.
    int added = 0;
    const QMap<QString, QStringList> after = everyRow(kDatabaseName, &added, oldColumns);
    // Exactly one added program row shows the synthetic step's insert ran once.
    QCOMPARE(added, 1);
    // Only these three operators' tables are compared, because the real steps change others.
    for (const char* table : {"KW_CLIENT_TABLE", "KW_FAST_NAME_TABLE", "KW_FAST_NAME_PRINT_TABLE"})
        QCOMPARE(after.value(QString::fromLatin1(table)), before.value(QString::fromLatin1(table)));
    // Every table has every column of a new installation's, the step's too.
    for (const TableDef& table : SchemaTables()) {
        const QSqlRecord record = connection.record(onServer() ? table.name.toLower() : table.name);
        for (const ColumnDef& column : table.columns)
            QVERIFY2(record.contains(column.name) || record.contains(column.name.toLower()),
                     qPrintable(table.name + u'.' + column.name));
    }
    const QSqlRecord client = connection.record(onServer() ? QStringLiteral("kw_client_table")
                                                           : QStringLiteral("KW_CLIENT_TABLE"));
    const QString note = QStringLiteral("NOTE_%1").arg(last);
    QVERIFY(client.contains(note) || client.contains(note.toLower()));
    QVERIFY(hasTable(QStringLiteral("KW_NOTE_TABLE_%1").arg(last)));
}

void SchemaUpgradeTest::startupAsksBeforeUpgrading_data()
{
    QTest::addColumn<bool>("answer");
    QTest::newRow("yes") << true;
    QTest::newRow("no") << false;
}

void SchemaUpgradeTest::startupAsksBeforeUpgrading()
{
    QFETCH(bool, answer);
    TestDatabase db;
    makeVersionOneDatabase(db);
    const QString file = SqliteFilePath(db.dbPath());
    // The database is closed so the file's bytes and the folder listing are taken as they were
    // before PrepareSchema opens it.
    CloseKWfastDataBase();
    const QByteArray bytes = fileBytes(file);
    const QStringList folder = QDir(db.dbPath()).entryList(QDir::Files);

    // ScriptedPrompter answers each prompt from its queue. takeTexts returns the texts shown since
    // its last call.
    ScriptedPrompter prompts;
    prompts.answers.enqueue(answer);
    // Yes upgrades the database and gives Ready; no leaves it untouched and gives Declined.
    QCOMPARE(PrepareSchema({addingStep(2)}), answer ? SchemaCheck::Ready : SchemaCheck::Declined);
    QCOMPARE(prompts.takeTexts(), QStringList{upgradeQuestion()});
    {
        QSqlDatabase connection = mainDb();
        QCOMPARE(ReadSchemaVersion(connection), answer ? 2 : 1);
        QCOMPARE(hasTable(QStringLiteral("KW_NOTE_TABLE_2")), answer);
    }
    if (answer) {
        // Current now: the next start asks nothing.
        QCOMPARE(PrepareSchema({addingStep(2)}), SchemaCheck::Ready);
        QCOMPARE(prompts.takeTexts(), QStringList());
        return;
    }
    // After a no, on a file neither the bytes nor the folder listing changed, so no copy was kept
    // aside.
    CloseKWfastDataBase();
    if (!onServer()) {
        QCOMPARE(fileBytes(file), bytes);
        QCOMPARE(QDir(db.dbPath()).entryList(QDir::Files), folder);
    }
    OpenKWfastDataBase();
    QVERIFY(!hasTable(QStringLiteral("SYS_SCHEMA_VERSION")));
}

void SchemaUpgradeTest::copyAsideIsToldAndMayBeRemoved_data()
{
    QTest::addColumn<int>("from");
    QTest::addColumn<bool>("remove");
    QTest::addColumn<QString>("holds");
    // The text shown depends on what the copy holds: one from version one has plain passcodes, one
    // from version 3 does not.
    const QString plain = QStringLiteral("其中有升级前的全部数据，也有旧版本未加密保存的用户口令");
    QTest::newRow("plain passcodes, removed") << 1 << true << plain;
    QTest::newRow("plain passcodes, kept") << 1 << false << plain;
    QTest::newRow("hashed passcodes, removed")
        << 3 << true << QStringLiteral("其中有升级前的全部数据");
}

// The copy kept aside before the upgrade holds what the upgrade removed
// (plain passcodes among it): once the upgraded database has opened, the
// operator is told where it is and what it holds, and may remove it.
void SchemaUpgradeTest::copyAsideIsToldAndMayBeRemoved()
{
    QFETCH(int, from);
    QFETCH(bool, remove);
    QFETCH(QString, holds);
    TestDatabase db;
    makeVersionOneDatabase(db);
    SchemaSteps steps = SchemaUpgradeSteps();
    // For from 3, the database is first raised to version 3, and the copies that run left are
    // deleted. The only copy left is then the one PrepareSchema makes.
    if (from > 1) {
        SchemaSteps toFrom = steps;
        toFrom.removeIf([from](const SchemaStep& step) { return step.version > from; });
        QSqlDatabase connection = mainDb();
        QCOMPARE(UpgradeSchema(connection, toFrom).failure, QString());
        for (const QString& copy :
             QDir(db.dbPath()).entryList({QStringLiteral("*.before-upgrade-*")}, QDir::Files))
            QVERIFY(QFile::remove(QDir(db.dbPath()).filePath(copy)));
    }
    CloseKWfastDataBase();

    ScriptedPrompter prompts;
    prompts.answers.enqueue(true); // the upgrade
    SchemaUpgrade upgrade;
    // PrepareSchema fills upgrade with what it did, including the version it started from.
    QCOMPARE(PrepareSchema(steps, &upgrade), SchemaCheck::Ready);
    QCOMPARE(upgrade.from, from);
    OpenSession();
    // The upgrade question is discarded, so only the offer is checked.
    prompts.takeTexts();
    if (onServer()) {
        // Nothing kept aside, nothing to tell.
        OfferToRemoveUpgradeCopy(upgrade);
        QCOMPARE(prompts.takeTexts(), QStringList());
        return;
    }
    const QString copy = upgrade.copyAside;
    QVERIFY(QFileInfo::exists(copy));
    prompts.answers.enqueue(remove);
    // The queued answer decides whether the copy survives. In both rows the database file itself
    // stays.
    OfferToRemoveUpgradeCopy(upgrade);
    QCOMPARE(prompts.takeTexts(),
             QStringList{QStringLiteral("数据库已升级。升级前的数据库保存在 %1，%2。"
                                        "升级后的数据库已正常打开，是否删除这个升级前的数据库？")
                             .arg(copy, holds)});
    QCOMPARE(QFileInfo::exists(copy), !remove);
    QVERIFY(QFileInfo::exists(SqliteFilePath(db.dbPath())));
}

void SchemaUpgradeTest::newerDatabaseIsRefused()
{
    TestDatabase db;
    QSqlDatabase connection = mainDb();
    // MarkSchemaVersionSql gives this driver's statements that write version 5, above the target
    // of 2 of the one-step list.
    for (const QString& sql : MarkSchemaVersionSql(connection.driverName(), 5))
        RunSQL(kDatabaseName, sql);
    const QMap<QString, QStringList> before = everyRow(kDatabaseName);

    ScriptedPrompter prompts;
    // The database is refused with the same text both at startup and by UpgradeSchema directly.
    // Its mark and rows stay as they were.
    QCOMPARE(PrepareSchema({addingStep(2)}), SchemaCheck::Refused);
    QCOMPARE(prompts.takeTexts(),
             QStringList{QStringLiteral("数据库的版本(5)比本程序新(2),请升级本程序")});
    const SchemaUpgrade upgrade = UpgradeSchema(connection, {addingStep(2)});
    QCOMPARE(upgrade.failure, QStringLiteral("数据库的版本(5)比本程序新(2),请升级本程序"));
    QCOMPARE(ReadSchemaVersion(connection), 5);
    QVERIFY(!hasTable(QStringLiteral("KW_NOTE_TABLE_2")));
    QCOMPARE(everyRow(kDatabaseName), before);
}

void SchemaUpgradeTest::upgradeTool()
{
    TestDatabase db;
    QString errors;
    // run starts the built tool with KWFAST_HOME set to the test's home, keeps its stderr in
    // errors and returns its exit code.
    auto run = [&](const QStringList& args) {
        const ToolRun tool =
            RunTool(BuiltProgram(QStringLiteral("kwfast-initdb")),
                    ToolCall(args).withEnv(QStringLiteral("KWFAST_HOME"), db.home()));
        errors = tool.err;
        return tool.exitCode;
    };
    // A server is given as --postgres with its address, a file as the database folder.
    const QStringList target =
        onServer() ? QStringList{QStringLiteral("--upgrade"), QStringLiteral("--postgres"),
                                 TestDatabase::serverAddress()}
                   : QStringList{QStringLiteral("--upgrade"), db.dbPath()};
    makeVersionOneDatabase(db);
    // The tool's runs then find the database closed by this test's session.
    CloseKWfastDataBase();
    const int targetVersion = TargetSchemaVersion();
    // The first run upgrades from version 1, and on a file it reports the copy with its 0600 mode.
    QCOMPARE(run(target), 0);
    QVERIFY2(errors.contains(QStringLiteral("数据库已从版本 1 升级到版本 %1").arg(targetVersion)),
             qPrintable(errors));
    // The copy it kept aside, with who may read it.
    const bool toldCopy = errors.contains(QStringLiteral("升级前的数据库: %1.before-upgrade-1-")
                                              .arg(SqliteFilePath(db.dbPath()))) &&
                          errors.contains(QStringLiteral(" (0600)"));
    QVERIFY2(onServer() || toldCopy, qPrintable(errors));
    QVERIFY2(onServer() ||
                 errors.contains(QStringLiteral("其中有升级前的全部数据，也有旧版本未加密保存的用户"
                                                "口令；确认升级后的数据库正常后请删除它")),
             qPrintable(errors));
    // The second run finds the database current and still exits with 0.
    QCOMPARE(run(target), 0);
    QVERIFY2(errors.contains(QStringLiteral("数据库已经是最新版本(%1)").arg(targetVersion)),
             qPrintable(errors));
    OpenKWfastDataBase();

    // Marked 99, the database is newer than the tool, so the tool exits with 1 and names both
    // versions.
    for (const QString& sql : MarkSchemaVersionSql(mainDb().driverName(), 99))
        RunSQL(kDatabaseName, sql);
    CloseKWfastDataBase();
    QCOMPARE(run(target), 1);
    QVERIFY2(errors.contains(
                 QStringLiteral("数据库的版本(99)比本程序新(%1),请升级本程序").arg(targetVersion)),
             qPrintable(errors));

    // A folder that does not exist fails with 1. A missing target, --demo together with --upgrade,
    // or --postgres with no address each give 2.
    QCOMPARE(run({QStringLiteral("--upgrade"), db.home() + QStringLiteral("/nowhere")}), 1);
    QCOMPARE(run({QStringLiteral("--upgrade")}), 2);
    QCOMPARE(run({QStringLiteral("--upgrade"), QStringLiteral("--demo"), db.dbPath()}), 2);
    QCOMPARE(run({QStringLiteral("--upgrade"), QStringLiteral("--postgres")}), 2);
    OpenKWfastDataBase();
}

// QTEST_MAIN supplies main(), and the .moc include compiles the Q_OBJECT class declared in this
// .cpp file.
QTEST_MAIN(SchemaUpgradeTest)
#include "tst_schema_upgrade.moc"
