#include "platform/printers.h"

#include "platform/prompts.h"

#include <QBuffer>
#include <QDir>
#include <QPageLayout>
#include <QPainter>
#include <QPdfWriter>
#include <QSaveFile>
#include <utility>

namespace {

PrinterBackend* g_installed = nullptr;

QPageSize customPage(const QSizeF& paperMm)
{
    // Printers refuse pages of nothing; a waybill is never below 10 mm.
    const QSizeF size(qMax(paperMm.width(), 10.0), qMax(paperMm.height(), 10.0));
    return QPageSize(size, QPageSize::Millimeter, QStringLiteral("Waybill"), QPageSize::ExactMatch);
}

// Answers what a page of the job will measure, without a device behind it.
class PageMetrics : public QPaintDevice
{
public:
    PageMetrics(const QPageLayout& layout, int dpi)
        : m_layout(layout), m_dots(layout.paintRectPixels(dpi).size()), m_dpi(dpi)
    {
    }
    QPaintEngine* paintEngine() const override { return nullptr; }

protected:
    int metric(PaintDeviceMetric metric) const override
    {
        switch (metric) {
        case PdmWidth:
            return m_dots.width();
        case PdmHeight:
            return m_dots.height();
        case PdmWidthMM:
            return qRound(m_layout.paintRect(QPageLayout::Millimeter).width());
        case PdmHeightMM:
            return qRound(m_layout.paintRect(QPageLayout::Millimeter).height());
        case PdmDpiX:
        case PdmDpiY:
        case PdmPhysicalDpiX:
        case PdmPhysicalDpiY:
            return m_dpi;
        case PdmDevicePixelRatioScaled:
            return int(devicePixelRatioFScale());
        default:
            return QPaintDevice::metric(metric);
        }
    }

private:
    QPageLayout m_layout;
    QSize m_dots;
    int m_dpi;
};

// The page appears whole or not at all: a full disk fails the job instead
// of leaving a cut file behind.
bool writePdf(const QString& file, const QString& title, const QPageLayout& layout,
              const PrintJob::Paint& paint)
{
    QBuffer page;
    page.open(QIODevice::WriteOnly);
    {
        QPdfWriter writer(&page);
        writer.setTitle(title);
        writer.setCreator(QStringLiteral("凯维快递单打印系统"));
        writer.setResolution(600);
        writer.setPageLayout(layout);
        QPainter painter;
        if (!painter.begin(&writer))
            return false;
        paint(painter);
        if (!painter.end())
            return false;
    }
    QSaveFile out(file);
    // Unbuffered: a short write shows in write(), not in a flush commit() ignores.
    return out.open(QIODevice::WriteOnly | QIODevice::Unbuffered) &&
           out.write(page.data()) == page.size() && out.commit();
}

// No printer at all: a tool without a desktop, or a desk before the system's
// printers were installed.
class NoPrinters : public PrinterBackend
{
public:
    QStringList printerNames() override { return {}; }
    QString defaultPrinter() override { return {}; }
    int queueLength(const QString&) override { return -1; }
    std::unique_ptr<PrintJob> beginJob(const QString&, const QSizeF&) override { return nullptr; }
};

PrinterBackend* g_system = nullptr;

} // namespace

namespace {

class PdfFileJob : public PrintJob
{
public:
    PdfFileJob(QString file, QString title, const QSizeF& paperMm)
        : m_file(std::move(file)), m_title(std::move(title)), m_layout(WaybillPageLayout(paperMm)),
          m_metrics(m_layout, 600)
    {
    }
    const QPaintDevice& metrics() const override { return m_metrics; }
    bool print(const Paint& paint) override
    {
        if (writePdf(m_file, m_title, m_layout, paint))
            return true;
        QFile::remove(m_file);
        return false;
    }

private:
    QString m_file;
    QString m_title;
    QPageLayout m_layout;
    PageMetrics m_metrics;
};

} // namespace

PdfFilePrinters::PdfFilePrinters(QString folder) : m_folder(std::move(folder)) {}

QStringList PdfFilePrinters::printerNames()
{
    return {defaultPrinter()};
}

QString PdfFilePrinters::defaultPrinter()
{
    return QStringLiteral("PDF");
}

int PdfFilePrinters::queueLength(const QString&)
{
    return 0;
}

std::unique_ptr<PrintJob> PdfFilePrinters::beginJob(const QString& title, const QSizeF& paperMm)
{
    QDir dir(m_folder);
    if (!dir.mkpath(QStringLiteral(".")))
        return nullptr;
    // Continue after the files already there, so no job replaces another;
    // the empty file holds the name until the page is written.
    QString file;
    do {
        file =
            dir.filePath(QStringLiteral("waybill-%1.pdf").arg(++m_next, 5, 10, QLatin1Char('0')));
    } while (QFile::exists(file));
    QFile claim(file);
    if (!claim.open(QIODevice::WriteOnly))
        return nullptr;
    claim.close();
    m_lastFile = file;
    return std::make_unique<PdfFileJob>(file, title, paperMm);
}

double PrintJob::dotsPerInchX() const
{
    return metrics().logicalDpiX();
}

double PrintJob::dotsPerInchY() const
{
    return metrics().logicalDpiY();
}

PrinterBackend& CurrentPrinters()
{
    if (g_installed)
        return *g_installed;
    const QString folder = qEnvironmentVariable("KWFAST_PDF_PRINTER");
    if (!folder.isEmpty()) {
        static PdfFilePrinters pdf(folder);
        return pdf;
    }
    static NoPrinters none;
    return g_system ? *g_system : none;
}

void SetSystemPrinters(PrinterBackend* backend)
{
    g_system = backend;
}

QPageLayout WaybillPageLayout(const QSizeF& paperMm)
{
    return QPageLayout(customPage(paperMm), QPageLayout::Portrait, QMarginsF());
}

PrinterBackend* SetPrinterBackend(PrinterBackend* backend)
{
    return std::exchange(g_installed, backend);
}

int DefaultPrinterJobs()
{
    PrinterBackend& printers = CurrentPrinters();
    const QString name = printers.defaultPrinter().left(80);
    if (name.isEmpty()) {
        CurrentPrompter().message(nullptr, Prompter::Icon::Warning, QStringLiteral("提示信息"),
                                  QStringLiteral("没有默认的打印机，不能打印"));
        return -1;
    }
    return printers.queueLength(name);
}

bool PrintersExist()
{
    return !CurrentPrinters().printerNames().isEmpty();
}
