#pragma once

#include <QString>

// The database refuses one kind of write while this lives, on either
// engine: a trigger acts on the rows of `table` that match `when` (a
// condition on OLD or NEW). It raises an error, as a damaged or locked
// table would, or skips the row without a word, as when another desk
// deleted it between reading and writing.
class RefusedWrites
{
public:
    enum class Outcome { Fails, ChangesNothing };
    // `event`: "INSERT", "UPDATE" or "DELETE".
    RefusedWrites(const QString& table, const QString& event,
                  const QString& when = QStringLiteral("1 = 1"), Outcome outcome = Outcome::Fails);
    ~RefusedWrites();
    RefusedWrites(const RefusedWrites&) = delete;
    RefusedWrites& operator=(const RefusedWrites&) = delete;

private:
    QString m_table;
    QString m_trigger;
};
