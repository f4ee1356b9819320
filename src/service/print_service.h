#pragma once

#include <QHttpServer>
#include <QString>
#include <QStringList>
#include <functional>

class QHttpServerRequest;
class QHttpServerResponse;

// The local print service: HTTP on 127.0.0.1 and ::1 only, every request
// with the desk's token (Authorization: Bearer …), pages only from the
// Origins the desk allowed, which alone get CORS answers (a browser's
// preflight, OPTIONS, carries no token). Answers in JSON:
//   GET /api/v1/printers  [{"name", "kind": "cups|pdf|tspl|zpl", "default"}]
//   GET /api/v1/couriers  [{"name", "widthMm", "heightMm", "label"}]
class PrintService
{
public:
    // `log` takes one line for each refused request.
    PrintService(QString token, QStringList origins, std::function<void(const QString&)> log);
    // Listens on both loopback addresses, on `port` (0: any free one); the
    // port, or 0 with `error`.
    quint16 listen(quint16 port, QString* error);

private:
    // The routes under `path` for `serve`, and the preflight of a page.
    void route(const QString& path, const std::function<QHttpServerResponse()>& serve);
    // The answer of `serve` when the request may be served, else 401 (403 for
    // an Origin not allowed), logged.
    QHttpServerResponse guarded(const QHttpServerRequest& request,
                                const std::function<QHttpServerResponse()>& serve);

    QString m_token;
    QStringList m_origins;
    std::function<void(const QString&)> m_log;
    QHttpServer m_server;
};

// The printers the service offers and the couriers it prints on, as the
// answers say them.
QJsonArray ServicePrinters();
QJsonArray ServiceCouriers();
