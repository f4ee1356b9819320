#include "data/connection.h"
#include "data/dialect.h"
#include "data/record_rows.h"
#include "data/row_window.h"
#include "second_desk.h"
#include "test_database.h"
#include "visit_order.h"

#include <QPointer>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QThread>
#include <QtTest>

// The rows of a windowed list, read in segments by their order key, while
// another desk adds and deletes rows at the borders of the segments.
class RowWindowTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void init();
    void cleanup();
    void readsEveryRowOnce_data();
    void readsEveryRowOnce();
    void anotherDeskAtASegmentBorder_data();
    void anotherDeskAtASegmentBorder();
    void pagesOnlyByAKeyNoRowsShare_data();
    void pagesOnlyByAKeyNoRowsShare();
    void backgroundSum_data();
    void backgroundSum();

private:
    std::unique_ptr<TestDatabase> m_db;
};

namespace {

// Opening holds the first segment and the row after it (0..256); reading
// on from there, the next segment ends at 513.
constexpr int kRows = 700;
const QString kTable = QStringLiteral("KW_CLIENT_TABLE");
const QString kKey = QStringLiteral("CLIENT_RECORD_ID");
const QString kMarch = QStringLiteral("CLIENT_ORDER_DATE >= DATE '03/01/2024'");

QString key(int n)
{
    return QStringLiteral("R%1").arg(n, 6, 10, QLatin1Char('0'));
}

// In cents: every third row has no amount.
qint64 amountCents(int n)
{
    return n % 3 ? 1000 * (n % 10) + 1 : 0;
}

void fill()
{
    QSqlDatabase db = QSqlDatabase::database(kDatabaseName);
    QVERIFY(db.transaction());
    QSqlQuery insert(db);
    insert.prepare(QStringLiteral("INSERT INTO KW_CLIENT_TABLE (CLIENT_RECORD_ID, CLIENT_NAME, "
                                  "FAST_MONEY, CLIENT_ORDER_DATE) VALUES (?,?,?,?)"));
    for (int i = 0; i < kRows; ++i) {
        // Written out of order: the window follows the key, not the writing.
        const int n = (i * 13) % kRows;
        insert.addBindValue(key(n));
        insert.addBindValue(QStringLiteral("收件人%1").arg(n % 10)); // names repeat
        insert.addBindValue(n % 3 ? QVariant(amountCents(n) / 100.0) : QVariant());
        insert.addBindValue(n % 2 ? QStringLiteral("2024-03-05") : QStringLiteral("2024-02-05"));
        QVERIFY2(insert.exec(), qPrintable(insert.lastError().text()));
    }
    QVERIFY(db.commit());
}

// The keys of the matching rows as the table holds them now.
QStringList storedKeys(const QString& condition)
{
    QSqlQuery query(QSqlDatabase::database(kDatabaseName));
    const QString where = condition.isEmpty() ? QString() : QStringLiteral(" WHERE ") + condition;
    query.exec(TranslateSql(QStringLiteral("SELECT CLIENT_RECORD_ID FROM KW_CLIENT_TABLE") + where +
                                QStringLiteral(" ORDER BY CLIENT_RECORD_ID"),
                            QSqlDatabase::database(kDatabaseName).driverName()));
    QStringList keys;
    while (query.next())
        keys << query.value(0).toString();
    return keys;
}

// A window over the table, opened; `keyColumn` is where the record key is
// in its rows.
struct Window
{
    RowWindow rows;
    int keyColumn = -1;
    int outOfStepCalls = 0;

    explicit Window(const QString& condition)
    {
        rows.setWindow(condition, kKey);
        rows.setOutOfStepHandler([this] { ++outOfStepCalls; });
        if (!rows.begin(kDatabaseName, kTable))
            return;
        std::optional<QSqlQuery> query = rows.open();
        if (!query)
            return;
        keyColumn = query->record().indexOf(kKey) - 1;
        rows.readFirst(*query);
    }

    // The keys shown, each row asked for in `order`.
    QStringList shown(const QList<int>& order)
    {
        QStringList keys(rows.size());
        for (int i : order)
            keys[i] = record_rows::unpackCell(rows.row(i), keyColumn);
        return keys;
    }
};

bool strictlyRising(const QStringList& keys)
{
    QString last;
    for (const QString& k : keys) {
        if (k.isEmpty()) // a row gone since the count
            continue;
        if (k <= last)
            return false;
        last = k;
    }
    return true;
}

} // namespace

void RowWindowTest::init()
{
    m_db = std::make_unique<TestDatabase>();
    QVERIFY(m_db->ok());
    fill();
}

void RowWindowTest::cleanup()
{
    m_db.reset();
}

void RowWindowTest::readsEveryRowOnce_data()
{
    QTest::addColumn<QString>("condition");
    QTest::addColumn<QString>("pattern");
    QTest::newRow("all, forwards") << QString() << QStringLiteral("forwards");
    QTest::newRow("all, backwards") << QString() << QStringLiteral("backwards");
    QTest::newRow("all, a jump first") << QString() << QStringLiteral("from the middle");
    QTest::newRow("all, both ways from the middle") << QString() << QStringLiteral("both ways");
    QTest::newRow("a month, backwards") << kMarch << QStringLiteral("backwards");
    QTest::newRow("a month, both ways") << kMarch << QStringLiteral("both ways");
    QTest::newRow("nothing matches")
        << QStringLiteral("CLIENT_NAME = '无'") << QStringLiteral("forwards");
}

void RowWindowTest::readsEveryRowOnce()
{
    QFETCH(QString, condition);
    QFETCH(QString, pattern);
    Window window(condition);
    QVERIFY(window.rows.windowed());
    const QStringList expected = storedKeys(condition);
    QCOMPARE(window.rows.size(), expected.size());
    QCOMPARE(window.shown(VisitOrder(pattern, window.rows.size())), expected);
    QVERIFY(!window.rows.outOfStep());
    QCOMPARE(window.outOfStepCalls, 0);
}

void RowWindowTest::anotherDeskAtASegmentBorder_data()
{
    QTest::addColumn<QString>("sql");
    QTest::addColumn<QString>("pattern");
    QTest::addColumn<bool>("outOfStep");
    const auto added = [](const QString& k) {
        return QStringLiteral("INSERT INTO KW_CLIENT_TABLE (CLIENT_RECORD_ID, CLIENT_NAME) "
                              "VALUES ('%1', '新')")
            .arg(k);
    };
    const auto deleted = [](int n) {
        return QStringLiteral("DELETE FROM KW_CLIENT_TABLE WHERE CLIENT_RECORD_ID = '%1'")
            .arg(key(n));
    };
    const QString forwards = QStringLiteral("forwards");
    const QString backwards = QStringLiteral("backwards");
    // Rows 0..256 are held since opening: a change among them shows only
    // when a read reaches them from the other side.
    QTest::newRow("last row held deleted, read on") << deleted(256) << forwards << false;
    QTest::newRow("last row held deleted, read on to it from the end")
        << deleted(256) << backwards << false;
    QTest::newRow("added before the last row held") << added(key(255) + 'A') << forwards << false;
    QTest::newRow("first row not held deleted") << deleted(257) << forwards << true;
    QTest::newRow("first row not held deleted, read back") << deleted(257) << backwards << true;
    QTest::newRow("added just after the last row held")
        << added(key(256) + 'A') << forwards << true;
    QTest::newRow("added just after the last row held, read back")
        << added(key(256) + 'A') << backwards << true;
    QTest::newRow("last row of the second segment deleted") << deleted(513) << forwards << true;
    QTest::newRow("first row of the third segment deleted") << deleted(514) << forwards << true;
    QTest::newRow("added between the second and third segments")
        << added(key(513) + 'A') << forwards << true;
    QTest::newRow("last row deleted") << deleted(kRows - 1) << forwards << true;
    QTest::newRow("last row deleted, read back") << deleted(kRows - 1) << backwards << true;
    QTest::newRow("added at the end") << added(QStringLiteral("R999999")) << forwards << true;
    QTest::newRow("added at the end, read back")
        << added(QStringLiteral("R999999")) << backwards << true;
    QTest::newRow("deleted in the middle, a jump first")
        << deleted(400) << QStringLiteral("from the middle") << true;
}

// Rows another desk added or deleted after the count: whatever was read
// shows each row at most once and in order, a read that no longer joins the
// rows held says so, and the list read again is the table as it is now.
void RowWindowTest::anotherDeskAtASegmentBorder()
{
    QFETCH(QString, sql);
    QFETCH(QString, pattern);
    QFETCH(bool, outOfStep);
    Window window({});
    const QStringList atOpening = storedKeys({});
    {
        SecondDesk desk;
        QSqlQuery change(QSqlDatabase::database(SecondDesk::connection()));
        QVERIFY2(change.exec(sql), qPrintable(change.lastError().text()));
    }
    const QStringList shown = window.shown(VisitOrder(pattern, window.rows.size()));
    QVERIFY2(strictlyRising(shown), qPrintable(shown.join(u' ')));
    QCOMPARE(window.rows.outOfStep(), outOfStep);
    QCOMPARE(window.outOfStepCalls > 0, outOfStep);
    if (!outOfStep)
        QCOMPARE(shown, atOpening);

    QVERIFY(window.rows.reread());
    QVERIFY(!window.rows.outOfStep());
    const QStringList now = storedKeys({});
    QCOMPARE(window.rows.size(), now.size());
    QCOMPARE(window.shown(VisitOrder(pattern, now.size())), now);
    QVERIFY(!window.rows.outOfStep());
}

void RowWindowTest::pagesOnlyByAKeyNoRowsShare_data()
{
    QTest::addColumn<QString>("table");
    QTest::addColumn<QString>("orderKey");
    QTest::addColumn<bool>("windowed");
    QTest::newRow("the table's key") << kTable << kKey << true;
    QTest::newRow("the table's key, in lower case") << kTable << kKey.toLower() << true;
    QTest::newRow("SQLite's rowid")
        << kTable << QStringLiteral("rowid") << !TestDatabase::onServer();
    QTest::newRow("a column rows share") << kTable << QStringLiteral("CLIENT_NAME") << false;
    QTest::newRow("one column of a key of two")
        << QStringLiteral("SYS_PROGRAM_TABLE") << QStringLiteral("COMPOSE_ID") << false;
    QTest::newRow("no key") << kTable << QString() << false;
}

// Paged by a key two rows share, a segment following on from "> key" would
// skip the other rows of the border's key: such a key is not paged by.
void RowWindowTest::pagesOnlyByAKeyNoRowsShare()
{
    QFETCH(QString, table);
    QFETCH(QString, orderKey);
    QFETCH(bool, windowed);
    RowWindow rows;
    rows.setWindow({}, orderKey);
    QCOMPARE(rows.begin(kDatabaseName, table), windowed);
    QCOMPARE(rows.windowed(), windowed);
    if (!windowed) {
        QCOMPARE(rows.sum(QStringLiteral("FAST_MONEY")), QStringLiteral("0"));
        return;
    }
    std::optional<QSqlQuery> query = rows.open();
    QVERIFY(query);
    const int keyColumn = query->record().indexOf(kKey) - 1;
    rows.readFirst(*query);
    QStringList shown;
    for (int i = 0; i < rows.size(); ++i)
        shown << record_rows::unpackCell(rows.row(i), keyColumn);
    shown.sort();
    QCOMPARE(shown, storedKeys({}));
}

void RowWindowTest::backgroundSum_data()
{
    QTest::addColumn<QString>("condition");
    QTest::addColumn<QString>("cancelled");
    QTest::newRow("all, completes") << QString() << QString();
    QTest::newRow("a month, completes") << kMarch << QString();
    QTest::newRow("cancelled while summing") << QString() << QStringLiteral("while summing");
    QTest::newRow("cancelled once summed, not yet delivered")
        << QString() << QStringLiteral("once summed");
}

// A sum no longer wanted never reaches its receiver, however far it got; on
// the server its statement is stopped there, not left to run (here: to wait
// on a lock another desk holds) until it ends by itself.
void RowWindowTest::backgroundSum()
{
    QFETCH(QString, condition);
    QFETCH(QString, cancelled);
    qint64 cents = 0;
    for (int n = 0; n < kRows; ++n)
        if (condition.isEmpty() || n % 2)
            cents += amountCents(n);
    QString expected = QString::number(cents / 100);
    if (cents % 100)
        expected += QLatin1Char('.') + QString::number(cents % 100).rightJustified(2, u'0');
    while (expected.contains(u'.') && expected.endsWith(u'0'))
        expected.chop(1);
    Window window(condition);
    QCOMPARE(window.rows.sum(QStringLiteral("FAST_MONEY")), expected);

    QObject receiver;
    QStringList delivered;
    const auto keep = [&delivered](const QString& total) { delivered << total; };
    if (cancelled.isEmpty()) {
        QPointer<QThread> worker =
            window.rows.sumInBackground(QStringLiteral("FAST_MONEY"), &receiver, keep);
        QVERIFY(worker);
        QTRY_COMPARE(delivered, QStringList{expected});
        QVERIFY(!worker || worker->wait(60000));
        return;
    }

    SecondDesk desk;
    QSqlDatabase other = QSqlDatabase::database(SecondDesk::connection());
    const bool locked = TestDatabase::onServer() && cancelled == QLatin1String("while summing");
    if (locked) {
        QVERIFY(other.transaction());
        QVERIFY(QSqlQuery(other).exec(
            QStringLiteral("LOCK TABLE KW_CLIENT_TABLE IN ACCESS EXCLUSIVE MODE")));
    }
    QThread* worker = window.rows.sumInBackground(QStringLiteral("FAST_MONEY"), &receiver, keep);
    QVERIFY(worker);
    if (locked) {
        const auto waiting = [] {
            QSqlQuery query(QSqlDatabase::database(kDatabaseName));
            query.exec(QStringLiteral("SELECT COUNT(*) FROM pg_stat_activity WHERE state = "
                                      "'active' AND query LIKE 'SELECT CAST(SUM(%'"));
            return query.next() && query.value(0).toInt() == 1;
        };
        QTRY_VERIFY_WITH_TIMEOUT(waiting(), 20000);
    } else if (cancelled == QLatin1String("once summed")) {
        // Its total is on its way to the receiver.
        QVERIFY(worker->wait(60000));
    }
    window.rows.cancelSums();
    // While the lock is still held: the statement was stopped.
    const bool ended = worker->wait(20000);
    if (locked)
        QVERIFY(other.rollback());
    QVERIFY(ended || worker->wait(60000));
    QVERIFY(ended);
    QCoreApplication::sendPostedEvents(&receiver);
    QVERIFY(delivered.isEmpty());
}

QTEST_MAIN(RowWindowTest)
#include "tst_row_window.moc"
