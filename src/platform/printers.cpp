#include "platform/printers.h"

#include "platform/file_modes.h"
#include "platform/prompts.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QPageLayout>
#include <QPainter>
#include <QPdfWriter>
#include <QRegularExpression>
#include <QSaveFile>
#include <QScopeGuard>
#include <QSysInfo>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <optional>
#include <unistd.h>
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
PrinterBackend* g_desk = nullptr;

} // namespace

namespace {

// A page's file holds this line, the host and the process until its page is
// in place: a reservation, not a page.
const QByteArray kReservation = QByteArrayLiteral("%kwfast-reserved ");

QString hostName()
{
    return QSysInfo::machineHostName();
}

bool processRuns(qint64 pid)
{
    return pid > 0 && (::kill(pid_t(pid), 0) == 0 || errno == EPERM);
}

struct Reservation
{
    QString host;
    qint64 pid = 0;
    QString database;
    bool dead() const { return host == hostName() && !processRuns(pid); }
};

// Whom a reserved file belongs to; nothing for any other file.
std::optional<Reservation> reservationOf(const QFileInfo& file)
{
    if (file.size() > 512)
        return std::nullopt;
    QFile f(file.filePath());
    if (!f.open(QIODevice::ReadOnly))
        return std::nullopt;
    const QByteArray line = f.readLine(512).trimmed();
    if (!line.startsWith(kReservation))
        return std::nullopt;
    const QList<QByteArray> parts = line.mid(kReservation.size()).split(' ');
    if (parts.size() != 3)
        return std::nullopt;
    bool number = false;
    const qint64 pid = parts[1].toLongLong(&number);
    if (!number)
        return std::nullopt;
    return Reservation{QString::fromUtf8(parts[0]), pid, QString::fromUtf8(parts[2])};
}

bool renameFile(const QString& from, const QString& to)
{
    return std::rename(QFile::encodeName(from).constData(), QFile::encodeName(to).constData()) == 0;
}

class PdfFileJob : public PrintJob
{
public:
    PdfFileJob(PdfFilePrinters& printers, QString file, QString title, const QSizeF& paperMm)
        : m_printers(printers), m_file(std::move(file)),
          m_staged(PdfFilePrinters::stagedName(m_file)), m_title(std::move(title)),
          m_layout(WaybillPageLayout(paperMm)), m_metrics(m_layout, PdfFilePrinters::kDotsPerInch)
    {
    }
    ~PdfFileJob() override
    {
        if (m_published)
            return;
        QFile::remove(m_staged);
        m_printers.giveBack(m_file);
    }
    const QPaintDevice& metrics() const override { return m_metrics; }
    bool print(const Paint& paint) override { return stage(paint) && publish(); }
    bool staged() const override { return true; }
    bool stage(const Paint& paint) override
    {
        return WritePdfFile(m_staged, m_title, m_layout, PdfFilePrinters::kDotsPerInch, 1,
                            [&paint](int, QPainter& painter) { paint(painter); });
    }
    bool stageDrawnPage(const QString& drawn) override { return renameFile(drawn, m_staged); }
    bool publish() override
    {
        m_published = renameFile(m_staged, m_file);
        return m_published;
    }
    QString fileName() const override { return m_file; }

private:
    PdfFilePrinters& m_printers;
    bool m_published = false;
    QString m_file;
    QString m_staged;
    QString m_title;
    QPageLayout m_layout;
    PageMetrics m_metrics;
};

} // namespace

PdfFilePrinters::PdfFilePrinters(QString folder) : m_folder(std::move(folder)) {}

std::unique_ptr<QPaintDevice> PdfFilePrinters::pageMetrics(const QSizeF& paperMm)
{
    return WaybillPageMetrics(paperMm, kDotsPerInch);
}

std::unique_ptr<QPaintDevice> PdfFilePrinters::pageMetricsFor(const QSizeF& paperMm)
{
    return pageMetrics(paperMm);
}

std::unique_ptr<QPaintDevice> WaybillPageMetrics(const QSizeF& paperMm, int dpi)
{
    return std::make_unique<PageMetrics>(WaybillPageLayout(paperMm), dpi);
}

QString PrintJob::fileName() const
{
    return {};
}

bool PrintJob::stage(const Paint&)
{
    return false;
}

bool PrintJob::stageDrawnPage(const QString&)
{
    return false;
}

bool PrintJob::publish()
{
    return false;
}

bool PrinterBackend::writesFiles() const
{
    return false;
}

QString PdfFilePrinters::stagedName(const QString& file)
{
    const QFileInfo info(file);
    return info.dir().filePath(QLatin1Char('.') + info.fileName() + QStringLiteral(".part"));
}

void PdfFilePrinters::giveBack(const QString& file)
{
    QFile::remove(file);
    if (file != m_lastFile)
        return;
    --m_next;
    m_lastFile = std::exchange(m_fileBefore, QString());
}

void PrinterBackend::startRun(const QString&, const Claimed&) {}

std::unique_ptr<QPaintDevice> PrinterBackend::pageMetricsFor(const QSizeF& paperMm)
{
    return WaybillPageMetrics(paperMm, 600);
}

QString PrinterBackend::drawAhead(int, const QString&, const QSizeF&, const Paint&)
{
    return {};
}

void PrinterBackend::dropAhead(const QString&) {}

QString PdfFilePrinters::drawAhead(int number, const QString& title, const QSizeF& paperMm,
                                   const Paint& paint)
{
    const QString file = aheadName(number);
    if (!WritePdfFile(file, title, WaybillPageLayout(paperMm), kDotsPerInch, 1,
                      [&paint](int, QPainter& painter) { paint(painter); }))
        return {};
    return file;
}

void PdfFilePrinters::dropAhead(const QString& drawn)
{
    QFile::remove(drawn);
}

QString PrinterBackend::problem()
{
    return {};
}

void PrinterBackend::usePrinter(const QString&) {}

void PdfFilePrinters::startRun(const QString& database, const Claimed& claimed)
{
    m_database = database.isEmpty() ? QStringLiteral("-") : database;
    m_claimed = claimed;
    m_tidied = false;
}

QString PdfFilePrinters::aheadName(int number) const
{
    return QDir(m_folder).filePath(QStringLiteral(".ahead-%1-%2-%3.pdf")
                                       .arg(hostName())
                                       .arg(QCoreApplication::applicationPid())
                                       .arg(number));
}

void PdfFilePrinters::removeLeftovers()
{
    m_tidied = true;
    const QDir dir(m_folder);
    static const QRegularExpression ahead(
        QStringLiteral("^\\.(?:ahead|reserve)-(.+)-(\\d+)(?:-\\d+\\.pdf|\\.tmp)$"));
    static const QRegularExpression staged(QStringLiteral("^\\.(waybill-\\d+\\.pdf)\\.part"));
    const QFileInfoList hidden =
        dir.entryInfoList(QStringList{QStringLiteral(".ahead-*"), QStringLiteral(".reserve-*"),
                                      QStringLiteral(".waybill-*")},
                          QDir::Files | QDir::Hidden | QDir::System);
    for (const QFileInfo& file : hidden) {
        if (const auto drawn = ahead.match(file.fileName()); drawn.hasMatch()) {
            if (drawn.captured(1) == hostName() && !processRuns(drawn.captured(2).toLongLong()))
                QFile::remove(file.filePath());
            continue;
        }
        const auto part = staged.match(file.fileName());
        if (!part.hasMatch())
            continue;
        const QFileInfo page(dir.filePath(part.captured(1)));
        const std::optional<Reservation> owner = reservationOf(page);
        if (owner && !owner->dead())
            continue; // a job of a running process, or of another desk
        const bool whole = file.fileName().endsWith(QStringLiteral(".part"));
        if (owner && whole) {
            if (owner->database != m_database || !m_claimed)
                continue; // its record's database decides
            if (m_claimed(page.filePath()) && renameFile(file.filePath(), page.filePath()))
                continue;
            QFile::remove(page.filePath());
        }
        QFile::remove(file.filePath());
    }
    // Reservations whose page was never written aside: nothing was claimed.
    for (const QFileInfo& file :
         dir.entryInfoList(QStringList{QStringLiteral("waybill-*.pdf")}, QDir::Files)) {
        const std::optional<Reservation> owner = reservationOf(file);
        if (owner && owner->dead() && !QFileInfo::exists(stagedName(file.filePath())))
            QFile::remove(file.filePath());
    }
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
    if (!MakeFolder(m_folder))
        return {};
    if (!m_tidied)
        removeLeftovers();
    const QDir dir(m_folder);
    // The reservation is written whole under a name of this process first
    // and then linked to the page's name, which fails when that exists: of
    // two processes wanting one name, one gets it, and a name is never
    // taken by a file that does not say whose it is.
    const QString whole = reservationName();
    const QByteArray reservation = kReservation + hostName().toUtf8() + ' ' +
                                   QByteArray::number(QCoreApplication::applicationPid()) + ' ' +
                                   m_database.toUtf8() + '\n';
    {
        QFile made(whole);
        if (!made.open(QIODevice::WriteOnly | QIODevice::Truncate))
            return {};
        SetNewFileMode(made, m_folder);
        if (made.write(reservation) != reservation.size() || !made.flush())
            return {};
    }
    const auto removeWhole = qScopeGuard([&whole] { QFile::remove(whole); });
    for (int tries = 0; tries < 1000000; ++tries) {
        const QString file =
            dir.filePath(QStringLiteral("waybill-%1.pdf").arg(++m_next, 5, 10, QLatin1Char('0')));
        const int linked =
            ::link(QFile::encodeName(whole).constData(), QFile::encodeName(file).constData());
        if (linked != 0 && errno == EEXIST)
            continue;
        if (linked != 0) {
            if (errno != EPERM && errno != EOPNOTSUPP && errno != ENOSYS)
                return {};
            // No links here (a FAT memory stick): made exclusively, written at once.
            QFile claim(file);
            if (!claim.open(QIODevice::WriteOnly | QIODevice::NewOnly)) {
                if (QFileInfo::exists(file))
                    continue;
                return {};
            }
            SetNewFileMode(claim, m_folder);
            if (claim.write(reservation) != reservation.size() || !claim.flush()) {
                claim.remove();
                return {};
            }
        }
        m_fileBefore = std::exchange(m_lastFile, file);
        return file;
    }
    return {};
}

QString PdfFilePrinters::reservationName() const
{
    return QDir(m_folder).filePath(QStringLiteral(".reserve-%1-%2.tmp")
                                       .arg(hostName())
                                       .arg(QCoreApplication::applicationPid()));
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
    giveBack(file);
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
    if (out.open(QIODevice::WriteOnly | QIODevice::Unbuffered)) {
        // Pages carry names, phones and addresses: owner-only, or as a
        // shared folder gives its files.
        SetNewFileMode(out, QFileInfo(file).absolutePath());
        if (out.write(pages.data()) == pages.size() && out.commit())
            return true;
    }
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
    if (g_desk)
        return *g_desk;
    return BasePrinters();
}

void SetDeskPrinters(PrinterBackend* backend)
{
    g_desk = backend;
}

PrinterBackend& BasePrinters()
{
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
