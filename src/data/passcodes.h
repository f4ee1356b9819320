#pragma once

#include <QString>

// Every check and write of a user's passcode goes through these two, so the
// way passcodes are kept can change in one place. A passcode is the typed
// text without blanks around it.
// What a new user's row holds until he changes it.
inline constexpr char kDefaultPasscode[] = "qkzvbnty";
// The USE_PASSWORD value kept for a typed passcode.
QString StoredPasscode(const QString& typed);
bool PasscodeMatches(const QString& userId, const QString& typed);
// False when the user's row could not be written or is gone.
bool StorePasscode(const QString& userId, const QString& typed);
