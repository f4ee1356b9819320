/*
 * Lets a benchmark run on either a SQLite file or a PostgreSQL server, depending on `--postgres`.
 * The constructor records a given admin URI, or starts a server in a per-process folder through a
 * script and reads its URI from that folder. createDatabase drops and recreates a named database
 * on that URI, and only databases actually created are remembered. The destructor first closes the
 * session, then drops each remembered database and stops the server it started, so a BenchServer
 * must outlive the benchmark's use of the database.
 */
#include "bench_server.h"

#include "data/connection.h"
#include "data/server.h"
#include "model/database_session.h"

#include <QCoreApplication>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QUrl>
#include <cstdio>

namespace {

// The script at KWFAST_PG_SERVER_SCRIPT receives the action and the folder, with its stderr
// forwarded. It succeeds only if it exits with 0 within 120000 ms; a timeout counts as failure.
bool serverScript(const QString& action, const QString& folder)
{
    QProcess script;
    script.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    script.start(QStringLiteral(KWFAST_PG_SERVER_SCRIPT), {action, folder});
    return script.waitForFinished(120000) && script.exitCode() == 0;
}

} // namespace

BenchServer::BenchServer(QStringList& args)
{
    const qsizetype at = args.indexOf(QStringLiteral("--postgres"));
    if (at < 0)
        return;
    m_wanted = true;
    // A following argument that does not begin with "--" is taken as the URI. For example, {prog,
    // --postgres, U, --x} becomes {prog, --x} with m_admin set to U.
    if (at + 1 < args.size() && !args[at + 1].startsWith(QLatin1String("--"))) {
        m_admin = args[at + 1];
        args.remove(at, 2);
        return;
    }
    args.remove(at);
    // Putting the process id in the folder name keeps concurrent runs from sharing a server
    // folder.
    m_ownServer = QStringLiteral("/tmp/kwfast-bench-pg-%1").arg(QCoreApplication::applicationPid());
    // If startup fails, m_admin stays empty, so createDatabase returns "" and databaseFor returns
    // nothing.
    if (!serverScript(QStringLiteral("start"), m_ownServer)) {
        std::fprintf(stderr, "could not start a PostgreSQL server\n");
        return;
    }
    QFile uri(m_ownServer + QStringLiteral("/uri"));
    // trimmed() removes the trailing newline the file may end with.
    if (uri.open(QIODevice::ReadOnly))
        m_admin = QString::fromUtf8(uri.readAll()).trimmed();
}

BenchServer::~BenchServer()
{
    // The run is over: its connection goes before its database.
    CloseSession();
    for (const QString& name : m_created)
        run(m_admin, QStringLiteral("DROP DATABASE IF EXISTS %1 WITH (FORCE)").arg(name));
    if (!m_ownServer.isEmpty())
        serverScript(QStringLiteral("stop"), m_ownServer);
}

bool BenchServer::run(const QString& address, const QString& sql)
{
    // RunOnServer returns an empty string on success and a message otherwise, and that message is
    // printed here.
    const QString failure = RunOnServer(address, {sql});
    if (!failure.isEmpty())
        std::fprintf(stderr, "%s\n", qPrintable(failure));
    return failure.isEmpty();
}

std::optional<QString> BenchServer::databaseFor(const QString& name)
{
    // An engaged but empty value means no server was requested, so the benchmark uses SQLite.
    if (!m_wanted)
        return QString();
    const QString address = createDatabase(name);
    if (address.isEmpty())
        return std::nullopt;
    return address;
}

QString BenchServer::createDatabase(const QString& name)
{
    if (m_admin.isEmpty())
        return {};
    // Dropping first clears a database of the same name left on the server, so the CREATE can
    // succeed. The result of the drop is ignored.
    run(m_admin, QStringLiteral("DROP DATABASE IF EXISTS ") + name);
    if (!run(m_admin, QStringLiteral("CREATE DATABASE ") + name))
        return {};
    m_created << name;
    QUrl url(m_admin);
    // Only the URL path is replaced by "/name". Host, user and query are kept, so an admin path of
    // /postgres becomes /kwbench_record_set.
    url.setPath(QLatin1Char('/') + name);
    return url.toString();
}
