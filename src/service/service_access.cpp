#include "service/service_access.h"

#include "platform/config.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHttpServerRequest>
#include <QRandomGenerator>

namespace {

QString tokenPath()
{
    return QDir(config::HomeFolder()).filePath(QStringLiteral("service.token"));
}

// Compares without stopping at the first difference: the time a refusal
// takes says nothing about the token.
bool sameToken(const QByteArray& given, const QByteArray& token)
{
    if (given.size() != token.size())
        return false;
    int difference = 0;
    for (qsizetype i = 0; i < token.size(); ++i)
        difference |= given[i] ^ token[i];
    return difference == 0;
}

} // namespace

QString ServiceToken(QString* error)
{
    QFile file(tokenPath());
    if (file.exists()) {
        if (!file.open(QIODevice::ReadOnly)) {
            *error = QStringLiteral("不能读取 ") + tokenPath();
            return {};
        }
        const QString token = QString::fromLatin1(file.readAll().trimmed());
        if (token.size() >= 32)
            return token;
        *error = tokenPath() + QStringLiteral(" 的内容不是令牌");
        return {};
    }
    QByteArray random(32, Qt::Uninitialized);
    QRandomGenerator::system()->generate(random.begin(), random.end());
    const QByteArray token = random.toHex();
    if (!config::MakePrivateFile(tokenPath()) || !file.open(QIODevice::WriteOnly) ||
        file.write(token + '\n') != token.size() + 1 || !file.flush()) {
        *error = QStringLiteral("不能写入 ") + tokenPath();
        return {};
    }
    return QString::fromLatin1(token);
}

QString RefusalOf(const QHttpServerRequest& request, const QString& token,
                  const QStringList& origins)
{
    const QByteArray origin = request.value("Origin");
    if (!origin.isEmpty() && !origins.contains(QString::fromUtf8(origin)))
        return QStringLiteral("origin %1 not allowed").arg(QString::fromUtf8(origin));
    const QByteArray authorization = request.value("Authorization");
    const QByteArray bearer("Bearer ");
    if (!authorization.startsWith(bearer))
        return QStringLiteral("no token");
    if (!sameToken(authorization.mid(bearer.size()).trimmed(), token.toLatin1()))
        return QStringLiteral("wrong token");
    return {};
}
