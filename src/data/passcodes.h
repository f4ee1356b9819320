#pragma once

#include <QString>

class QSqlDatabase;

// Every check and write of a user's passcode goes through these, so the way
// passcodes are kept can change in one place. A passcode is the typed text
// without blanks around it. Rows hold only Argon2id strings; a plain
// passcode from an older database is replaced by its hash when it next
// logs on.
// What a new user's row holds until he changes it.
inline constexpr char kDefaultPasscode[] = "qkzvbnty";
// The USE_PASSWORD value kept for a typed passcode: an "$argon2id$" string,
// salted, so two calls give different strings for the same passcode.
QString StoredPasscode(const QString& typed);
// True when `stored` (a USE_PASSWORD value) was made from `typed`.
bool StoredPasscodeMatches(const QString& stored, const QString& typed);
// A plain passcode that matches is replaced by its hash; when that write
// fails the logon still goes on and the next one tries again.
bool PasscodeMatches(const QString& userId, const QString& typed);
// False when the user's row could not be written or is gone.
bool StorePasscode(const QString& userId, const QString& typed);
// The user still has the default passcode (new, or reset by an
// administrator) and must choose his own before he works.
bool MustChangePasscode(const QString& userId);
// Replaces every plain passcode of SYS_USER_TABLE on `db` by its hash, in
// the caller's transaction; a user whose passcode is the default keeps
// having to change it. Throws DatabaseError when a row cannot be written.
void HashPlainPasscodes(QSqlDatabase& db);
