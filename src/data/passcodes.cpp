#include "data/passcodes.h"

#include "data/connection.h"
#include "data/errors.h"
#include "data/helpers.h"

#include <sodium.h>

#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QVariant>

namespace {

constexpr char kHashPrefix[] = "$argon2id$";

bool sodiumReady()
{
    static const bool ready = sodium_init() >= 0;
    return ready;
}

bool isHash(const QString& stored)
{
    return stored.startsWith(QLatin1String(kHashPrefix));
}

// Null when the user is gone or inactive rows are asked for.
QVariant storedValue(const QString& userId)
{
    auto row = OpenSQL(kDatabaseName,
                       QStringLiteral("SELECT USE_PASSWORD FROM SYS_USER_TABLE WHERE USE_ID = %1")
                           .arg(QuotedStr(userId)));
    return row->next() ? row->value(0) : QVariant();
}

} // namespace

QString StoredPasscode(const QString& typed)
{
    if (!sodiumReady())
        throw KWError(QStringLiteral("口令加密库无法初始化"));
    const QByteArray text = typed.trimmed().toUtf8();
    char out[crypto_pwhash_STRBYTES];
    if (crypto_pwhash_str_alg(out, text.constData(), static_cast<unsigned long long>(text.size()),
                              crypto_pwhash_OPSLIMIT_INTERACTIVE,
                              crypto_pwhash_MEMLIMIT_INTERACTIVE,
                              crypto_pwhash_ALG_ARGON2ID13) != 0)
        throw KWError(QStringLiteral("口令加密时内存不足"));
    return QString::fromLatin1(out);
}

bool StoredPasscodeMatches(const QString& stored, const QString& typed)
{
    const QString trimmed = typed.trimmed();
    if (!isHash(stored))
        return !stored.isNull() && stored == trimmed;
    if (!sodiumReady())
        return false;
    const QByteArray hash = stored.toLatin1();
    const QByteArray text = trimmed.toUtf8();
    return crypto_pwhash_str_verify(hash.constData(), text.constData(),
                                    static_cast<unsigned long long>(text.size())) == 0;
}

bool PasscodeMatches(const QString& userId, const QString& typed)
{
    const QVariant stored = storedValue(userId);
    if (stored.isNull() || !StoredPasscodeMatches(stored.toString(), typed))
        return false;
    // A plain passcode from an older database: keep only its hash from now on.
    if (!isHash(stored.toString()))
        StorePasscode(userId, typed);
    return true;
}

bool StorePasscode(const QString& userId, const QString& typed)
{
    try {
        // No row changed is a failure too: the user was deleted on another desk.
        return OpenSQL(
                   kDatabaseName,
                   QStringLiteral("UPDATE SYS_USER_TABLE SET USE_PASSWORD = %1 WHERE USE_ID = %2")
                       .arg(QuotedStr(StoredPasscode(typed)), QuotedStr(userId)))
                   ->numRowsAffected() > 0;
    } catch (const KWError&) {
        return false;
    }
}

bool MustChangePasscode(const QString& userId)
{
    const QVariant stored = storedValue(userId);
    return !stored.isNull() &&
           StoredPasscodeMatches(stored.toString(), QString::fromLatin1(kDefaultPasscode));
}

void HashPlainPasscodes(QSqlDatabase& db)
{
    QList<std::pair<QString, QString>> plain;
    QSqlQuery users(db);
    if (!users.exec(QStringLiteral("SELECT USE_ID, USE_PASSWORD FROM SYS_USER_TABLE")))
        throw DatabaseError::fromSqlError(users.lastError());
    while (users.next())
        if (!users.value(1).isNull() && !isHash(users.value(1).toString()))
            plain << std::pair{users.value(0).toString(), users.value(1).toString()};
    users.finish();
    for (const auto& [id, passcode] : std::as_const(plain)) {
        QString hash;
        try {
            hash = StoredPasscode(passcode);
        } catch (const KWError& e) { // the hashing library, not the database
            throw DatabaseError(DatabaseError::Condition::Other, QString(), e.message());
        }
        QSqlQuery update(db);
        update.prepare(QStringLiteral(
            "UPDATE SYS_USER_TABLE SET USE_PASSWORD = ? WHERE USE_ID = ? AND USE_PASSWORD = ?"));
        update.addBindValue(hash);
        update.addBindValue(id);
        update.addBindValue(passcode);
        if (!update.exec())
            throw DatabaseError::fromSqlError(update.lastError());
    }
}
