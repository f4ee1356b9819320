#include "refused_writes.h"

#include "data/connection.h"

#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>

namespace {

void run(const QString& sql)
{
    QSqlQuery query(QSqlDatabase::database(kDatabaseName));
    if (!query.exec(sql))
        qWarning("%s: %s", qPrintable(sql), qPrintable(query.lastError().text()));
}

bool onServer()
{
    return QSqlDatabase::database(kDatabaseName).driverName() == QLatin1String("QPSQL");
}

} // namespace

RefusedWrites::RefusedWrites(const QString& table, const QString& event, const QString& when,
                             Outcome outcome)
    : m_table(table), m_trigger(QStringLiteral("kw_refused_%1_%2").arg(table, event).toLower())
{
    const bool fails = outcome == Outcome::Fails;
    if (onServer()) {
        run(QStringLiteral("CREATE OR REPLACE FUNCTION %1() RETURNS trigger LANGUAGE plpgsql AS "
                           "$$ BEGIN %2; END $$")
                .arg(m_trigger, fails ? QStringLiteral("RAISE EXCEPTION 'refused'")
                                      : QStringLiteral("RETURN NULL")));
        run(QStringLiteral("CREATE TRIGGER %1 BEFORE %2 ON %3 FOR EACH ROW WHEN (%4) "
                           "EXECUTE PROCEDURE %1()")
                .arg(m_trigger, event, table, when));
    } else {
        run(QStringLiteral("CREATE TRIGGER %1 BEFORE %2 ON %3 FOR EACH ROW WHEN %4 "
                           "BEGIN SELECT RAISE(%5); END")
                .arg(m_trigger, event, table, when,
                     fails ? QStringLiteral("ABORT, 'refused'") : QStringLiteral("IGNORE")));
    }
}

RefusedWrites::~RefusedWrites()
{
    if (onServer()) {
        run(QStringLiteral("DROP TRIGGER IF EXISTS %1 ON %2").arg(m_trigger, m_table));
        run(QStringLiteral("DROP FUNCTION IF EXISTS %1()").arg(m_trigger));
    } else {
        run(QStringLiteral("DROP TRIGGER IF EXISTS %1").arg(m_trigger));
    }
}
