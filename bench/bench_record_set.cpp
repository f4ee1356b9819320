// Measures the shipment record set on a table of 100 000 rows: opening all
// rows, saving a new row with the main window's rules, and the memory the
// open rows cost; compares the opening with the sqlite3 program reading the
// same rows.
#include "bench_server.h"
#include "bench_setup.h"

#include "data/connection.h"
#include "data/record_set.h"
#include "platform/clock.h"
#include "platform/config.h"
#include "platform/prompts.h"
#include "session/app_globals.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QSqlQuery>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <cstdio>

namespace {

// kRows is the number of rows fillTable inserts.
constexpr int kRows = 100000;
// kSaves is the number of append-and-save rounds timed in main; it is also the divisor for the
// per-row time.
constexpr int kSaves = 200;

// Fills KW_CLIENT_TABLE on the kDatabaseName connection with kRows made-up rows, reusing one
// prepared statement. The connection must already be open through OpenBenchDatabase.
void fillTable()
{
    QSqlDatabase db = QSqlDatabase::database(kDatabaseName);
    // With a single transaction, all kRows inserts are committed once at 75 instead of one at a
    // time.
    db.transaction();
    QSqlQuery insert(db);
    insert.prepare(QStringLiteral(
        "INSERT INTO KW_CLIENT_TABLE (CLIENT_RECORD_ID, CLIENT_ORDER_ID, CLIENT_ORDER_DATE, "
        "CLIENT_NAME, CLIENT_PHONE, CLIENT_HANDSET_PHONE, CLIENT_ADD, CLIENT_POSTCODE, FAST_NAME, "
        "FAST_ID, FAST_MONEY, CLIENT_EMPLOYEE_NAME, TEXT_FIELD1, TEXT_FIELD2, TEXT_FIELD3, "
        "TEXT_NOTE, CLIENT_POSTCODE_WIDTH, STATUS, VERIFY_NAME, VERIFY_DATE, CREATE_NAME, "
        "CREATE_DATE) VALUES (?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?)"));
    // Rows are 900 s (15 minutes) apart starting at 2022-01-01 08:00, so row 4 falls at 09:00 and
    // row 99999 about 1042 days after the start.
    const QDateTime start(QDate(2022, 1, 1), QTime(8, 0));
    for (int i = 0; i < kRows; ++i) {
        const QDateTime at = start.addSecs(qint64(i) * 900);
        const QString date = at.date().toString(QStringLiteral("yyyy-MM-dd"));
        // The 22 values follow the column order of the INSERT. For i = 0 the record id is
        // "220101080000" and the order id is "202201" plus "0000". The order suffix wraps every
        // 10000 rows. FAST_MONEY runs from 12.5 to 31.5, only every fifth row has a TEXT_NOTE, and
        // the status and courier alternate on i % 4 and i % 3.
        const QVariant values[] = {
            at.toString(QStringLiteral("yyMMddHHmmss")),
            at.toString(QStringLiteral("yyyyMM")) +
                QString::number(i % 10000).rightJustified(4, u'0'),
            date,
            QStringLiteral("收件人%1").arg(i),
            QStringLiteral("021-6%1").arg(i, 7, 10, QLatin1Char('0')),
            QStringLiteral("139%1").arg(i, 8, 10, QLatin1Char('0')),
            QStringLiteral("上海市浦东新区世纪大道%1号金茂大厦%2室").arg(i % 2000).arg(i % 97),
            QStringLiteral("200120"),
            i % 3 ? QStringLiteral("顺丰速运") : QStringLiteral("圆通快递"),
            QStringLiteral("SF%1").arg(i, 10, 10, QLatin1Char('0')),
            12.5 + i % 20,
            QStringLiteral("李四"),
            QStringLiteral("凯维贸易有限公司"),
            QStringLiteral("上海"),
            QStringLiteral("上海"),
            i % 5 ? QString() : QStringLiteral("易碎品，请轻放"),
            3.0,
            i % 4 ? QStringLiteral("已打单") : QStringLiteral("未打单"),
            QStringLiteral("王五"),
            date,
            QStringLiteral("王五"),
            date,
        };
        for (const QVariant& v : values)
            insert.addBindValue(v);
        insert.exec();
    }
    db.commit();
}

} // namespace

int main(int argc, char** argv)
{
    // Forcing the offscreen platform lets the QApplication below start with no display attached.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QStringList args = app.arguments();
    // The constructor removes `--postgres [URI]` from args, so it must run before anything else
    // reads the argument list.
    BenchServer server(args);
    // An empty string means a SQLite file, a URL means a fresh PostgreSQL database, and no value
    // means creating that database failed, which ends the run with exit code 1.
    const std::optional<QString> database =
        server.databaseFor(QStringLiteral("kwbench_record_set"));
    if (!database)
        return 1;
    const QString& address = *database;
    QTemporaryDir home;
    if (!OpenBenchDatabase(home, false, address))
        return 1;
    // The only use of this folder is finding the SQLite file for the sqlite3 client through
    // SqliteFilePath.
    const QString folder = home.filePath(QStringLiteral("data"));
    // Installing the counting prompter before any data work means every message shown from here on
    // is counted, and the check at 158 fails the run if there were any.
    CountingPrompter prompts;
    SetPrompter(&prompts);

    QElapsedTimer timer;
    timer.start();
    fillTable();
    std::printf("rows=%d generated in %.2f s\n", kRows, timer.elapsed() / 1000.0);

    // The engine's own command-line client reading every row, for scale.
    double sqliteSeconds = 0;
    // Under --postgres the client is psql, given the database URL and `-c`; otherwise it is
    // sqlite3, given the file and the query. If the program is not on PATH, sqliteSeconds stays 0
    // and the ratio prints as 0.
    const QString client = QStandardPaths::findExecutable(
        server.wanted() ? QStringLiteral("psql") : QStringLiteral("sqlite3"));
    if (!client.isEmpty()) {
        QProcess cli;
        // Sending output to the null device keeps terminal or file writing out of the timed read.
        cli.setStandardOutputFile(QProcess::nullDevice());
        timer.start();
        const QString select = QStringLiteral("SELECT * FROM KW_CLIENT_TABLE");
        cli.start(client, server.wanted() ? QStringList{address, QStringLiteral("-c"), select}
                                          : QStringList{SqliteFilePath(folder), select});
        // A timeout of -1 waits as long as the client takes.
        cli.waitForFinished(-1);
        sqliteSeconds = timer.nsecsElapsed() / 1e9;
        std::printf("%s read: %.3f s\n", qPrintable(QFileInfo(client).fileName()), sqliteSeconds);
    }

    // Resident memory is sampled just before and just after OpenData, so the difference printed at
    // 126 is charged to the loaded rows.
    const double rssBefore = residentMb();
    TKWQuery query;
    query.SetTableName(QStringLiteral("KW_CLIENT_TABLE"));
    timer.start();
    query.OpenData();
    const double openSeconds = timer.nsecsElapsed() / 1e9;
    const double rss = residentMb();
    std::printf("OpenData: %d rows in %.3f s, resident %.1f MB (%.1f MB for the rows)\n",
                query.RecordCount(), openSeconds, rss, rss - rssBefore);

    // These are pinned to 2024-03-05, the same day as the fixed clock used in the save loop.
    query.YearMonth = QStringLiteral("202403");
    query.Day = QStringLiteral("20240305");
    query.SetInsertData(
        {InsertRule(QStringLiteral("CREATE_NAME"), QStringLiteral("A"), QStringLiteral("王五")),
         InsertRule(QStringLiteral("CREATE_DATE"), QStringLiteral("A"),
                    QStringLiteral("2024-03-05")),
         InsertRule(QStringLiteral("CLIENT_ORDER_DATE"), QStringLiteral("A"),
                    QStringLiteral("2024-03-05")),
         InsertRule(QStringLiteral("CLIENT_RECORD_ID"), QStringLiteral("T"), QString(), 12),
         InsertRule(QStringLiteral("STATUS"), QStringLiteral("A"), QStringLiteral("未打单")),
         InsertRule(QStringLiteral("CLIENT_POSTCODE_WIDTH"), QStringLiteral("A"),
                    QStringLiteral("3")),
         InsertRule(QStringLiteral("CLIENT_ORDER_ID"), QStringLiteral("M"), QString(), 10)});
    // Both checks are uniqueness checks. A duplicate would show a message, which the prompter
    // counts and which turns into exit code 1.
    query.SetCheckData(
        {UniqueCheck(QStringLiteral("KW_CLIENT_TABLE"), QStringLiteral("CLIENT_RECORD_ID"),
                     QStringLiteral("纪录编号重复")),
         UniqueCheck(QStringLiteral("KW_CLIENT_TABLE"), QStringLiteral("CLIENT_ORDER_ID"),
                     QStringLiteral("订单编号重复"))});
    // Each save moves the fixed clock forward one second, so the 200 saves run from 09:00:01 to
    // 09:03:20 and no two see the same time.
    QDateTime now(QDate(2024, 3, 5), QTime(9, 0));
    timer.start();
    for (int i = 0; i < kSaves; ++i) {
        now = now.addSecs(1);
        SetFixedDateTime(now);
        // Each round appends a row, sets one field on it, and saves it, in that order.
        query.AppendData();
        query.SetFieldText(QStringLiteral("CLIENT_NAME"), QStringLiteral("新收件人"));
        query.SaveData();
    }
    // This is the average per row: total nanoseconds / 1e6 / kSaves. For example, 400 ms over 200
    // saves gives 2.00.
    const double saveMs = timer.nsecsElapsed() / 1e6 / kSaves;
    std::printf("AppendData+SaveData: %.2f ms per row (%d rows)\n", saveMs, kSaves);
    // The timings have already been printed, but any message shown during the run still makes the
    // exit code 1.
    if (prompts.shown > 0) {
        std::fprintf(stderr, "unexpected messages: %d\n", prompts.shown);
        return 1;
    }
    // This is OpenData time over the client's read time; for example, 0.9 s against 0.3 s prints
    // 3.00. It is 0 when no client ran.
    const double ratio = sqliteSeconds > 0 ? openSeconds / sqliteSeconds : 0;
    std::printf("open_s=%.3f open_ratio=%.2f save_ms=%.2f rss_mb=%.1f\n", openSeconds, ratio,
                saveMs, rss);
    // The prompter is cleared before `prompts`, a local, is destroyed, so nothing is left pointing
    // at it.
    SetPrompter(nullptr);
    CloseSession();
    return 0;
}
