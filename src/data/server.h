#pragma once

#include <QString>
#include <QStringList>

class QSqlDatabase;
class QSqlError;

// A PostgreSQL database named as libpq names one: a URI
// (postgresql://user@host:port/database?sslmode=require) or the name of a
// service in pg_service.conf. Without a passcode in it, libpq reads
// ~/.pgpass.
struct ServerAddress
{
    QString host;
    int port = 0;
    QString database;
    QString user;
    QString password;
    QString options; // libpq key=value pairs: the service, the URI's parameters

    // "" when the text is neither a URI nor a service name.
    static ServerAddress parse(const QString& text, QString* failure = nullptr);
    // The address as it may be shown or logged: never the passcode.
    static QString shown(const QString& text);
    void applyTo(QSqlDatabase& db) const;
};

// Runs statements, in order, on a connection of its own to the server
// database at `address` (creating and dropping databases, say); stops at
// the first that fails. Empty, or what went wrong.
QString RunOnServer(const QString& address, const QStringList& statements);

// "不能连接数据库 ADDRESS" and, on a line of its own, why: the server's or
// libpq's own words (`reason`), so the administrator sees what to mend.
QString CannotConnectMessage(const QString& address, const QString& reason);
QString CannotConnectMessage(const QString& address, const QSqlError& error);
