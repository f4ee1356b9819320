#include "data/write_lock.h"

#include "data/errors.h"

#include <QSqlError>
#include <QSqlQuery>

namespace {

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
}

InsertLock::~InsertLock()
{
    if (!m_open)
        return;
    if (onServer(m_db))
        m_db.rollback();
    else
        QSqlQuery(m_db).exec(QStringLiteral("ROLLBACK"));
}

void InsertLock::commit()
{
    if (onServer(m_db)) {
        if (!m_db.commit())
            throw DatabaseError::fromSqlError(m_db.lastError());
    } else {
        run(m_db, QStringLiteral("COMMIT"));
    }
    m_open = false;
}
