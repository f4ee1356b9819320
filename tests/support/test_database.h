#pragma once

#include <QString>
#include <QTemporaryDir>

// A fresh installation for one test: its own KWFAST_HOME with the alias,
// a new database made by the installation code, and the connection open.
// When KWFAST_TEST_PG names a server (a postgresql:// URI, or a file holding
// one), the tables are made there, in a database of this test program's
// own, emptied for every test; the files go to dbPath() as on a desk.
class TestDatabase
{
public:
    TestDatabase();
    ~TestDatabase();

    QString home() const { return m_dir.path(); }
    // The folder of the pictures (and of the SQLite file).
    QString dbPath() const { return m_dir.path() + QStringLiteral("/KWFast/data"); }
    bool ok() const { return m_ok; }

    // Whether the tests run on a PostgreSQL server.
    static bool onServer();
    // The address of this program's test database on the server.
    static QString serverAddress();

private:
    QTemporaryDir m_dir;
    bool m_ok = false;
};
