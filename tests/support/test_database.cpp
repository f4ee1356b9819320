#include "test_database.h"

#include "data/connection.h"
#include "data/helpers.h"
#include "data/server.h"
#include "model/database_session.h"
#include "platform/config.h"
#include "session/app_globals.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QUrl>
#include <QtGlobal>

namespace {

QString adminAddress()
{
    const QString setting = qEnvironmentVariable("KWFAST_TEST_PG");
    if (setting.isEmpty() || setting.startsWith(QLatin1String("postgres")))
        return setting;
    QFile file(setting);
    if (!file.open(QIODevice::ReadOnly))
        qFatal("KWFAST_TEST_PG: cannot read %s", qPrintable(setting));
    return QString::fromUtf8(file.readAll()).trimmed();
}

bool runOn(const QString& address, const QStringList& statements)
{
    const QString failure = RunOnServer(address, statements);
    if (!failure.isEmpty())
        qWarning("test server: %s", qPrintable(failure));
    return failure.isEmpty();
}

// One database per test program, made once and emptied for every test.
bool freshServerDatabase()
{
    static const bool created = [] {
        const QString db = QUrl(TestDatabase::serverAddress()).path().mid(1);
        return runOn(adminAddress(), {QStringLiteral("DROP DATABASE IF EXISTS ") + db,
                                      QStringLiteral("CREATE DATABASE ") + db});
    }();
    return created &&
           runOn(TestDatabase::serverAddress(), {QStringLiteral("DROP SCHEMA public CASCADE"),
                                                 QStringLiteral("CREATE SCHEMA public")});
}

} // namespace

bool TestDatabase::onServer()
{
    return !qEnvironmentVariableIsEmpty("KWFAST_TEST_PG");
}

QString TestDatabase::serverAddress()
{
    QUrl url(adminAddress());
    const QString program = QCoreApplication::applicationName().toLower();
    url.setPath(QStringLiteral("/kwt_%1_%2").arg(program).arg(QCoreApplication::applicationPid()));
    return url.toString();
}

TestDatabase::TestDatabase()
{
    qputenv("KWFAST_HOME", m_dir.path().toUtf8());
    qputenv("KWFAST_INSTANCE", m_dir.path().toUtf8().toHex().right(16));
    AppGlobals = TAppGlobals{};
    AppGlobals.WorkDate = QStringLiteral("2024-03-05");
    config::Alias alias;
    alias.path = dbPath();
    QString failure;
    if (onServer()) {
        alias.driver = QStringLiteral("QPSQL");
        alias.connection = serverAddress();
        QDir().mkpath(dbPath()); // the desks' shared folder
        failure = !freshServerDatabase() ? QStringLiteral("no test database on the server")
                                         : InstallServerDatabase(alias.connection);
    } else {
        failure = InstallDatabase(dbPath());
    }
    if (!failure.isEmpty()) {
        qWarning("install failed: %s", qPrintable(failure));
        return;
    }
    m_ok = config::WriteAlias(kAliasName, alias);
    OpenSession();
    // Many tests show the main window: the start-up backup question comes
    // only where a test asks for it.
    RunSQL(kDatabaseName, QStringLiteral("UPDATE SYS_ID_TABLE SET AUTO_ID = '是' WHERE NAME_ID = "
                                         "'不自动数据备份'"));
}

TestDatabase::~TestDatabase()
{
    CloseSession();
}
