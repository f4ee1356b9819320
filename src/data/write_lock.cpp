#include "data/write_lock.h"

#include "data/errors.h"

#include <QHash>
#include <QSqlError>
#include <QSqlQuery>

namespace {

// Locks held now per connection: an inner one is a savepoint of the outer
// transaction (an import writes many rows under one lock).
QHash<QString, int>& depths()
{
    static QHash<QString, int> held;
    return held;
}

bool onServer(const QSqlDatabase& db)
{
    return db.driverName() == QLatin1String("QPSQL");
}

void run(QSqlDatabase& db, const QString& sql)
{
    QSqlQuery query(db);
    if (!query.exec(sql))
        throw DatabaseError::fromSqlError(query.lastError());
}

} // namespace

InsertLock::InsertLock(QSqlDatabase db, const QString& table) : m_db(std::move(db))
{
    int& depth = depths()[m_db.connectionName()];
    if (depth > 0) {
        m_savepoint = QStringLiteral("kw_lock_%1").arg(depth);
        run(m_db, QStringLiteral("SAVEPOINT ") + m_savepoint);
        if (onServer(m_db))
            run(m_db, QStringLiteral("SELECT pg_advisory_xact_lock(hashtext('%1'))")
                          .arg(table.toLower()));
        m_open = true;
        ++depth;
        return;
    }
    if (onServer(m_db)) {
        if (!m_db.transaction())
            throw DatabaseError::fromSqlError(m_db.lastError());
        m_open = true;
        run(m_db,
            QStringLiteral("SELECT pg_advisory_xact_lock(hashtext('%1'))").arg(table.toLower()));
    } else {
        // IMMEDIATE: the write lock now, not at the first write, so two
        // desks cannot both read the same free key.
        run(m_db, QStringLiteral("BEGIN IMMEDIATE"));
        m_open = true;
    }
    ++depth;
}

InsertLock::~InsertLock()
{
    if (!m_open)
        return;
    --depths()[m_db.connectionName()];
    if (!m_savepoint.isEmpty()) {
        QSqlQuery undo(m_db);
        undo.exec(QStringLiteral("ROLLBACK TO SAVEPOINT ") + m_savepoint);
        undo.exec(QStringLiteral("RELEASE SAVEPOINT ") + m_savepoint);
        return;
    }
    if (onServer(m_db))
        m_db.rollback();
    else
        QSqlQuery(m_db).exec(QStringLiteral("ROLLBACK"));
}

void InsertLock::commit()
{
    if (!m_savepoint.isEmpty()) {
        run(m_db, QStringLiteral("RELEASE SAVEPOINT ") + m_savepoint);
        m_open = false;
        --depths()[m_db.connectionName()];
        return;
    }
    if (onServer(m_db)) {
        if (!m_db.commit())
            throw DatabaseError::fromSqlError(m_db.lastError());
    } else {
        run(m_db, QStringLiteral("COMMIT"));
    }
    m_open = false;
    --depths()[m_db.connectionName()];
}
