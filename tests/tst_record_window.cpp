/*
 * Checks that a TKWQuery opened with SetWindow, which reads its rows in segments, agrees with the
 * same query read whole. The two must match in row count, in cell texts read in several visiting
 * orders and in the stored sum, and must still match after edits, appends, deletes and rows
 * changed from outside. Each test starts from a fresh TestDatabase that fill() loads with kRows
 * rows, and from an empty ScriptedPrompter. Helper list() builds either form of the query from one
 * condition. Helper column() reads one field in a chosen visiting order but returns the texts by
 * row, so two reads compare position by position.
 */
#include "controls/grid.h"
#include "data/connection.h"
#include "data/helpers.h"
#include "data/record_model.h"
#include "data/record_set.h"
#include "platform/clock.h"
#include "scripted_prompter.h"
#include "test_database.h"
#include "visit_order.h"

#include <QSqlDatabase>
#include <QSqlQuery>
#include <QtTest>

// A list read in segments must show, edit and total exactly what the same
// list read whole shows.
class RecordWindowTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void init();
    void cleanup();
    void readsAsTheWholeList_data();
    void readsAsTheWholeList();
    void editingAcrossSegments_data();
    void editingAcrossSegments();
    void footerTotals();
    void cancelledSumDeliversNothing();
    void anotherDeskChangesTheRows_data();
    void anotherDeskChangesTheRows();

private:
    // Created fresh in init and released in cleanup, so every test and every data row starts from
    // the same filled table.
    std::unique_ptr<TestDatabase> m_db;
    // Records the prompts shown during a test; cleanup requires it to end with none left.
    std::unique_ptr<ScriptedPrompter> m_prompts;
};

namespace {

// More than three segments of rows.
constexpr int kRows = 1000;
// The key used both in ORDER BY and in SetWindow, so the windowed and whole reads sort their rows
// the same way.
const QString kOrder = QStringLiteral("CLIENT_RECORD_ID");

// Writes all kRows rows inside one transaction and commits once at the end.
void fill()
{
    QSqlDatabase db = QSqlDatabase::database(kDatabaseName);
    QVERIFY(db.transaction());
    QSqlQuery insert(db);
    insert.prepare(QStringLiteral(
        "INSERT INTO KW_CLIENT_TABLE (CLIENT_RECORD_ID, CLIENT_ORDER_ID, CLIENT_NAME, FAST_MONEY, "
        "CLIENT_ORDER_DATE, STATUS) VALUES (?,?,?,?,?,?)"));
    for (int i = 0; i < kRows; ++i) {
        // Keys written out of order: the list follows the key, not the writing.
        const int n = (i * 7) % kRows;
        // Padding to six digits makes text order match number order: n = 7 becomes R000007, which
        // sorts before R000010.
        insert.addBindValue(QStringLiteral("R%1").arg(n, 6, 10, QLatin1Char('0')));
        insert.addBindValue(QStringLiteral("D%1").arg(n));
        insert.addBindValue(QStringLiteral("收件人%1").arg(n));
        // A row whose n is divisible by 3 gets a null fee; the rest get n % 10 tenths plus one
        // cent, so n = 7 gives 0.71.
        insert.addBindValue(n % 3 ? QVariant(0.1 * (n % 10) + 0.01) : QVariant());
        // Odd n get one date and even n the other, so a date condition finds about half the rows.
        insert.addBindValue(n % 2 ? QStringLiteral("2024-03-05") : QStringLiteral("2024-02-05"));
        // A row whose n is divisible by 5 gets the other status, which the find condition also
        // matches.
        insert.addBindValue(n % 5 ? QStringLiteral("已打单") : QStringLiteral("未打单"));
        QVERIFY(insert.exec());
    }
    QVERIFY(db.commit());
}

// Returns an opened query over the client table with the same WHERE and ORDER BY text either way;
// only the windowed one also receives the condition and order through SetWindow. An empty
// condition leaves the WHERE clause out.
std::unique_ptr<TKWQuery> list(const QString& condition, bool windowed)
{
    auto q = std::make_unique<TKWQuery>();
    q->SetTableName(QStringLiteral("KW_CLIENT_TABLE"));
    q->SQL = QStringLiteral("SELECT * FROM KW_CLIENT_TABLE") +
             (condition.isEmpty() ? QString() : QStringLiteral(" WHERE ") + condition) +
             QStringLiteral(" ORDER BY ") + kOrder;
    if (windowed)
        q->SetWindow(condition, kOrder);
    q->OpenData();
    return q;
}

// Visits rows in the given order, so a windowed query is made to read its segments in that
// sequence, but stores each text at its row index; rows missing from order stay empty strings.
QStringList column(TKWQuery& q, const QString& field, const QList<int>& order)
{
    QStringList texts(q.RecordCount());
    for (int row : order)
        texts[row] = q.CellText(row, q.FieldIndex(field));
    return texts;
}

} // namespace

void RecordWindowTest::init()
{
    m_db = std::make_unique<TestDatabase>();
    m_prompts = std::make_unique<ScriptedPrompter>();
    // Pins the clock to a fixed moment so that reads of the current time during a test give the
    // same result on every run.
    SetFixedDateTime(QDateTime(QDate(2024, 3, 5), QTime(10, 0, 0)));
    fill();
}

void RecordWindowTest::cleanup()
{
    // A prompt the scripted prompter had no answer for fails the test; the message joins their
    // texts with '|'.
    QVERIFY2(m_prompts->unexpected.isEmpty(), qPrintable(m_prompts->unexpected.join(u'|')));
    // A prompt that was shown but never taken by the test also fails it.
    QVERIFY2(m_prompts->shown.isEmpty(), qPrintable(m_prompts->takeTexts().join(u'|')));
    // The prompter is released before the database, and then an empty date-time unpins the clock.
    m_prompts.reset();
    m_db.reset();
    SetFixedDateTime({});
}

void RecordWindowTest::readsAsTheWholeList_data()
{
    QTest::addColumn<QString>("condition");
    QTest::addColumn<QString>("pattern");
    QTest::newRow("all, in order") << QString() << QStringLiteral("forwards");
    QTest::newRow("all, from the end") << QString() << QStringLiteral("backwards");
    QTest::newRow("all, a jump first") << QString() << QStringLiteral("from the middle");
    QTest::newRow("a month, from the end")
        << QStringLiteral("CLIENT_ORDER_DATE >= '03/01/2024' AND CLIENT_ORDER_DATE <= '03/31/2024'")
        << QStringLiteral("backwards");
    QTest::newRow("a find, a jump first")
        << QStringLiteral("(CLIENT_NAME LIKE '%1%' OR STATUS = '未打单')")
        << QStringLiteral("from the middle");
    // A condition that matches no row, so both reads have a count of zero.
    QTest::newRow("nothing found")
        << QStringLiteral("CLIENT_NAME = '无'") << QStringLiteral("forwards");
}

void RecordWindowTest::readsAsTheWholeList()
{
    QFETCH(QString, condition);
    QFETCH(QString, pattern);
    auto whole = list(condition, false);
    auto windowed = list(condition, true);
    // Fails early if SetWindow did not put the query in segment mode; the comparisons below would
    // then only compare two whole reads.
    QVERIFY(windowed->Windowed());
    QCOMPARE(windowed->RecordCount(), whole->RecordCount());
    const QList<int> order = VisitOrder(pattern, whole->RecordCount());
    for (const QString& field : {QStringLiteral("CLIENT_RECORD_ID"), QStringLiteral("CLIENT_NAME"),
                                 QStringLiteral("FAST_MONEY"), QStringLiteral("STATUS")})
        QCOMPARE(column(*windowed, field, order), column(*whole, field, order));

    // The total the footer shows, against the rows read whole.
    qint64 cents = 0;
    for (int row = 0; row < whole->RecordCount(); ++row)
        cents += qRound64(
            whole->CellText(row, whole->FieldIndex(QStringLiteral("FAST_MONEY"))).toDouble() * 100);
    // StoredSum is compared as a number, so the way it is formatted does not matter.
    QCOMPARE(windowed->StoredSum(QStringLiteral("FAST_MONEY")).toDouble(), cents / 100.0);
}

void RecordWindowTest::editingAcrossSegments_data()
{
    QTest::addColumn<QString>("action");
    QTest::addColumn<int>("row");
    // Beyond the first segment, and at the last row.
    QTest::newRow("edit in the second segment") << QStringLiteral("edit") << 300;
    QTest::newRow("edit the last row") << QStringLiteral("edit") << kRows - 1;
    QTest::newRow("delete in the second segment") << QStringLiteral("delete") << 300;
    QTest::newRow("delete the last row") << QStringLiteral("delete") << kRows - 1;
    QTest::newRow("add, then read on") << QStringLiteral("add") << 300;
    QTest::newRow("add, cancelled") << QStringLiteral("cancel") << 300;
}

void RecordWindowTest::editingAcrossSegments()
{
    QFETCH(QString, action);
    QFETCH(int, row);
    auto q = list({}, true);
    // Moving to row 300 or 999 makes the query read a segment it had not read at opening.
    q->SetRecNo(row);
    QCOMPARE(q->RecNo(), row);
    const QString name = QStringLiteral("CLIENT_NAME");
    // The row's key, kept to check after saving that the cursor still sits on the same record.
    const QString id = q->FieldText(kOrder);
    int expected = kRows;
    if (action == QLatin1String("edit")) {
        q->EditData();
        q->SetFieldText(name, QStringLiteral("改过的"));
        q->SaveData();
        QCOMPARE(q->RecNo(), row);
        QCOMPARE(q->FieldText(kOrder), id);
    } else if (action == QLatin1String("delete")) {
        // Set before deleting; any prompt left shown would fail cleanup.
        q->NoConfirm = true;
        q->DeleteData();
        expected = kRows - 1;
        // After a delete the cursor keeps its index unless it was on the last row: row 300 stays
        // 300, while row 999 moves to 998, the new last of 999 rows.
        QCOMPARE(q->RecNo(), qMin(row, expected - 1));
    } else {
        q->AppendData();
        // R999999 sorts after every filled key (R000000 to R000999), so the saved row becomes
        // index kRows = 1000, the last.
        q->SetFieldText(kOrder, QStringLiteral("R999999"));
        q->SetFieldText(QStringLiteral("CLIENT_ORDER_ID"), QStringLiteral("D999999"));
        q->SetFieldText(name, QStringLiteral("新的"));
        if (action == QLatin1String("cancel")) {
            // Cancelling the append leaves the count at kRows and puts the cursor back on the row
            // it came from.
            q->CancelData();
            QCOMPARE(q->RecNo(), row);
        } else {
            q->SaveData();
            expected = kRows + 1;
            QCOMPARE(q->RecNo(), kRows);
        }
    }
    QCOMPARE(q->RecordCount(), expected);
    // Every row, the ones not read before the change included, as a whole
    // read of the table now shows them.
    auto whole = list({}, false);
    QCOMPARE(whole->RecordCount(), expected);
    // Read backwards, so after its own change the windowed query must fetch the far segments
    // first.
    const QList<int> order = VisitOrder(QStringLiteral("backwards"), expected);
    QCOMPARE(column(*q, name, order), column(*whole, name, order));
    QCOMPARE(column(*q, kOrder, order), column(*whole, kOrder, order));
}

void RecordWindowTest::footerTotals()
{
    TKWQuery q;
    // The grid is attached before the query is opened, and its footer fields are set before any
    // row is read.
    TKWNDBGrid grid(&q);
    TFieldsData order{QStringLiteral("CLIENT_ORDER_ID"), QStringLiteral("订单编号"), 12};
    order.FooterKind = QStringLiteral("@Count");
    TFieldsData money{QStringLiteral("FAST_MONEY"), QStringLiteral("快递费用"), 10};
    money.FooterKind = QStringLiteral("@Sum");
    money.DataType = QStringLiteral("N");
    grid.SetFieldsData({order, money});
    q.SetTableName(QStringLiteral("KW_CLIENT_TABLE"));
    // Windowed with no condition, so the footers must cover rows the window has not read.
    q.SetWindow({}, kOrder);
    q.OpenData();
    grid.resize(600, 300);
    grid.show();
    const int moneyColumn = grid.model()->columnOfField(QStringLiteral("FAST_MONEY"));
    // The sum the whole list gives, to the last decimal.
    auto wholeSum = [] {
        auto whole = list({}, false);
        return ExactSum(column(*whole, QStringLiteral("FAST_MONEY"),
                               VisitOrder(QStringLiteral("forwards"), whole->RecordCount())));
    };
    // The count footer is checked at once, while the sum is waited for with QTRY_COMPARE because
    // it can arrive later.
    QCOMPARE(grid.GetFooterText(grid.model()->columnOfField(QStringLiteral("CLIENT_ORDER_ID"))),
             QString::number(kRows));
    QTRY_COMPARE(grid.GetFooterText(moneyColumn), wholeSum());

    // A saved change in a row not read at opening.
    q.SetRecNo(700);
    q.EditData();
    q.SetFieldText(QStringLiteral("FAST_MONEY"), QStringLiteral("1000.25"));
    q.SaveData();
    const QString changed = wholeSum();
    QTRY_COMPARE(grid.GetFooterText(moneyColumn), changed);
}

// The rows changed while a total was being summed: it never shows, and a
// total asked again arrives.
void RecordWindowTest::cancelledSumDeliversNothing()
{
    auto q = list({}, true);
    QObject receiver;
    QStringList delivered;
    // Collects every total delivered to the receiver.
    const auto keep = [&delivered](const QString& total) { delivered << total; };
    QPointer<QThread> stale =
        q->StoredSumInBackground(QStringLiteral("FAST_MONEY"), &receiver, keep);
    QVERIFY(stale);
    // The sum is cancelled while its thread may still be running; the thread is then waited for,
    // up to 60 seconds.
    q->CancelStoredSums();
    QVERIFY(stale->wait(60000));
    // Flushes the events queued for the receiver, so any delivery posted by the cancelled thread
    // would have reached keep by now.
    QCoreApplication::sendPostedEvents(&receiver);
    QVERIFY(delivered.isEmpty());
    QPointer<QThread> fresh =
        q->StoredSumInBackground(QStringLiteral("FAST_MONEY"), &receiver, keep);
    // The second request delivers exactly one total, and it equals the total computed in the
    // foreground.
    QTRY_COMPARE(delivered, QStringList{q->StoredSum(QStringLiteral("FAST_MONEY"))});
}

void RecordWindowTest::anotherDeskChangesTheRows_data()
{
    QTest::addColumn<QString>("sql");
    QTest::addColumn<QString>("pattern");
    // Rows 0..256 are read at opening; the change falls in what is not.
    QTest::newRow("a row added in the middle")
        << "INSERT INTO KW_CLIENT_TABLE (CLIENT_RECORD_ID, CLIENT_NAME) VALUES ('R000500A', '新')"
        << "forwards";
    // R999999 sorts after all filled keys, so it joins at the end; the middle case's R000500A
    // sorts between R000500 and R000501, inside the rows not read at opening.
    QTest::newRow("a row added at the end")
        << "INSERT INTO KW_CLIENT_TABLE (CLIENT_RECORD_ID, CLIENT_NAME) VALUES ('R999999', '新')"
        << "forwards";
    // R000600 exists in the filled table and lies past the rows read at opening.
    QTest::newRow("a row deleted in the middle")
        << "DELETE FROM KW_CLIENT_TABLE WHERE CLIENT_RECORD_ID = 'R000600'"
        << "forwards";
    QTest::newRow("a row deleted, read from the end")
        << "DELETE FROM KW_CLIENT_TABLE WHERE CLIENT_RECORD_ID = 'R000600'"
        << "backwards";
    // R000300A falls between R000300 and R000301, a place that is reached late when reading from
    // the end.
    QTest::newRow("a row added, read from the end")
        << "INSERT INTO KW_CLIENT_TABLE (CLIENT_RECORD_ID, CLIENT_NAME) VALUES ('R000300A', '新')"
        << "backwards";
}

// Another desk adds or deletes rows after the list was counted: once the
// rows read no longer join, the list is read again, and then shows every
// row once, as a whole read does.
void RecordWindowTest::anotherDeskChangesTheRows()
{
    QFETCH(QString, sql);
    QFETCH(QString, pattern);
    auto windowed = list({}, true);
    // The change goes straight to the table after the windowed query has counted its rows.
    QVERIFY(RunSQL(kDatabaseName, sql));
    const QList<int> order = VisitOrder(pattern, windowed->RecordCount());
    // The texts are thrown away; reading every row in the pattern is what makes the query meet the
    // changed rows.
    column(*windowed, kOrder, order);
    // Waits until the windowed count equals a fresh whole count, opening a new whole query at each
    // try.
    QTRY_COMPARE(windowed->RecordCount(), list({}, false)->RecordCount());
    auto whole = list({}, false);
    // The visiting order is rebuilt for the new row count before the final comparison.
    const QList<int> again = VisitOrder(pattern, whole->RecordCount());
    QCOMPARE(column(*windowed, kOrder, again), column(*whole, kOrder, again));
}

QTEST_MAIN(RecordWindowTest)
#include "tst_record_window.moc"
