#pragma once

#include "labels/label_address.h"
#include "labels/label_connection.h"
#include "platform/printers.h"

#include <QHash>
#include <QMutex>

// One label printer by its address, as the only and default printer: each
// job's page is drawn at the printer's dots, sent as the printer's commands
// and confirmed by asking its state. The connection stays open across the
// jobs of a run and opens again after a failure. Jobs use this object, which
// outlives them; any thread may print or ask, one exchange with the printer
// at a time.
class LabelPrinters : public PrinterBackend
{
public:
    LabelPrinters(QString name, LabelPrinterAddress address);
    QStringList printerNames() override;
    QString defaultPrinter() override;
    int queueLength(const QString& printer) override;
    bool writesFiles() const override { return false; }
    // A job returns once the printer said it took the label.
    bool confirmsEachJob() const override { return true; }
    // A label's commands are made before its record is claimed, and sent after.
    bool stagesPages() const override { return true; }
    std::unique_ptr<QPaintDevice> pageMetricsFor(const QSizeF& paperMm) override;
    // The label's commands, kept here until a job takes them.
    QString drawAhead(int number, const QString& title, const QSizeF& paperMm,
                      const Paint& paint) override;
    void dropAhead(const QString& drawn) override;
    // The commands drawn ahead under `drawn`, taken away; empty when none.
    QByteArray takeAhead(const QString& drawn);
    // One label's commands for a page of `paperMm` painted by `paint`.
    QByteArray labelCommands(const QSizeF& paperMm, const Paint& paint) const;
    QString problem() override;
    std::unique_ptr<PrintJob> beginJob(const QString& title, const QSizeF& paperMm) override;
    // Labels are one page each.
    bool printPages(const QString& title, const QSizeF& paperMm, int pageCount,
                    const PaintPage& paint) override;

    const LabelPrinterAddress& address() const { return m_address; }
    // Sends one label's commands; true when the printer took them and
    // reports no problem, else false with `failure` saying why.
    bool deliver(const QByteArray& label, QString* failure);

private:
    // Connected, and the printer's state asked: empty when it can print.
    QString askReady();
    QString m_name;
    LabelPrinterAddress m_address;
    QMutex m_mutex; // one exchange with the printer at a time
    LabelConnection m_connection;
    QMutex m_aheadMutex;
    QHash<QString, QByteArray> m_ahead;
};
