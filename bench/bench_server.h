#pragma once

#include <QString>
#include <QStringList>
#include <optional>

// `--postgres [URI]` on a benchmark's command line: the run uses that
// PostgreSQL server, or, without a URI, a throw-away one of its own
// (started here, stopped when this goes). Each run works in a database of
// its own, dropped at the end.
class BenchServer
{
public:
    // Takes `--postgres [URI]` out of `args`.
    explicit BenchServer(QStringList& args);
    ~BenchServer();
    BenchServer(const BenchServer&) = delete;
    BenchServer& operator=(const BenchServer&) = delete;

    bool wanted() const { return m_wanted; }
    // A new, empty database on the server; its address, or "" (said why on stderr).
    QString createDatabase(const QString& name);
    // Where a benchmark runs: "" (a SQLite file) when no server was asked
    // for, else the new database's address; nothing when that failed.
    std::optional<QString> databaseFor(const QString& name);

private:
    bool run(const QString& address, const QString& sql);

    bool m_wanted = false;
    QString m_admin;       // the server's address as given or started
    QString m_ownServer;   // folder of the server started here
    QStringList m_created; // databases to drop
};
