#pragma once

#include "platform/printers.h"

// The system's printers through Qt PrintSupport; the queue length from CUPS.
// Jobs go to the system's default printer, or to the one named at the start.
class SystemPrinters : public PrinterBackend
{
public:
    explicit SystemPrinters(QString printer = {}) : m_printer(std::move(printer)) {}
    QStringList printerNames() override;
    QString defaultPrinter() override;
    int queueLength(const QString& printer) override;
    void usePrinter(const QString& printer) override { m_printer = printer; }
    std::unique_ptr<PrintJob> beginJob(const QString& title, const QSizeF& paperMm) override;
    bool printPages(const QString& title, const QSizeF& paperMm, int pageCount,
                    const PaintPage& paint) override;

private:
    QString m_printer;
};
