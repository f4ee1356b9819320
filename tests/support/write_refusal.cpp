#include "write_refusal.h"

#include "data/connection.h"
#include "data/helpers.h"
#include "test_database.h"

bool InterceptWrites(const QString& table, WriteOutcome outcome)
{
    const bool fails = outcome == WriteOutcome::Fails;
    if (TestDatabase::onServer()) {
        const QString body =
            fails ? QStringLiteral("BEGIN RAISE EXCEPTION 'refused'; END")
                  : QStringLiteral("BEGIN RETURN NULL; END");
        return RunSQL(kDatabaseName,
                      QStringLiteral("CREATE OR REPLACE FUNCTION kw_intercept() RETURNS trigger "
                                     "LANGUAGE plpgsql AS $f$ %1 $f$")
                          .arg(body)) &&
               RunSQL(kDatabaseName,
                      QStringLiteral("CREATE TRIGGER kw_intercept BEFORE INSERT OR UPDATE OR "
                                     "DELETE ON %1 FOR EACH ROW EXECUTE FUNCTION kw_intercept()")
                          .arg(table));
    }
    const QString raise =
        fails ? QStringLiteral("RAISE(ABORT, 'refused')") : QStringLiteral("RAISE(IGNORE)");
    for (const char* event : {"INSERT", "UPDATE", "DELETE"})
        if (!RunSQL(kDatabaseName,
                    QStringLiteral("CREATE TRIGGER kw_intercept_%1 BEFORE %1 ON %2 BEGIN SELECT "
                                   "%3; END")
                        .arg(QLatin1String(event), table, raise)))
            return false;
    return true;
}
