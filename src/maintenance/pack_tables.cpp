/*
 * Packs the database behind a named connection: an open SQLite connection gets a VACUUM, a
 * connection on another driver is left alone, and failures surface as DatabaseError.
 */
#include "maintenance/pack_tables.h"

#include "data/errors.h"

#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>

void PackAllTables(const QString& dbName)
{
    QSqlDatabase db = QSqlDatabase::database(dbName, false);
    if (!db.isOpen())
        throw DatabaseError(DatabaseError::Condition::CannotOpen, QString(),
                            QStringLiteral("connection %1 is not open").arg(dbName));
    if (db.driverName() != QLatin1String("QSQLITE"))
        return;
    QSqlQuery vacuum(db);
    if (!vacuum.exec(QStringLiteral("VACUUM")))
        throw DatabaseError::fromSqlError(vacuum.lastError());
}
