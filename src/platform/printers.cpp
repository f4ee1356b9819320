#include "platform/printers.h"

#include "platform/prompts.h"

#include <QBuffer>
#include <QDir>
#include <QPageLayout>
#include <QPainter>
#include <QPdfWriter>
#include <QSaveFile>
#include <cstdio>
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
    PdfFileJob(PdfFilePrinters& printers, QString file, QString title, const QSizeF& paperMm)
        : m_printers(printers), m_file(std::move(file)), m_title(std::move(title)),
          m_layout(WaybillPageLayout(paperMm)), m_metrics(m_layout, PdfFilePrinters::kDotsPerInch)
    {
    }
    ~PdfFileJob() override
    {
        if (!m_written)
            m_printers.giveBack(m_file);
    }
    const QPaintDevice& metrics() const override { return m_metrics; }
    bool print(const Paint& paint) override
    {
        m_written = WritePdfFile(m_file, m_title, m_layout, PdfFilePrinters::kDotsPerInch, 1,
                                 [&paint](int, QPainter& painter) { paint(painter); });
        return m_written;
    }
    // The drawn page takes the place of the empty file holding the name.
    bool takeDrawnPage(const QString& drawn) override
    {
        m_written = std::rename(QFile::encodeName(drawn).constData(),
                                QFile::encodeName(m_file).constData()) == 0;
        return m_written;
    }
    QString fileName() const override { return m_file; }

private:
    PdfFilePrinters& m_printers;
    bool m_written = false;
    QString m_file;
    QString m_title;
    QPageLayout m_layout;
    PageMetrics m_metrics;
};

} // namespace

PdfFilePrinters::PdfFilePrinters(QString folder) : m_folder(std::move(folder)) {}

std::unique_ptr<QPaintDevice> PdfFilePrinters::pageMetrics(const QSizeF& paperMm)
{
    return std::make_unique<PageMetrics>(WaybillPageLayout(paperMm), kDotsPerInch);
}

bool PrintJob::takeDrawnPage(const QString&)
{
    return false;
}

QString PrintJob::fileName() const
{
    return {};
}

bool PrinterBackend::writesFiles() const
{
    return false;
}

void PdfFilePrinters::giveBack(const QString& file)
{
    QFile::remove(file);
    if (file != m_lastFile)
        return;
    --m_next;
    m_lastFile = std::exchange(m_fileBefore, QString());
}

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

QString PdfFilePrinters::claimNextFile()
{
    QDir dir(m_folder);
    if (!dir.mkpath(QStringLiteral(".")))
        return {};
    // Continue after the files already there, so no job replaces another;
    // the empty file holds the name until the pages are written.
    QString file;
    do {
        file =
            dir.filePath(QStringLiteral("waybill-%1.pdf").arg(++m_next, 5, 10, QLatin1Char('0')));
    } while (QFile::exists(file));
    QFile claim(file);
    if (!claim.open(QIODevice::WriteOnly))
        return {};
    claim.close();
    m_fileBefore = std::exchange(m_lastFile, file);
    return file;
}

std::unique_ptr<PrintJob> PdfFilePrinters::beginJob(const QString& title, const QSizeF& paperMm)
{
    const QString file = claimNextFile();
    if (file.isEmpty())
        return nullptr;
    return std::make_unique<PdfFileJob>(*this, file, title, paperMm);
}

bool PdfFilePrinters::printPages(const QString& title, const QSizeF& paperMm, int pageCount,
                                 const PaintPage& paint)
{
    const QString file = claimNextFile();
    if (file.isEmpty())
        return false;
    if (WritePdfFile(file, title, WaybillPageLayout(paperMm), kDotsPerInch, pageCount, paint))
        return true;
    QFile::remove(file);
    return false;
}

bool PrinterBackend::printPages(const QString&, const QSizeF&, int, const PaintPage&)
{
    return false;
}

bool WritePdfFile(const QString& file, const QString& title, const QPageLayout& layout, int dpi,
                  int pageCount, const PrinterBackend::PaintPage& paint, QString* error)
{
    auto fail = [error](const QString& reason) {
        if (error)
            *error = reason;
        return false;
    };
    if (pageCount < 1)
        return fail(QStringLiteral("没有可以输出的页"));
    // Made in memory first: a full disk fails the job instead of leaving a
    // cut file behind.
    QBuffer pages;
    pages.open(QIODevice::WriteOnly);
    {
        QPdfWriter writer(&pages);
        writer.setTitle(title);
        writer.setCreator(QStringLiteral("凯维快递单打印系统"));
        writer.setResolution(dpi);
        writer.setPageLayout(layout);
        QPainter painter;
        if (!painter.begin(&writer))
            return fail(QStringLiteral("不能生成PDF文件"));
        for (int page = 0; page < pageCount; ++page) {
            if (page > 0 && !writer.newPage())
                return fail(QStringLiteral("不能生成PDF文件"));
            paint(page, painter);
        }
        if (!painter.end())
            return fail(QStringLiteral("不能生成PDF文件"));
    }
    QSaveFile out(file);
    // Unbuffered: a short write shows in write(), not in a flush commit() ignores.
    if (out.open(QIODevice::WriteOnly | QIODevice::Unbuffered) &&
        out.write(pages.data()) == pages.size() && out.commit())
        return true;
    return fail(QStringLiteral("不能写入文件 %1: %2").arg(file, out.errorString()));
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
