// kwfast-initdb DIR: installs a new, empty database in DIR (the tables and
// their reference rows) and points the alias fastLink at it.
// kwfast-initdb --postgres ADDRESS DIR: the same in an empty PostgreSQL
// database (a postgresql:// URI or a service name); DIR is the folder every
// desk shares for the waybill pictures and templates.
// --demo adds sample couriers and records; --alias-only only points the
// alias at an existing database (the second and later desks).
// kwfast-initdb --upgrade DIR | --upgrade --postgres ADDRESS: brings an
// older database to the schema version of this program.
#include "data/connection.h"
#include "data/errors.h"
#include "data/schema_version.h"
#include "data/server.h"
#include "model/demo_data.h"
#include "platform/config.h"
#include "platform/file_modes.h"

#include "kwfast_version.h"

#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QSqlError>
#include <cstdio>

namespace {

// Printed to standard error for a wrong command line, and together with kHelp for --help.
const char* const kUsage = "usage: kwfast-initdb [--demo | --alias-only] DIR\n"
                           "       kwfast-initdb [--demo | --alias-only] --postgres "
                           "postgresql://USER@HOST:PORT/DATABASE SHARED_DIR\n"
                           "       (or --postgres SERVICE, a service of pg_service.conf)\n"
                           "       kwfast-initdb --upgrade DIR\n"
                           "       kwfast-initdb --upgrade --postgres ADDRESS\n";

const char* const kHelp =
    "\n"
    "Installs a new database with every table and its reference rows in DIR\n"
    "(DIR/kwfast.sqlite) and points the alias fastLink at it. An existing\n"
    "database is never overwritten.\n"
    "\n"
    "--demo        also add the sample couriers (their blank forms and layouts)\n"
    "              and 30 shipment records\n"
    "--alias-only  only point the alias at the existing database in DIR\n"
    "--upgrade     bring the existing database in DIR (or at --postgres ADDRESS)\n"
    "              to the version of this program; a SQLite file is first copied\n"
    "              to DIR/kwfast.sqlite.before-upgrade-<version>-<time>. A database\n"
    "              newer than this program is left alone. The alias is not changed.\n"
    "--postgres    make the tables in an empty PostgreSQL database instead (a libpq\n"
    "              URI or service; the password belongs in ~/.pgpass); SHARED_DIR is\n"
    "              the folder every desk shares for waybill pictures and templates\n"
    "--help        show this help\n"
    "--version     show the version\n"
    "\n"
    "The alias is written to $KWFAST_HOME/kwsoftware.ini, by default\n"
    "~/.config/kwsoftware/kwsoftware.ini.\n"
    "\n"
    "Exit status 0 on success; otherwise the reason on standard error and 1\n"
    "(2 for a wrong command line).\n";

int fail(const QString& message)
{
    std::fprintf(stderr, "kwfast-initdb: %s\n", qPrintable(message));
    return 1;
}

// Whether the alias reaches a database that holds the tables.
QString checkExisting(const config::Alias& alias)
{
    if (alias.driver == QLatin1String("QSQLITE"))
        return QFileInfo::exists(SqliteFilePath(alias.path))
                   ? QString()
                   : QStringLiteral("没有找到数据库: ") + SqliteFilePath(alias.path);
    const QString connection = QStringLiteral("kwfast-check");
    QString failure;
    try {
        QSqlDatabase db = OpenAliasConnection(connection, alias);
        if (!db.isOpen())
            failure = CannotConnectMessage(alias.connection, db.lastError());
        else if (!db.tables().contains(QStringLiteral("kw_client_table"), Qt::CaseInsensitive))
            failure = QStringLiteral("数据库中没有快递单的数据表: ") +
                      ServerAddress::shown(alias.connection);
        // The QSqlDatabase object is destroyed at the end of the try block, before removeDatabase,
        // so Qt does not warn that the connection is still in use.
        db.close();
    } catch (const KWError& e) {
        // A server refused for its settings: the reason is all the administrator has.
        failure = CannotConnectMessage(alias.connection, e.message());
    }
    QSqlDatabase::removeDatabase(connection);
    return failure;
}

// Brings the database the alias reaches to this program's schema version.
int upgradeDatabase(const config::Alias& alias)
{
    const bool server = alias.driver == QLatin1String("QPSQL");
    const QString where =
        server ? ServerAddress::shown(alias.connection) : SqliteFilePath(alias.path);
    const QString connection = QStringLiteral("kwfast-upgrade");
    QString failure;
    QString report;
    try {
        QSqlDatabase db = OpenAliasConnection(connection, alias);
        if (!db.isOpen()) {
            failure = server ? CannotConnectMessage(alias.connection, db.lastError())
                             : QStringLiteral("不能连接数据库 %1\n%2")
                                   .arg(where, db.lastError().text().trimmed());
        } else {
            const SchemaUpgrade upgrade = UpgradeSchema(db);
            if (!upgrade.failure.isEmpty())
                failure = upgrade.failure + QStringLiteral(": ") + where;
            else if (upgrade.from == upgrade.to)
                report = QStringLiteral("数据库已经是最新版本(%1): %2").arg(upgrade.to).arg(where);
            else
                report = QStringLiteral("数据库已从版本 %1 升级到版本 %2: %3")
                             .arg(upgrade.from)
                             .arg(upgrade.to)
                             .arg(where);
            // Appended whether or not the upgrade failed, so the copy's place and mode are shown
            // in every case.
            if (!upgrade.copyAside.isEmpty())
                report += QStringLiteral(
                              "\n升级前的数据库: %1 (%2)\n%3；确认升级后的数据库正常后请删除它")
                              .arg(upgrade.copyAside, ModeText(upgrade.copyAside),
                                   UpgradeCopyContents(upgrade.from));
        }
        db.close();
    } catch (const DatabaseError& e) {
        failure = server ? CannotConnectMessage(alias.connection, e.message()) : e.message();
    }
    QSqlDatabase::removeDatabase(connection);
    if (!failure.isEmpty())
        return fail(report.isEmpty() ? failure : report + QLatin1Char('\n') + failure);
    // Success also goes to standard error, keeping standard output empty for scripts.
    std::fprintf(stderr, "kwfast-initdb: %s\n", qPrintable(report));
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    // Drawing the demo forms needs fonts, never a screen.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    QStringList args = app.arguments().mid(1);
    if (args.contains(QStringLiteral("--help")) || args.contains(QStringLiteral("-h"))) {
        std::printf("%s%s", kUsage, kHelp);
        return 0;
    }
    if (args.contains(QStringLiteral("--version"))) {
        std::printf("kwfast-initdb %s\n", KWFAST_VERSION);
        return 0;
    }
    // Flags are removed wherever they stand, so only positional arguments and --postgres remain.
    const bool aliasOnly = args.removeAll(QStringLiteral("--alias-only")) > 0;
    const bool demo = args.removeAll(QStringLiteral("--demo")) > 0;
    const bool upgrade = args.removeAll(QStringLiteral("--upgrade")) > 0;
    config::Alias alias;
    // The next argument is the address. When --postgres is the last argument, only the flag is
    // removed and the connection stays empty; the check below then gives the usage text.
    if (const qsizetype at = args.indexOf(QStringLiteral("--postgres")); at >= 0) {
        alias.driver = QStringLiteral("QPSQL");
        alias.connection = args.value(at + 1);
        args.remove(at, qMin<qsizetype>(2, args.size() - at));
    }
    const bool server = alias.driver == QLatin1String("QPSQL");
    // Upgrading a server needs no shared folder.
    const qsizetype folders = upgrade && server ? 0 : 1;
    // A folder starting with "-" is rejected, so an unknown option is not taken as a folder.
    // --alias-only excludes --demo, and --upgrade excludes both.
    if (args.size() != folders || (folders > 0 && args[0].startsWith(QLatin1Char('-'))) ||
        (aliasOnly && demo) || (upgrade && (aliasOnly || demo)) ||
        (server && alias.connection.isEmpty())) {
        std::fputs(kUsage, stderr);
        return 2;
    }
    if (upgrade) {
        // For a server upgrade, alias.path stays empty.
        if (!server)
            alias.path = QDir(args[0]).absolutePath();
        return upgradeDatabase(alias);
    }
    // Stored as an absolute path, so the alias works from any working directory.
    alias.path = QDir(args[0]).absolutePath();
    if (server) {
        QString failure;
        // Called only for its failure text; the parsed address is not kept.
        ServerAddress::parse(alias.connection, &failure);
        if (!failure.isEmpty())
            return fail(failure);
    }
    QStringList created;
    // For a server the shared folder is made here; for SQLite, InstallDatabase adds what it
    // creates to the same list.
    if (server && !MakeFolder(alias.path, &created))
        return fail(QStringLiteral("不能建立文件夹 ") + alias.path);
    if (aliasOnly) {
        if (const QString failure = checkExisting(alias); !failure.isEmpty())
            return fail(failure);
    } else {
        QString failure = server ? InstallServerDatabase(alias.connection)
                                 : InstallDatabase(alias.path, &created);
        // Demo data goes in only after a successful install. Any failure returns before the alias
        // is written.
        if (failure.isEmpty() && demo)
            failure = InstallDemoData(alias);
        if (!failure.isEmpty())
            return fail(failure);
    }
    // Written last, so the alias is changed only once the database is installed or found.
    if (!config::WriteAlias(kAliasName, alias))
        return fail(QStringLiteral("不能写入连接参数: ") + config::IniPath());
    const QString where = server ? ServerAddress::shown(alias.connection) +
                                       QStringLiteral("\n共享文件夹: ") + alias.path
                                 : SqliteFilePath(alias.path);
    // Who may read them: the operator checks a shared folder here.
    for (const QString& path : std::as_const(created))
        std::printf("%s\n", qPrintable(QStringLiteral("已创建 %1 (%2)").arg(path, ModeText(path))));
    // The connection settings' file is named, so the operator knows where the alias was written.
    std::printf("%s\n", qPrintable((aliasOnly ? QStringLiteral("已连接数据库: %1\n连接参数: %2")
                                              : QStringLiteral("数据库已安装: %1\n连接参数: %2"))
                                       .arg(where, config::IniPath())));
    return 0;
}
