#include "data/passcodes.h"

#include "data/connection.h"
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
    return RunSQL(kDatabaseName,
                  QStringLiteral("UPDATE SYS_USER_TABLE SET USE_PASSWORD = %1 WHERE USE_ID = %2")
                      .arg(QuotedStr(StoredPasscode(typed)), QuotedStr(userId)));
}
