#pragma once

#include "platform/printers.h"

#include <QList>
#include <QString>
#include <memory>

class LabelPrinters;

// A label printer a desk named: reached by its URI (tspl://…, zpl:/dev/…).
struct NamedLabelPrinter
{
    QString name;
    QString uri;
    bool operator==(const NamedLabelPrinter&) const = default;
};

// The desk's label printers and its chosen printer, in label-printers.ini
// beside the settings (owner-only: addresses of the desk's network).
QList<NamedLabelPrinter> DeskLabelPrinters();
// Replaces the list; false when the file cannot be written.
bool StoreDeskLabelPrinters(const QList<NamedLabelPrinter>& printers);
// Why `printer` cannot join `others` (no name, a name taken, a URI that does
// not parse); empty when it can. `systemPrinters` are names taken already.
QString DeskLabelPrinterProblem(const NamedLabelPrinter& printer,
                                const QList<NamedLabelPrinter>& others,
                                const QStringList& systemPrinters);

// A printer named on a command line: a URI, or a label printer of the desk.
// nullptr when `name` is neither (a system printer, or nothing); `reason`
// says what is wrong with a URI that does not parse.
std::unique_ptr<LabelPrinters> LabelPrintersNamed(const QString& name, QString* reason);

// The printers of a desk: the base printers (system or PDF files) and the
// desk's label printers. Jobs go to the printer chosen last (kept for the
// desk), else to the base printers' default; lists of several pages always
// go to the base printers.
class DeskPrinters : public PrinterBackend
{
public:
    DeskPrinters();
    ~DeskPrinters() override;
    // The label printers or the choice changed on disk: read them again.
    void reload();

    QStringList printerNames() override;
    QString defaultPrinter() override;
    int queueLength(const QString& printer) override;
    bool writesFiles() const override;
    bool confirmsEachJob() const override;
    bool stagesPages() const override;
    void startRun(const QString& database, const Claimed& claimed) override;
    QString problem() override;
    void usePrinter(const QString& printer) override;
    std::unique_ptr<PrintJob> beginJob(const QString& title, const QSizeF& paperMm) override;
    bool printPages(const QString& title, const QSizeF& paperMm, int pageCount,
                    const PaintPage& paint) override;
    PrinterBackend& activeBackend() override { return active().activeBackend(); }

private:
    PrinterBackend& active();
    const PrinterBackend& active() const;
    void choose(const QString& printer);

    bool m_loaded = false;
    QString m_chosen;
    std::unique_ptr<LabelPrinters> m_label; // when a label printer is chosen
};

// Installs the desk's printers in front of the base printers (once).
void InstallDeskPrinters();
// Reads the desk's label printers again where they are installed.
void DeskPrintersChanged();
