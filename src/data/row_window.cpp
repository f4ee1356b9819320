#include "data/row_window.h"

#include "data/connection.h"
#include "data/dialect.h"
#include "data/errors.h"
#include "data/helpers.h"
#include "data/record_rows.h"
#include "data/schema.h"

#include <QAtomicInt>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QThread>
#include <atomic>

// A windowed set knows its row count at opening and reads the rows in
// segments where they are first needed. A segment follows on from the order
// key of a row already read next to it, so scrolling costs the same at the
// millionth row as at the first; only a jump into rows with no read
// neighbour counts its way there (OFFSET), from whichever end is nearer.
using namespace record_rows;

RowWindow::RowWindow() = default;

RowWindow::~RowWindow() = default;

void RowWindow::setWindow(const QString& condition, const QString& orderKey)
{
    m_condition = condition;
    m_orderKey = orderKey;
}

QString RowWindow::driverName() const
{
    return QSqlDatabase::database(m_connection, false).driverName();
}

bool RowWindow::begin(const QString& connectionName, const QString& table)
{
    m_connection = connectionName;
    m_table = table;
    m_rows.clear();
    m_keys.clear();
    m_windowed = false;
    if (m_orderKey.isEmpty() || table.isEmpty())
        return false;
    if (driverName() == QLatin1String("QSQLITE") &&
        m_orderKey.compare(QLatin1String("rowid"), Qt::CaseInsensitive) == 0) {
        m_windowed = true;
    } else if (const TableDef* def = FindTable(table)) {
        m_windowed =
            def->key.size() == 1 && def->key.first().compare(m_orderKey, Qt::CaseInsensitive) == 0;
    }
    return m_windowed;
}

QString RowWindow::where(const QString& also) const
{
    QStringList parts;
    if (!m_condition.trimmed().isEmpty())
        parts << QLatin1Char('(') + m_condition + QLatin1Char(')');
    if (!also.isEmpty())
        parts << also;
    return parts.isEmpty() ? QString()
                           : QStringLiteral(" WHERE ") + parts.join(QStringLiteral(" AND "));
}

// `bound`: "> ?" or "< ?" to follow on from a row read, or empty.
QString RowWindow::statement(const QString& bound, bool descending, int offset) const
{
    const QString driver = driverName();
    const QString filter =
        where(bound.isEmpty() ? QString() : m_orderKey + QLatin1Char(' ') + bound);
    const QString direction = descending ? QStringLiteral(" DESC") : QString();
    // One row more than a segment: the row after it shows whether the rows
    // read join the rows held.
    QString limit = QStringLiteral(" LIMIT %1").arg(kSegment + 1);
    if (offset > 0)
        limit += QStringLiteral(" OFFSET %1").arg(offset);
    const QString rows =
        QStringLiteral("SELECT %1 AS KW_ROW_ORDER, * FROM %2").arg(m_orderKey, m_table);
    // The server would walk the key's index for the first rows that match,
    // unaware that a date range lies at its far end; made to find the
    // matching rows first (through their own index) and sort only their
    // keys, then to read the segment's rows by key.
    if (driver == QLatin1String("QPSQL") && !m_condition.trimmed().isEmpty()) {
        const QString keys = QStringLiteral("SELECT KW_KEY FROM (SELECT %1 AS KW_KEY FROM %2")
                                 .arg(m_orderKey, m_table) +
                             filter + QStringLiteral(" OFFSET 0) AS W ORDER BY KW_KEY") +
                             direction + limit;
        return TranslateSql(rows + QStringLiteral(" WHERE %1 IN (").arg(m_orderKey) + keys +
                                QStringLiteral(") ORDER BY KW_ROW_ORDER") + direction,
                            driver);
    }
    return TranslateSql(
        rows + filter + QStringLiteral(" ORDER BY ") + m_orderKey + direction + limit, driver);
}

std::optional<QSqlQuery> RowWindow::open()
{
    QSqlDatabase db = QSqlDatabase::database(m_connection, false);
    QSqlQuery query(db);
    query.setForwardOnly(true);
    bool ok = db.isOpen() &&
              query.exec(TranslateSql(QStringLiteral("SELECT COUNT(*) FROM ") + m_table + where(),
                                      db.driverName())) &&
              query.next();
    const int count = ok ? query.value(0).toInt() : 0;
    query.finish();
    if (!ok || !query.exec(statement({}, false, 0)))
        return std::nullopt;
    m_columns = query.record().count() - 1;
    m_rows = QList<QByteArray>(count);
    m_keys = QList<QVariant>(count);
    m_outOfStep = false;
    return query;
}

void RowWindow::readFirst(QSqlQuery& query)
{
    readInto(query, 0, 1);
}

bool RowWindow::reread()
{
    std::optional<QSqlQuery> query = open();
    if (!query)
        return false;
    readFirst(*query);
    return true;
}

// Reads rows into the positions from `from` on, going `step` (1 or -1),
// until the statement ends, a row already held or the end of the list.
// The rows read must join the rows held: the row met at a held position is
// the one held there, and no held row comes again before it; else another
// desk added or deleted rows since the count, and the list is out of step.
int RowWindow::readInto(QSqlQuery& query, int from, int step) const
{
    int held = from;
    while (held >= 0 && held < m_rows.size() && m_rows[held].isEmpty())
        held += step;
    const bool heldInside = held >= 0 && held < m_rows.size();
    const QVariant heldKey = heldInside ? m_keys[held] : QVariant();
    QStringList values;
    int at = from;
    int read = 0;
    bool inStep = true;
    while (at != held && query.next()) {
        ++read;
        if (heldKey.isValid() && query.value(0) == heldKey) {
            inStep = false; // came early: rows before it were deleted
            break;
        }
        values.clear();
        for (int c = 1; c <= m_columns; ++c)
            values << valueText(query.value(c));
        m_rows[at] = packRow(values);
        m_keys[at] = query.value(0);
        at += step;
    }
    // A statement cut by its limit tells nothing of what follows.
    if (inStep && read < kSegment + 1) {
        if (at != held)
            inStep = false; // it ended before the held row or the list's end: rows deleted
        else if (query.next())
            inStep = heldKey.isValid() && query.value(0) == heldKey; // else rows added
        else
            inStep = !heldInside; // the held row is gone
    }
    query.finish();
    if (!inStep)
        stepLost();
    return step > 0 ? at - from : from - at;
}

void RowWindow::stepLost() const
{
    m_outOfStep = true;
    if (m_onOutOfStep)
        m_onOutOfStep();
}

void RowWindow::readSegment(int i) const
{
    QSqlQuery query(QSqlDatabase::database(m_connection, false));
    query.setForwardOnly(true);
    auto run = [&](const QString& sql, const QVariant& key) {
        query.prepare(sql);
        if (key.isValid())
            query.addBindValue(key);
        if (!query.exec())
            throw DatabaseError::fromSqlError(query.lastError());
    };
    // A held row with its key just before or after: follow on from it.
    int before = i - 1;
    while (before >= 0 && before >= i - kSegment && m_rows[before].isEmpty())
        --before;
    int after = i + 1;
    while (after < m_rows.size() && after <= i + kSegment && m_rows[after].isEmpty())
        ++after;
    if (before >= 0 && before >= i - kSegment && m_keys[before].isValid()) {
        run(statement(QStringLiteral("> ?"), false, 0), m_keys[before]);
        readInto(query, before + 1, 1);
    } else if (after < m_rows.size() && after <= i + kSegment && m_keys[after].isValid()) {
        run(statement(QStringLiteral("< ?"), true, 0), m_keys[after]);
        readInto(query, after - 1, -1);
    } else if (i <= m_rows.size() - 1 - i) {
        run(statement({}, false, i), {});
        readInto(query, i, 1);
    } else {
        run(statement({}, true, int(m_rows.size()) - 1 - i), {});
        readInto(query, i, -1);
    }
    // Gone since the count (another desk deleted it): an empty row, not a
    // read again at every paint.
    if (m_rows[i].isEmpty())
        m_rows[i] = packRow(QStringList(m_columns, QString()));
}

void RowWindow::append(const QByteArray& packed)
{
    insert(size(), packed);
}

void RowWindow::setKey(int i, const QVariant& key)
{
    if (m_windowed)
        m_keys[i] = key;
}

void RowWindow::insert(int i, const QByteArray& packed)
{
    m_rows.insert(i, packed);
    if (m_windowed)
        m_keys.insert(i, QVariant());
}

void RowWindow::remove(int i)
{
    m_rows.removeAt(i);
    if (m_windowed)
        m_keys.removeAt(i);
}

void RowWindow::clear()
{
    m_rows.clear();
    m_keys.clear();
}

namespace {

QString unitsText(qint64 units)
{
    const quint64 magnitude = units < 0 ? quint64(-(units + 1)) + 1 : quint64(units);
    QString text = QString::number(magnitude / 100000000u);
    if (const quint64 fraction = magnitude % 100000000u; fraction != 0) {
        QString digits = QString::number(fraction).rightJustified(8, QLatin1Char('0'));
        while (digits.endsWith(QLatin1Char('0')))
            digits.chop(1);
        text += QLatin1Char('.') + digits;
    }
    return units < 0 ? QLatin1Char('-') + text : text;
}

} // namespace

// Summed in units of 1e-8 as whole numbers, so a million amounts add up
// exactly as the list shows them.
QString RowWindow::sumStatement(const QString& column) const
{
    if (!m_windowed)
        return {};
    const QString sql =
        QStringLiteral("SELECT CAST(SUM(CAST(ROUND(%1 * 100000000) AS BIGINT)) AS BIGINT) FROM %2")
            .arg(column, m_table) +
        where();
    return TranslateSql(sql, driverName());
}

QString RowWindow::sum(const QString& column) const
{
    const QString sql = sumStatement(column);
    if (sql.isEmpty())
        return QStringLiteral("0");
    QSqlQuery query(QSqlDatabase::database(m_connection, false));
    query.setForwardOnly(true);
    if (!query.exec(sql))
        throw DatabaseError::fromSqlError(query.lastError());
    return unitsText(query.next() ? query.value(0).toLongLong() : 0);
}

// A sum on its worker: the server process running it, so that a sum no
// longer wanted can be stopped there instead of keeping a core busy.
struct RowWindow::BackgroundSum
{
    std::atomic<int> serverProcess = 0; // 0: not on a server, or not running
    std::atomic<bool> cancelled = false;
};

QThread* RowWindow::sumInBackground(const QString& column, QObject* receiver,
                                    std::function<void(const QString&)> done) const
{
    const QString sql = sumStatement(column);
    if (sql.isEmpty())
        return nullptr;
    static QAtomicInt serial;
    const QString connection =
        m_connection + QStringLiteral("-sum-%1").arg(serial.fetchAndAddRelaxed(1));
    auto job = std::make_shared<BackgroundSum>();
    m_backgroundSums.removeIf(
        [](const std::weak_ptr<BackgroundSum>& sum) { return sum.expired(); });
    m_backgroundSums << job;
    QThread* worker = QThread::create(
        [sql, connection, source = m_connection, receiver, done = std::move(done), job] {
            std::optional<qint64> units;
            {
                QSqlDatabase db = QSqlDatabase::cloneDatabase(source, connection);
                try {
                    if (db.open()) {
                        PrepareSession(db);
                        QSqlQuery query(db);
                        query.setForwardOnly(true);
                        if (db.driverName() == QLatin1String("QPSQL") &&
                            query.exec(QStringLiteral("SELECT pg_backend_pid()")) && query.next())
                            job->serverProcess = query.value(0).toInt();
                        if (!job->cancelled && query.exec(sql))
                            units = query.next() ? query.value(0).toLongLong() : 0;
                        job->serverProcess = 0;
                    }
                } catch (const DatabaseError&) {
                    // No total shown; the list works on.
                }
            }
            QSqlDatabase::removeDatabase(connection);
            // Asked again on arrival: cancelled after the sum ended, it is as stale.
            if (units && !job->cancelled)
                QMetaObject::invokeMethod(
                    receiver,
                    [done, job, text = unitsText(*units)] {
                        if (!job->cancelled)
                            done(text);
                    },
                    Qt::QueuedConnection);
        });
    QObject::connect(worker, &QThread::finished, worker, &QObject::deleteLater);
    worker->start(QThread::LowPriority);
    return worker;
}

void RowWindow::cancelSums() const
{
    for (const std::weak_ptr<BackgroundSum>& sum : std::as_const(m_backgroundSums)) {
        const std::shared_ptr<BackgroundSum> job = sum.lock();
        if (!job)
            continue;
        job->cancelled = true;
        // Only that process's sum, should the number belong to another by now.
        if (const int process = job->serverProcess; process > 0) {
            QSqlQuery cancel(QSqlDatabase::database(m_connection, false));
            cancel.exec(QStringLiteral("SELECT pg_cancel_backend(pid) FROM pg_stat_activity "
                                       "WHERE pid = %1 AND state = 'active' AND query LIKE "
                                       "'SELECT CAST(SUM(%'")
                            .arg(process));
        }
    }
    m_backgroundSums.clear();
}
