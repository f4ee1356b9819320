// kwfast-service: the local print service for order systems. No window; the
// database of $KWFAST_HOME/kwsoftware.ini, HTTP on 127.0.0.1 and ::1.
#include "data/connection.h"
#include "desktop/system_printers.h"
#include "labels/desk_printers.h"
#include "model/database_session.h"
#include "model/settings.h"
#include "platform/printers.h"
#include "service/print_service.h"
#include "service/service_access.h"

#include "kwfast_version.h"

#include <QGuiApplication>
#include <QTimer>
#include <atomic>
#include <csignal>
#include <cstdio>
#include <optional>

namespace {

const char* const kUsage =
    "usage: kwfast-service [--port N]\n"
    "       kwfast-service --help | --version\n"
    "\n"
    "Serves order systems on 127.0.0.1 and ::1: every request carries the token\n"
    "of $KWFAST_HOME/service.token (made on the first start) as\n"
    "Authorization: Bearer TOKEN. Pages may call it only from the Origins listed\n"
    "in the ini value ServiceOrigins (separated by spaces). The port: --port, else\n"
    "the ini value ServicePort, else 17890; 0 takes any free one. The first line\n"
    "on standard output says where it listens. docs/service.md has the requests.\n";

int fail(const QString& message, int status = 1)
{
    std::fprintf(stderr, "kwfast-service: %s\n", qPrintable(message));
    return status;
}

std::atomic<bool> stopRequested{false};

void requestStop(int)
{
    stopRequested = true;
}

std::optional<quint16> portOf(const QString& text)
{
    bool number = false;
    const uint port = text.toUInt(&number);
    if (!number || port > 65535)
        return std::nullopt;
    return quint16(port);
}

} // namespace

int main(int argc, char** argv)
{
    // No window: fonts and pages only.
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    QStringList args = app.arguments().mid(1);
    if (args.contains(QStringLiteral("--help")) || args.contains(QStringLiteral("-h"))) {
        std::fputs(kUsage, stdout);
        return 0;
    }
    if (args.contains(QStringLiteral("--version"))) {
        std::printf("kwfast-service %s\n", KWFAST_VERSION);
        return 0;
    }
    std::optional<quint16> port;
    if (!args.isEmpty() && (args.size() != 2 || args.first() != QLatin1String("--port") ||
                            !(port = portOf(args.last())))) {
        std::fputs(kUsage, stderr);
        return 2;
    }

    static SystemPrinters system;
    SetSystemPrinters(&system);
    InstallDeskPrinters();
    if (const QString failure = OpenToolSession(); !failure.isEmpty())
        return fail(failure);
    if (!port) {
        const QString stored = ReadRegString(QStringLiteral("ServicePort"));
        port = stored.isEmpty() ? std::optional<quint16>(17890) : portOf(stored);
        if (!port)
            return fail(QStringLiteral("ServicePort 不是端口号: ") + stored);
    }
    QString error;
    const QString token = ServiceToken(&error);
    if (token.isEmpty())
        return fail(error);
    const QStringList origins =
        ReadRegString(QStringLiteral("ServiceOrigins")).split(u' ', Qt::SkipEmptyParts);
    PrintService service(token, origins, [](const QString& line) {
        std::fprintf(stderr, "kwfast-service: %s\n", qPrintable(line));
        std::fflush(stderr);
    });
    const quint16 bound = service.listen(*port, &error);
    if (bound == 0)
        return fail(error);
    std::printf("listening on 127.0.0.1:%u\n", unsigned(bound));
    std::fflush(stdout);
    // A signal only sets a flag; the event loop looks at it.
    std::signal(SIGINT, requestStop);
    std::signal(SIGTERM, requestStop);
    QTimer stopper;
    QObject::connect(&stopper, &QTimer::timeout, &app, [] {
        if (stopRequested)
            QCoreApplication::quit();
    });
    stopper.start(200);
    const int status = app.exec();
    CloseSession();
    return status;
}
