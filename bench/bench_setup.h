#pragma once

// A database for one benchmark run, in its own KWFAST_HOME, connection open.
#include "data/connection.h"
#include "model/database_session.h"
#include "model/demo_data.h"
#include "platform/config.h"
#include "platform/prompts.h"

#include <QFile>
#include <QTemporaryDir>
#include <cstdio>

// `server`: the address of an empty PostgreSQL database to use instead of
// a SQLite file.
inline bool OpenBenchDatabase(const QTemporaryDir& home, bool demo, const QString& server = {})
{
    qputenv("KWFAST_HOME", home.path().toUtf8());
    const QString folder = home.filePath(QStringLiteral("data"));
    config::Alias alias;
    alias.path = folder;
    if (!server.isEmpty()) {
        alias.driver = QStringLiteral("QPSQL");
        alias.connection = server;
    }
    QString failure = server.isEmpty() ? InstallDatabase(folder) : InstallServerDatabase(server);
    if (failure.isEmpty() && demo)
        failure = InstallDemoData(alias);
    if (!failure.isEmpty()) {
        std::fprintf(stderr, "%s\n", qPrintable(failure));
        return false;
    }
    config::WriteAlias(kAliasName, alias);
    OpenSession();
    return true;
}

// Counts what would have been shown; the benchmark expects nothing.
class CountingPrompter : public UnattendedPrompter
{
public:
    int shown = 0;
    void message(QWidget*, Icon, const QString&, const QString& text) override
    {
        ++shown;
        std::fprintf(stderr, "message: %s\n", qPrintable(text));
    }
};

inline double residentMb()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').value(0).toDouble() / 1024.0;
    return 0;
}
