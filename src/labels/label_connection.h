#pragma once

#include "labels/label_address.h"
#include "labels/label_status.h"

#include <QByteArray>
#include <QString>
#include <memory>

// A connection to one label printer, raw TCP or a device file. Every call
// blocks for at most the address's timeout, so a printer that is off or
// never answers fails instead of hanging; no event loop is needed, and any
// thread may use it, one at a time.
class LabelConnection
{
public:
    explicit LabelConnection(LabelPrinterAddress address);
    ~LabelConnection();
    LabelConnection(const LabelConnection&) = delete;
    LabelConnection& operator=(const LabelConnection&) = delete;

    bool open();
    bool isOpen() const;
    void close();
    // Every byte handed to the printer (its socket or device).
    bool send(const QByteArray& bytes);
    // Asks the printer's state into `problem`: None when ready, or when the
    // address says not to ask. False when it could not be asked.
    bool status(LabelPrinterProblem* problem);
    // Why the last call failed, in words for the operator.
    QString error() const { return m_error; }

    class Transport;

private:
    bool fail(const QString& error);
    LabelPrinterAddress m_address;
    std::unique_ptr<Transport> m_transport;
    QString m_error;
};
