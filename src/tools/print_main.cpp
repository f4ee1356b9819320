// kwfast-print: prints waybills from the command line, for order systems
// and scheduled jobs, by the rules of the batch window.
#include "data/connection.h"
#include "data/errors.h"
#include "desktop/system_printers.h"
#include "labels/desk_printers.h"
#include "labels/label_printers.h"
#include "model/command_print.h"
#include "model/database_session.h"
#include "model/settings.h"
#include "platform/file_modes.h"
#include "platform/printers.h"

#include "kwfast_version.h"

#include <QDir>
#include <QGuiApplication>
#include <QSqlDatabase>
#include <atomic>
#include <csignal>
#include <cstdio>
#include <optional>

namespace {

const char* const kUsage =
    "usage: kwfast-print [--courier NAME] [--from DATE] [--to DATE] [--unprinted | --all]\n"
    "                    [--record KEY...] (--printer NAME | --pdf DIR) [--dry-run]\n"
    "                    [--user NAME]\n"
    "       kwfast-print --help | --version\n"
    "\n"
    "Prints one waybill per job for the shipment records of the database of\n"
    "$KWFAST_HOME/kwsoftware.ini, in the order of their keys.\n"
    "\n"
    "--courier NAME  every record on this courier's layout (default: the record's own\n"
    "                courier, else the default courier)\n"
    "--from, --to    records dated from / to DATE (YYYY-MM-DD, both included), by the\n"
    "                date field of the main window's tree\n"
    "--unprinted     only records not yet printed (the default)\n"
    "--all           records already printed too: they are printed again\n"
    "--record KEY... only these records (CLIENT_RECORD_ID); several keys may follow\n"
    "--printer NAME  print on this printer: a CUPS queue, a label printer of this\n"
    "                desk (标签打印机) or a label printer's URI, e.g.\n"
    "                tspl://192.168.1.50?dpi=203 or zpl:/dev/usb/lp0?dpi=300\n"
    "--pdf DIR       write each waybill as DIR/waybill-NNNNN.pdf instead\n"
    "--dry-run       list what would be printed; nothing is printed or marked\n"
    "--user NAME     the user written as having printed (default: kwfast-print)\n"
    "\n"
    "One line per record: printed KEY COURIER [FILE] | skipped KEY REASON |\n"
    "failed KEY REASON (would-print KEY COURIER for --dry-run), then\n"
    "printed=N skipped=N failed=N. Every --record KEY gets its line: a key no\n"
    "record has fails (记录不存在), a printed one is skipped (已打单). With\n"
    "--courier, a record of another courier takes that courier as its 快递名称\n"
    "when printed, said by a line note KEY TEXT before its own. A waybill\n"
    "number another record of the courier holds is refused. A record is marked\n"
    "已打单 only once its page exists; one printed meanwhile by another desk is\n"
    "skipped. Ctrl+C stops after the record in hand.\n"
    "\n"
    "Exit status 0 when every record printed or was skipped, 1 when one failed\n"
    "or the run stopped or could not start, 2 for a wrong command line.\n";

std::atomic<bool> stopRequested{false};

void requestStop(int)
{
    stopRequested = true;
}

int usage()
{
    std::fputs(kUsage, stderr);
    return 2;
}

int fail(const QString& message, int status = 1)
{
    std::fprintf(stderr, "kwfast-print: %s\n", qPrintable(message));
    return status;
}

struct CommandLine
{
    CommandPrintRequest request;
    QString printer;
    QString pdfFolder;
};

std::optional<QDate> ParseDate(const QString& text)
{
    const QDate date = QDate::fromString(text, QStringLiteral("yyyy-MM-dd"));
    return date.isValid() ? std::optional(date) : std::nullopt;
}

// Nothing when the command line is wrong.
std::optional<CommandLine> Parse(QStringList args)
{
    CommandLine line;
    line.request.user = QStringLiteral("kwfast-print");
    bool unprinted = false;
    while (!args.isEmpty()) {
        const QString option = args.takeFirst();
        auto value = [&]() -> std::optional<QString> {
            if (args.isEmpty() || args.first().startsWith(QStringLiteral("--")))
                return std::nullopt;
            return args.takeFirst();
        };
        std::optional<QString> v;
        if (option == QLatin1String("--unprinted")) {
            unprinted = true;
        } else if (option == QLatin1String("--all")) {
            line.request.printedToo = true;
        } else if (option == QLatin1String("--dry-run")) {
            line.request.dryRun = true;
        } else if (option == QLatin1String("--record")) {
            while (!args.isEmpty() && !args.first().startsWith(QStringLiteral("--")))
                line.request.keys << args.takeFirst();
            if (line.request.keys.isEmpty())
                return std::nullopt;
        } else if (!(v = value())) {
            return std::nullopt;
        } else if (option == QLatin1String("--courier")) {
            line.request.courierName = *v;
        } else if (option == QLatin1String("--user")) {
            line.request.user = *v;
        } else if (option == QLatin1String("--printer")) {
            line.printer = *v;
        } else if (option == QLatin1String("--pdf")) {
            line.pdfFolder = *v;
        } else if (option == QLatin1String("--from") || option == QLatin1String("--to")) {
            const std::optional<QDate> date = ParseDate(*v);
            if (!date)
                return std::nullopt;
            (option == QLatin1String("--from") ? line.request.from : line.request.to) = *date;
        } else {
            return std::nullopt;
        }
    }
    if (unprinted && line.request.printedToo)
        return std::nullopt;
    // One place for the pages; a dry run needs none.
    if (line.printer.isEmpty() == line.pdfFolder.isEmpty() &&
        !(line.request.dryRun && line.printer.isEmpty()))
        return std::nullopt;
    return line;
}

} // namespace

int main(int argc, char** argv)
{
    // No window: fonts and pages only.
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    const QStringList args = app.arguments().mid(1);
    if (args.contains(QStringLiteral("--help")) || args.contains(QStringLiteral("-h"))) {
        std::fputs(kUsage, stdout);
        return 0;
    }
    if (args.contains(QStringLiteral("--version"))) {
        std::printf("kwfast-print %s\n", KWFAST_VERSION);
        return 0;
    }
    const std::optional<CommandLine> line = Parse(args);
    if (!line)
        return usage();

    std::optional<PdfFilePrinters> pdf;
    std::optional<SystemPrinters> system;
    std::unique_ptr<LabelPrinters> label;
    if (!line->pdfFolder.isEmpty()) {
        // Owner-only: the pages hold names, phones and addresses.
        if (!MakeFolder(line->pdfFolder))
            return fail(QStringLiteral("不能建立文件夹: ") + line->pdfFolder);
        SetPrinterBackend(&pdf.emplace(line->pdfFolder));
    } else if (!line->printer.isEmpty()) {
        // A label printer by its URI or by the name the desk gave it.
        QString reason;
        if ((label = LabelPrintersNamed(line->printer, &reason))) {
            SetPrinterBackend(label.get());
        } else if (!reason.isEmpty()) {
            return fail(reason);
        } else {
            system.emplace(line->printer);
            if (!system->printerNames().contains(line->printer))
                return fail(QStringLiteral("没有这个打印机: ") + line->printer);
            SetPrinterBackend(&*system);
        }
    }
    if (const QString failure = OpenToolSession(); !failure.isEmpty())
        return fail(failure);
    if (const QString refusal = CheckCommandPrint(line->request); !refusal.isEmpty())
        return fail(refusal);

    std::signal(SIGINT, requestStop);
    std::signal(SIGTERM, requestStop);
    const CommandPrintTally tally = RunCommandPrint(
        line->request,
        [](const QString& text) {
            std::printf("%s\n", qPrintable(text));
            std::fflush(stdout);
        },
        &stopRequested);
    if (tally.stopped)
        std::printf("stopped\n");
    std::printf("%s=%d skipped=%d failed=%d\n", line->request.dryRun ? "would-print" : "printed",
                tally.printed, tally.skipped, tally.failed);
    CloseSession();
    return tally.failed > 0 || tally.stopped ? 1 : 0;
}
