// kwfast-service as an order system meets it: the built program on the
// test's database, real HTTP requests on 127.0.0.1, the token it made.
#include "data/connection.h"
#include "model/demo_data.h"
#include "model/settings.h"
#include "platform/config.h"
#include "platform/file_modes.h"
#include "test_database.h"
#include "test_main.h"
#include "tool_run.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QTemporaryDir>
#include <QtTest>

class ServiceTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void init();
    void cleanup();
    void onlyTheDesksTokenIsServed_data();
    void onlyTheDesksTokenIsServed();
    void listsPrintersAndCouriers();
    void pagesTheDeskAllowedMayCall();

private:
    // Starts the service; false when it did not say where it listens.
    bool start();
    struct Answer
    {
        int status = 0;
        QByteArray body;
        QByteArray allowedOrigin; // Access-Control-Allow-Origin
    };
    Answer get(const QString& path, const QList<QPair<QByteArray, QByteArray>>& headers,
               const QByteArray& verb = "GET");
    QByteArray token() const;

    std::unique_ptr<TestDatabase> m_db;
    std::unique_ptr<QTemporaryDir> m_pages;
    std::unique_ptr<QProcess> m_service;
    quint16 m_port = 0;
    QNetworkAccessManager m_network;
};

void ServiceTest::init()
{
    m_db = std::make_unique<TestDatabase>();
    QVERIFY(m_db->ok());
    QCOMPARE(InstallDemoData(config::ReadAlias(kAliasName)), QString());
    m_pages = std::make_unique<QTemporaryDir>();
    QVERIFY(start());
}

void ServiceTest::cleanup()
{
    if (m_service) {
        m_service->terminate();
        const ToolRun run = FinishTool(*m_service, 10000);
        QCOMPARE(run.exitCode, 0);
    }
    m_service.reset();
    m_db.reset();
}

bool ServiceTest::start()
{
    m_service = std::make_unique<QProcess>();
    StartTool(*m_service, BuiltProgram(QStringLiteral("kwfast-service")),
              ToolCall({QStringLiteral("--port"), QStringLiteral("0")})
                  .withEnv(QStringLiteral("KWFAST_PDF_PRINTER"), m_pages->path()));
    if (!m_service->waitForReadyRead(20000))
        return false;
    const QString line = QString::fromUtf8(m_service->readLine()).trimmed();
    m_port = line.section(u':', -1).toUShort();
    return line.startsWith(QStringLiteral("listening on 127.0.0.1:")) && m_port > 0;
}

ServiceTest::Answer ServiceTest::get(const QString& path,
                                     const QList<QPair<QByteArray, QByteArray>>& headers,
                                     const QByteArray& verb)
{
    QNetworkRequest request(QUrl(QStringLiteral("http://127.0.0.1:%1%2").arg(m_port).arg(path)));
    for (const auto& [name, value] : headers)
        request.setRawHeader(name, value);
    QNetworkReply* reply = m_network.sendCustomRequest(request, verb);
    QSignalSpy done(reply, &QNetworkReply::finished);
    done.wait(10000);
    Answer answer{reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(),
                  reply->readAll(), reply->rawHeader("Access-Control-Allow-Origin")};
    reply->deleteLater();
    return answer;
}

QByteArray ServiceTest::token() const
{
    QFile file(QDir(config::HomeFolder()).filePath(QStringLiteral("service.token")));
    return file.open(QIODevice::ReadOnly) ? file.readAll().trimmed() : QByteArray();
}

void ServiceTest::onlyTheDesksTokenIsServed_data()
{
    QTest::addColumn<QByteArray>("authorization");
    QTest::addColumn<QByteArray>("origin");
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("logged");
    QTest::newRow("no token") << QByteArray() << QByteArray() << 401 << "no token";
    QTest::newRow("another token") << QByteArray("Bearer 0123456789abcdef0123456789abcdef")
                                   << QByteArray() << 401 << "wrong token";
    QTest::newRow("not a bearer") << QByteArray("Basic dXNlcjpwYXNz") << QByteArray() << 401
                                  << "no token";
    QTest::newRow("page not allowed") << QByteArray("TOKEN") << QByteArray("https://shop.example")
                                      << 403 << "origin https://shop.example not allowed";
    QTest::newRow("the desk's token") << QByteArray("TOKEN") << QByteArray() << 200 << QString();
}

void ServiceTest::onlyTheDesksTokenIsServed()
{
    QFETCH(QByteArray, authorization);
    QFETCH(QByteArray, origin);
    QFETCH(int, status);
    QFETCH(QString, logged);
    // Made on the first start, its owner's alone.
    const QString tokenFile = QDir(config::HomeFolder()).filePath(QStringLiteral("service.token"));
    QCOMPARE(ModeText(tokenFile), QStringLiteral("0600"));
    QCOMPARE(token().size(), 64);
    authorization.replace("TOKEN", "Bearer " + token());
    QList<QPair<QByteArray, QByteArray>> headers;
    if (!authorization.isEmpty())
        headers << qMakePair(QByteArray("Authorization"), authorization);
    if (!origin.isEmpty())
        headers << qMakePair(QByteArray("Origin"), origin);
    QCOMPARE(get(QStringLiteral("/api/v1/printers"), headers).status, status);
    m_service->waitForReadyRead(logged.isEmpty() ? 200 : 5000);
    const QString err = QString::fromUtf8(m_service->readAllStandardError());
    if (logged.isEmpty())
        QVERIFY2(!err.contains(QStringLiteral("refused")), qPrintable(err));
    else
        QVERIFY2(err.contains(QStringLiteral("refused /api/v1/printers from 127.0.0.1: ") + logged),
                 qPrintable(err));
}

void ServiceTest::listsPrintersAndCouriers()
{
    const QList<QPair<QByteArray, QByteArray>> authorized{
        {QByteArray("Authorization"), "Bearer " + token()}};
    const Answer printers = get(QStringLiteral("/api/v1/printers"), authorized);
    QCOMPARE(printers.status, 200);
    QCOMPARE(QJsonDocument::fromJson(printers.body).array(),
             (QJsonArray{QJsonObject{{QStringLiteral("name"), QStringLiteral("PDF")},
                                     {QStringLiteral("kind"), QStringLiteral("pdf")},
                                     {QStringLiteral("default"), true}}}));
    const Answer couriers = get(QStringLiteral("/api/v1/couriers"), authorized);
    QCOMPARE(couriers.status, 200);
    bool label = false;
    for (const QJsonValue& courier : QJsonDocument::fromJson(couriers.body).array())
        if (courier[QStringLiteral("name")] == QStringLiteral("快运电子面单"))
            label = courier[QStringLiteral("label")].toBool() &&
                    courier[QStringLiteral("widthMm")].toDouble() == 100 &&
                    courier[QStringLiteral("heightMm")].toDouble() == 150;
    QVERIFY2(label, couriers.body.constData());

    // Started again, it keeps its token: order systems set it up once.
    const QByteArray before = token();
    m_service->terminate();
    QCOMPARE(FinishTool(*m_service, 10000).exitCode, 0);
    QVERIFY(start());
    QCOMPARE(token(), before);
    QCOMPARE(get(QStringLiteral("/api/v1/couriers"), authorized).status, 200);
}

// A shop's page the desk allowed: its browser's preflight is answered
// without a token, and the answers tell the browser the page may read them.
// Other pages learn nothing.
void ServiceTest::pagesTheDeskAllowedMayCall()
{
    WriteRegString(QStringLiteral("ServiceOrigins"),
                   QStringLiteral("https://shop.example http://localhost:8080"));
    m_service->terminate();
    QCOMPARE(FinishTool(*m_service, 10000).exitCode, 0);
    QVERIFY(start());
    const QByteArray shop("https://shop.example");
    const QList<QPair<QByteArray, QByteArray>> preflight{
        {"Origin", shop},
        {"Access-Control-Request-Method", "GET"},
        {"Access-Control-Request-Headers", "authorization"}};
    const Answer allowed = get(QStringLiteral("/api/v1/printers"), preflight, "OPTIONS");
    QCOMPARE(allowed.status, 204);
    QCOMPARE(allowed.allowedOrigin, shop);
    const Answer served = get(QStringLiteral("/api/v1/printers"),
                              {{"Origin", shop}, {"Authorization", "Bearer " + token()}});
    QCOMPARE(served.status, 200);
    QCOMPARE(served.allowedOrigin, shop);

    const QList<QPair<QByteArray, QByteArray>> other{{"Origin", "https://evil.example"},
                                                     {"Access-Control-Request-Method", "GET"}};
    const Answer refused = get(QStringLiteral("/api/v1/printers"), other, "OPTIONS");
    QCOMPARE(refused.status, 403);
    QCOMPARE(refused.allowedOrigin, QByteArray());
    m_service->waitForReadyRead(5000);
    QVERIFY(QString::fromUtf8(m_service->readAllStandardError())
                .contains(QStringLiteral("refused preflight of /api/v1/printers from 127.0.0.1: "
                                         "origin https://evil.example not allowed")));
}

KWFAST_TEST_MAIN(ServiceTest)
#include "tst_service.moc"
