#pragma once

#include <QString>

// The database refuses one kind of write while this lives, on either
// engine: a trigger raises an error for the rows of `table` that match
// `when` (a condition on OLD or NEW), as a damaged or locked table would.
class RefusedWrites
{
public:
    // `event`: "INSERT", "UPDATE" or "DELETE".
    RefusedWrites(const QString& table, const QString& event, const QString& when);
    ~RefusedWrites();
    RefusedWrites(const RefusedWrites&) = delete;
    RefusedWrites& operator=(const RefusedWrites&) = delete;

private:
    QString m_table;
};
