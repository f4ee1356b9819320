#include "service/print_service.h"
#include "service/service_access.h"

#include "data/connection.h"
#include "data/helpers.h"
#include "labels/desk_printers.h"
#include "labels/label_address.h"
#include "model/courier.h"
#include "platform/printers.h"

#include <QHostAddress>
#include <QHttpServerRequest>
#include <QHttpServerResponse>
#include <QJsonArray>
#include <QJsonObject>
#include <QSqlQuery>

namespace {

QString kindOf(const QString& printer)
{
    for (const NamedLabelPrinter& label : DeskLabelPrinters())
        if (label.name == printer) {
            QString unused;
            const auto address = ParseLabelPrinterUri(label.uri, &unused);
            if (address)
                return address->language == LabelLanguage::Tspl ? QStringLiteral("tspl")
                                                                : QStringLiteral("zpl");
        }
    return BasePrinters().writesFiles() ? QStringLiteral("pdf") : QStringLiteral("cups");
}

} // namespace

QJsonArray ServicePrinters()
{
    PrinterBackend& printers = CurrentPrinters();
    const QString chosen = printers.defaultPrinter();
    QJsonArray list;
    for (const QString& name : printers.printerNames())
        list.append(QJsonObject{
            {QStringLiteral("name"), name},
            {QStringLiteral("kind"), kindOf(name)},
            {QStringLiteral("default"), name == chosen},
        });
    return list;
}

QJsonArray ServiceCouriers()
{
    QJsonArray list;
    auto names = OpenSQL(
        kDatabaseName, QStringLiteral("SELECT FAST_NAME FROM KW_FAST_NAME_TABLE ORDER BY FAST_ID"));
    while (names->next()) {
        const WaybillCourier courier = CourierByName(names->value(0).toString());
        if (courier.fastId.isEmpty())
            continue;
        list.append(QJsonObject{
            {QStringLiteral("name"), courier.name},
            {QStringLiteral("widthMm"), courier.widthMm},
            {QStringLiteral("heightMm"), courier.heightMm},
            {QStringLiteral("label"), IsBlankLabel(courier)},
        });
    }
    return list;
}

PrintService::PrintService(QString token, QStringList origins,
                           std::function<void(const QString&)> log)
    : m_token(std::move(token)), m_origins(std::move(origins)), m_log(std::move(log))
{
    route(QStringLiteral("/api/v1/printers"),
          [] { return QHttpServerResponse(ServicePrinters()); });
    route(QStringLiteral("/api/v1/couriers"),
          [] { return QHttpServerResponse(ServiceCouriers()); });
    // A page the desk allowed may read the answers; no other page is told it may.
    m_server.afterRequest(
        [this](QHttpServerResponse&& response, const QHttpServerRequest& request) {
            const QByteArray origin = request.value("Origin");
            if (!origin.isEmpty() && m_origins.contains(QString::fromUtf8(origin))) {
                response.setHeader("Access-Control-Allow-Origin", QByteArray(origin));
                response.addHeader("Vary", "Origin");
            }
            return std::move(response);
        });
}

void PrintService::route(const QString& path, const std::function<QHttpServerResponse()>& serve)
{
    m_server.route(
        path, QHttpServerRequest::Method::Get,
        [this, serve](const QHttpServerRequest& request) { return guarded(request, serve); });
    m_server.route(
        path, QHttpServerRequest::Method::Options, [this, path](const QHttpServerRequest& request) {
            const QByteArray origin = request.value("Origin");
            if (!m_origins.contains(QString::fromUtf8(origin))) {
                m_log(
                    QStringLiteral("refused preflight of %1 from %2: origin %3 not "
                                   "allowed")
                        .arg(path, request.remoteAddress().toString(), QString::fromUtf8(origin)));
                return QHttpServerResponse(QHttpServerResponse::StatusCode::Forbidden);
            }
            QHttpServerResponse allowed(QHttpServerResponse::StatusCode::NoContent);
            allowed.setHeader("Access-Control-Allow-Methods", "GET, POST, OPTIONS");
            allowed.setHeader("Access-Control-Allow-Headers", "Authorization, Content-Type");
            allowed.setHeader("Access-Control-Max-Age", "600");
            return allowed;
        });
}

QHttpServerResponse PrintService::guarded(const QHttpServerRequest& request,
                                          const std::function<QHttpServerResponse()>& serve)
{
    const QString refusal = RefusalOf(request, m_token, m_origins);
    if (refusal.isEmpty())
        return serve();
    m_log(QStringLiteral("refused %1 from %2: %3")
              .arg(request.url().path(), request.remoteAddress().toString(), refusal));
    const bool foreignPage = refusal.startsWith(QLatin1String("origin"));
    return QHttpServerResponse(foreignPage ? QHttpServerResponse::StatusCode::Forbidden
                                           : QHttpServerResponse::StatusCode::Unauthorized);
}

quint16 PrintService::listen(quint16 port, QString* error)
{
    const quint16 bound = m_server.listen(QHostAddress::LocalHost, port);
    if (bound == 0) {
        *error = QStringLiteral("不能在 127.0.0.1:%1 上监听").arg(port);
        return 0;
    }
    // ::1 too where the machine has it; the port is the one 127.0.0.1 got.
    m_server.listen(QHostAddress::LocalHostIPv6, bound);
    return bound;
}
