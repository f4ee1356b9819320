/*
 * Turns a typed PostgreSQL address, either a URI or a service name, into the host, port, database,
 * user, password and libpq option string that the QPSQL driver takes, adding session settings for
 * literal quoting and UTF-8. RunOnServer builds a connection of its own from such an address, runs
 * statements in order until one fails, then closes and removes it. The message helpers show the
 * address without its password, followed by the server's or driver's reason.
 */
#include "data/server.h"

#include <QRegularExpression>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QUrl>
#include <QUrlQuery>

namespace {

// A libpq value in a key=value list: quoted when it holds blanks or quotes.
QString optionValue(QString value)
{
    // A value without whitespace, single quotes or backslashes passes unquoted; anything else is
    // wrapped in single quotes, so "my db" becomes 'my db'.
    static const QRegularExpression plain(QStringLiteral("^[^\\s'\\\\]+$"));
    if (plain.match(value).hasMatch())
        return value;
    // Backslashes are doubled before quotes are escaped; in the other order the backslash put
    // before each quote would be doubled too. Example: a'b becomes 'a\'b'.
    value.replace(QLatin1Char('\\'), QStringLiteral("\\\\"));
    value.replace(QLatin1Char('\''), QStringLiteral("\\'"));
    return QLatin1Char('\'') + value + QLatin1Char('\'');
}

bool isUri(const QString& text)
{
    return text.startsWith(QLatin1String("postgresql://")) ||
           text.startsWith(QLatin1String("postgres://"));
}

} // namespace

ServerAddress ServerAddress::parse(const QString& text, QString* failure)
{
    ServerAddress address;
    const QString trimmed = text.trimmed();
    if (!isUri(trimmed)) {
        // "office" and "service=office" both give options "service=office"; empty text does not
        // match and fails.
        static const QRegularExpression serviceName(QStringLiteral("^(service=)?([\\w.-]+)$"));
        const QRegularExpressionMatch m = serviceName.match(trimmed);
        if (!m.hasMatch()) {
            if (failure)
                *failure = QStringLiteral("不是 PostgreSQL 数据库地址（postgresql://…）或服务名称");
            return {};
        }
        address.options = QStringLiteral("service=") + optionValue(m.captured(2));
        return address;
    }
    const QUrl url(trimmed, QUrl::StrictMode);
    // A path of "/" or none names no database.
    if (!url.isValid() || url.path().size() <= 1) {
        if (failure)
            *failure = QStringLiteral("PostgreSQL 数据库地址不完整，应为 "
                                      "postgresql://用户@主机:端口/数据库");
        return {};
    }
    address.host = url.host();
    // Zero when the URI has no port; applyTo then leaves the driver's default port.
    address.port = url.port(0);
    address.database = url.path().mid(1);
    address.user = url.userName();
    address.password = url.password();
    // The session quotes as the program writes literals from its start:
    // the driver decides at connecting whether to double backslashes.
    const QString sessionOptions =
        QStringLiteral("-c standard_conforming_strings=on -c client_encoding=UTF8");
    QStringList options;
    bool hadOptions = false;
    // The pair is taken by value so the URI's own options can keep their text and gain the session
    // settings. Example: ?sslmode=require yields sslmode=require plus an added, quoted options
    // pair.
    for (auto [key, value] : QUrlQuery(url).queryItems(QUrl::FullyDecoded)) {
        if (key == QLatin1String("options")) {
            value += QLatin1Char(' ') + sessionOptions;
            hadOptions = true;
        }
        options << key + QLatin1Char('=') + optionValue(value);
    }
    if (!hadOptions)
        options << QStringLiteral("options=") + optionValue(sessionOptions);
    address.options = options.join(QLatin1Char(' '));
    return address;
}

QString ServerAddress::shown(const QString& text)
{
    if (!isUri(text.trimmed()))
        return text.trimmed();
    // A service name carries no password, so only URIs are rewritten.
    QUrl url(text.trimmed());
    url.setPassword(QString());
    return url.toString();
}

void ServerAddress::applyTo(QSqlDatabase& db) const
{
    db.setHostName(host);
    if (port > 0)
        db.setPort(port);
    db.setDatabaseName(database);
    db.setUserName(user);
    db.setPassword(password);
    db.setConnectOptions(options);
}

QString RunOnServer(const QString& address, const QStringList& statements)
{
    const QString name = QStringLiteral("kwfast-server-admin");
    QString failure;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QPSQL"), name);
        const ServerAddress server = ServerAddress::parse(address, &failure);
        server.applyTo(db);
        // After a parse failure the connection is never opened, and each later step checks failure
        // so the first error is kept.
        if (failure.isEmpty() && !db.open())
            failure = db.lastError().text();
        QSqlQuery query(db);
        if (failure.isEmpty())
            query.exec(QStringLiteral("SET client_min_messages TO WARNING"));
        for (const QString& sql : statements)
            if (failure.isEmpty() && !query.exec(sql))
                failure = sql + QStringLiteral(": ") + query.lastError().text();
        query.finish();
        db.close();
    }
    QSqlDatabase::removeDatabase(name);
    return failure;
}

QString CannotConnectMessage(const QString& address, const QString& reason)
{
    QString text = QStringLiteral("不能连接数据库 ") + ServerAddress::shown(address);
    if (!reason.trimmed().isEmpty())
        text += QLatin1Char('\n') + reason.trimmed();
    return text;
}

// Uses the server's text when it has any, otherwise the driver's.
QString CannotConnectMessage(const QString& address, const QSqlError& error)
{
    // The driver's own text ("QPSQL: Unable to connect") says nothing more.
    return CannotConnectMessage(address, error.databaseText().trimmed().isEmpty()
                                             ? error.driverText()
                                             : error.databaseText());
}
