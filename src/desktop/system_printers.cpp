#include "desktop/system_printers.h"

#include <QPageLayout>
#include <QPainter>
#include <QPrinter>
#include <QPrinterInfo>
#include <cups/cups.h>

namespace {

class SystemJob : public PrintJob
{
public:
    SystemJob(const QString& printer, const QString& title, const QSizeF& paperMm)
        : m_printer(QPrinter::HighResolution)
    {
        m_printer.setPrinterName(printer);
        m_printer.setDocName(title);
        m_printer.setFullPage(true);
        m_printer.setPageLayout(WaybillPageLayout(paperMm));
        m_painter.begin(&m_printer);
    }
    bool started() const { return m_painter.isActive(); }
    const QPaintDevice& metrics() const override { return m_printer; }
    bool print(const Paint& paint) override
    {
        paint(m_painter);
        return m_painter.end() && m_printer.printerState() != QPrinter::Error;
    }

private:
    QPrinter m_printer;
    QPainter m_painter;
};

} // namespace

QStringList SystemPrinters::printerNames()
{
    return QPrinterInfo::availablePrinterNames();
}

QString SystemPrinters::defaultPrinter()
{
    if (!m_printer.isEmpty())
        return m_printer;
    return QPrinterInfo::defaultPrinterName();
}

int SystemPrinters::queueLength(const QString& printer)
{
    cups_job_t* jobs = nullptr;
    const int count = cupsGetJobs(&jobs, printer.toUtf8().constData(), 0, CUPS_WHICHJOBS_ACTIVE);
    cupsFreeJobs(count > 0 ? count : 0, jobs);
    return count < 0 ? -1 : count;
}

std::unique_ptr<PrintJob> SystemPrinters::beginJob(const QString& title, const QSizeF& paperMm)
{
    const QString printer = defaultPrinter();
    if (printer.isEmpty())
        return nullptr;
    auto job = std::make_unique<SystemJob>(printer, title, paperMm);
    if (!job->started())
        return nullptr;
    return job;
}

bool SystemPrinters::printPages(const QString& title, const QSizeF& paperMm, int pageCount,
                                const PaintPage& paint)
{
    const QString name = defaultPrinter();
    if (name.isEmpty() || pageCount < 1)
        return false;
    QPrinter printer(QPrinter::HighResolution);
    printer.setPrinterName(name);
    printer.setDocName(title);
    printer.setFullPage(true);
    printer.setPageLayout(WaybillPageLayout(paperMm));
    QPainter painter;
    if (!painter.begin(&printer))
        return false;
    for (int page = 0; page < pageCount; ++page) {
        if (page > 0 && !printer.newPage()) {
            printer.abort();
            painter.end();
            return false;
        }
        paint(page, painter);
    }
    return painter.end() && printer.printerState() != QPrinter::Error;
}
