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

RefusedWrites::RefusedWrites(const QString& table, const QString& event, const QString& when)
    : m_table(table)
{
    if (onServer()) {
        run(QStringLiteral("CREATE OR REPLACE FUNCTION kw_refused() RETURNS trigger "
                           "LANGUAGE plpgsql AS $$ BEGIN RAISE EXCEPTION 'refused'; END $$"));
        run(QStringLiteral("CREATE TRIGGER kw_refused BEFORE %1 ON %2 FOR EACH ROW WHEN (%3) "
                           "EXECUTE PROCEDURE kw_refused()")
                .arg(event, table, when));
    } else {
        run(QStringLiteral("CREATE TRIGGER kw_refused BEFORE %1 ON %2 FOR EACH ROW WHEN %3 "
                           "BEGIN SELECT RAISE(ABORT, 'refused'); END")
                .arg(event, table, when));
    }
}

RefusedWrites::~RefusedWrites()
{
    if (onServer()) {
        run(QStringLiteral("DROP TRIGGER IF EXISTS kw_refused ON %1").arg(m_table));
        run(QStringLiteral("DROP FUNCTION IF EXISTS kw_refused()"));
    } else {
        run(QStringLiteral("DROP TRIGGER IF EXISTS kw_refused"));
    }
}
