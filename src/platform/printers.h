#pragma once

#include <QSizeF>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>

class QPageLayout;
class QPainter;
class QPaintDevice;

// One single-page print job, painted in device units.
class PrintJob
{
public:
    using Paint = std::function<void(QPainter&)>;
    virtual ~PrintJob() = default;
    // Measures text as the page will: the job's resolution and page size.
    virtual const QPaintDevice& metrics() const = 0;
    double dotsPerInchX() const;
    double dotsPerInchY() const;
    // Paints the page and hands it to the printer; false when the printer
    // failed. True means the page exists: written, or accepted by the queue.
    virtual bool print(const Paint& paint) = 0;
    // The file the page goes to when the printers write files; empty otherwise.
    virtual QString fileName() const;

    // Jobs whose page is a file make it in two steps around the claim: the
    // page is written aside (hidden) first, and put in place after the
    // record was claimed, so a crash in between never leaves a claimed
    // record whose page is empty. Other jobs print after the claim.
    virtual bool staged() const { return false; }
    // Writes the page aside; false when it could not be written.
    virtual bool stage(const Paint& paint);
    // Takes the page its printers drew ahead (PrinterBackend::drawAhead) as
    // the page aside; false (the drawn page left alone) when it cannot.
    virtual bool stageDrawnPage(const QString& drawn);
    // Puts the page written aside in place; false when it cannot.
    virtual bool publish();
    // Why the last step failed, in words for the operator (the printer is
    // out of paper, does not answer …); empty when it has nothing to add.
    virtual QString failure() const { return {}; }
};

// The installed printers and one-page jobs on a custom paper size.
class PrinterBackend
{
public:
    virtual ~PrinterBackend() = default;
    virtual QStringList printerNames() = 0;
    // Empty when no default printer is set.
    virtual QString defaultPrinter() = 0;
    // Jobs waiting in the printer's queue; -1 when it cannot be asked.
    virtual int queueLength(const QString& printer) = 0;
    // Whether a job writes a file, named as it begins: such a job can begin
    // before the record is claimed, as one dropped unprinted leaves nothing.
    virtual bool writesFiles() const;
    // Whether a job returns only once the printer took its page (a file
    // written, a label the printer reported done): a run needs no pause
    // for the queue between jobs.
    virtual bool confirmsEachJob() const { return writesFiles(); }
    // Whether a job writes its page aside before the record is claimed and
    // hands it over after (PrintJob::staged); a run may then have pages
    // drawn ahead on worker threads.
    virtual bool stagesPages() const { return writesFiles(); }
    // What a page of `paperMm` measures on this backend's jobs.
    virtual std::unique_ptr<QPaintDevice> pageMetricsFor(const QSizeF& paperMm);
    // Draws a page ahead of its job, on a worker thread (safe to call from
    // several at once): a handle for PrintJob::stageDrawnPage, empty when
    // nothing was drawn. `number` tells apart the pages of a run.
    using Paint = std::function<void(QPainter&)>;
    virtual QString drawAhead(int number, const QString& title, const QSizeF& paperMm,
                              const Paint& paint);
    // A page drawn ahead that no job took.
    virtual void dropAhead(const QString& drawn);
    // A run of jobs begins for the records of the database `database` (a
    // name that tells databases apart), where `claimed(file)` says whether a
    // record was claimed with its page in `file`: the printers settle what
    // runs of processes that died left behind.
    using Claimed = std::function<bool(const QString& file)>;
    virtual void startRun(const QString& database, const Claimed& claimed);
    // Why the default printer cannot take a job now (paper out, switched
    // off …), asked before a run; empty when it can or cannot be asked.
    virtual QString problem();
    // Jobs go to `printer` (one of printerNames()) from now on; a backend
    // with one printer ignores it.
    virtual void usePrinter(const QString& printer);
    // The backend the jobs go to now: this one, or the one a backend of
    // several printers chose.
    virtual PrinterBackend& activeBackend() { return *this; }
    // A job on the default printer, paper `paperMm` (width × length) in true
    // millimetres. nullptr when the printer cannot start a job.
    virtual std::unique_ptr<PrintJob> beginJob(const QString& title, const QSizeF& paperMm) = 0;
    // One job of `pageCount` pages on the default printer, each page painted
    // in device units by `paint(index, painter)`. True once every page was
    // handed over; false when the printer could not start or failed. A
    // backend without multi-page jobs refuses them.
    using PaintPage = std::function<void(int page, QPainter&)>;
    virtual bool printPages(const QString& title, const QSizeF& paperMm, int pageCount,
                            const PaintPage& paint);
};

// The printers in use: the installed backend, else the desk's printers,
// else the PDF-file printer when KWFAST_PDF_PRINTER names a folder, else the
// system's printers (none until the desktop installs them). Tests may
// install their own.
PrinterBackend& CurrentPrinters();
// The PDF-file or system printers, whatever is installed over them.
PrinterBackend& BasePrinters();
// The desk's printers (not owned): the base printers and the desk's own,
// in use unless a backend is installed; nullptr removes them.
void SetDeskPrinters(PrinterBackend* backend);
// Installs a backend (not owned) and returns the one it replaces; nullptr
// goes back to the PDF-file or system printers.
PrinterBackend* SetPrinterBackend(PrinterBackend* backend);
void SetSystemPrinters(PrinterBackend* backend); // not owned

// A waybill's page: paper `paperMm` (width × length) in true millimetres, no margins.
QPageLayout WaybillPageLayout(const QSizeF& paperMm);
// What a page of `paperMm` measures at `dpi`, without a device behind it:
// text and barcodes are laid out on it as the printer will print them.
std::unique_ptr<QPaintDevice> WaybillPageMetrics(const QSizeF& paperMm, int dpi);

// Writes every job as the next file waybill-00001.pdf, … in a folder, at
// 600 dpi, as the only and default printer. A job's print() returns once its
// file is written (false, and no file, when it could not be), so a record is
// marked printed only when its page exists; the queue is always empty. A
// name is taken by creating its file exclusively, so processes and desks
// sharing the folder never write over each other's pages: until the page is
// in place the file holds a reservation naming its host and process. A job
// dropped unprinted gives its name back. The folder and pages are owner-only
// (or take the rights of a shared folder).
class PdfFilePrinters : public PrinterBackend
{
public:
    explicit PdfFilePrinters(QString folder);
    QStringList printerNames() override;
    QString defaultPrinter() override;
    int queueLength(const QString& printer) override;
    bool writesFiles() const override { return true; }
    // Looks for leftovers again at the next job.
    void startRun(const QString& database, const Claimed& claimed) override;
    std::unique_ptr<PrintJob> beginJob(const QString& title, const QSizeF& paperMm) override;
    // All pages into the next file, written before it returns.
    bool printPages(const QString& title, const QSizeF& paperMm, int pageCount,
                    const PaintPage& paint) override;
    // The file of the last job begun.
    QString lastFile() const { return m_lastFile; }
    QString folder() const { return m_folder; }
    static constexpr int kDotsPerInch = 600;
    // What a page of `paperMm` measures, for laying out a page drawn ahead.
    static std::unique_ptr<QPaintDevice> pageMetrics(const QSizeF& paperMm);
    std::unique_ptr<QPaintDevice> pageMetricsFor(const QSizeF& paperMm) override;
    // A hidden PDF file named after this process.
    QString drawAhead(int number, const QString& title, const QSizeF& paperMm,
                      const Paint& paint) override;
    void dropAhead(const QString& drawn) override;

    // A job's name it did not use: the file goes, and the next job takes
    // the name again when it was the last given.
    void giveBack(const QString& file);
    // Where a job's page waits between stage() and publish().
    static QString stagedName(const QString& file);
    // Settles what processes of this host that no longer run left in the
    // folder: pages drawn ahead and half-written pages go; a reservation
    // without its page goes (its record cannot have been claimed, as the
    // page is written before the claim); one whose page waits aside gets it
    // when its record was claimed in this run's database, else both go. A
    // page waiting for a record of another database is left to that one.
    void removeLeftovers();
    // The hidden name of a page drawn ahead by this process.
    QString aheadName(int number) const;
    // The hidden file this process writes a reservation in before linking it.
    QString reservationName() const;

private:
    QString claimNextFile();
    QString m_folder;
    QString m_lastFile;
    QString m_fileBefore; // the last file before m_lastFile
    QString m_database = QStringLiteral("-");
    Claimed m_claimed;
    int m_next = 0;
    bool m_tidied = false;
};

// Writes `pageCount` pages of one size into a PDF file at `dpi`, whole or
// not at all (a failed write leaves no file). False with the reason.
bool WritePdfFile(const QString& file, const QString& title, const QPageLayout& layout, int dpi,
                  int pageCount, const PrinterBackend::PaintPage& paint, QString* error = nullptr);

// Number of jobs in the default printer's queue, or -1; without a default
// printer shows "没有默认的打印机，不能打印" and gives -1.
int DefaultPrinterJobs();
bool PrintersExist();
