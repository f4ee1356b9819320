#pragma once

#include <QSqlDatabase>
#include <QString>

// Serialises the desks that add rows to one table: while it is held, no
// other desk can check a generated key and store it, so a key is checked
// and stored by one desk at a time. SQLite takes its write lock (waiting
// up to the busy timeout); the server takes an advisory lock named after
// the table, held to the end of the transaction. Not held past a scope:
// what is not committed is rolled back. Taken while another is held on the
// same connection, it is a savepoint of that one's transaction: its commit
// keeps its writes for the outer commit, its end without commit undoes them.
class InsertLock
{
public:
    // Throws DatabaseError when the lock cannot be had.
    InsertLock(QSqlDatabase db, const QString& table);
    ~InsertLock();
    InsertLock(const InsertLock&) = delete;
    InsertLock& operator=(const InsertLock&) = delete;

    // Throws DatabaseError when the transaction cannot be committed.
    void commit();

private:
    QSqlDatabase m_db;
    QString m_savepoint; // set when nested
    bool m_open = false;
};
