#include "data/passcodes.h"

#include "data/connection.h"
#include "data/errors.h"
#include "data/helpers.h"

QString StoredPasscode(const QString& typed)
{
    return typed.trimmed();
}

bool PasscodeMatches(const QString& userId, const QString& typed)
{
    return GetSQLNumber(kDatabaseName,
                        QStringLiteral("SELECT COUNT(*) FROM SYS_USER_TABLE WHERE USE_ID = %1 AND "
                                       "USE_PASSWORD = %2")
                            .arg(QuotedStr(userId), QuotedStr(StoredPasscode(typed)))) > 0;
}

bool StorePasscode(const QString& userId, const QString& typed)
{
    try {
        // No row changed is a failure too: the user was deleted on another desk.
        return OpenSQL(kDatabaseName,
                       QStringLiteral("UPDATE SYS_USER_TABLE SET USE_PASSWORD = %1 WHERE USE_ID = %2")
                           .arg(QuotedStr(StoredPasscode(typed)), QuotedStr(userId)))
                   ->numRowsAffected() > 0;
    } catch (const DatabaseError&) {
        return false;
    }
}
