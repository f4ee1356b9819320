#pragma once

#include <QString>

// Every check and write of a user's passcode goes through these two, so the
// way passcodes are kept can change in one place. A passcode is the typed
// text without blanks around it.
bool PasscodeMatches(const QString& userId, const QString& typed);
// False when the user's row could not be written.
bool StorePasscode(const QString& userId, const QString& typed);
