#pragma once

#include <QString>

// Triggers that make writes to a table fail or change no row, the same on
// both engines: a server refusing a statement, a row deleted by another
// desk between reading and writing.
enum class WriteOutcome { Fails, ChangesNothing };
bool InterceptWrites(const QString& table, WriteOutcome outcome);
