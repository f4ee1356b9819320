#pragma once

#include <QString>

// What a failed logon leaves behind: a line in logon-failures.log beside
// kwsoftware.ini (time, desk, the user ID typed — never the passcode; the
// file is its owner's alone, as a passcode typed as the ID lands there), and
// a wait that grows with the failures so passcodes cannot be tried quickly.

QString LogonFailureLogPath();
// Appends one line; a log that cannot be written does not stop the logon.
void LogLogonFailure(const QString& typedUserId);
// Milliseconds to wait before the next try after `failures` failed ones:
// none after the first, 1 s after the second, doubling up to 30 s.
int LogonRetryDelay(int failures);
