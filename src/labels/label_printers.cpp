#include "labels/label_printers.h"

#include "labels/label_bitmap.h"
#include "labels/label_commands.h"

#include <QPaintDevice>

namespace {

class LabelJob : public PrintJob
{
public:
    LabelJob(LabelPrinters& printers, const QSizeF& paperMm)
        : m_printers(printers), m_paperMm(paperMm),
          m_metrics(WaybillPageMetrics(paperMm, printers.address().dpi))
    {
    }

    const QPaintDevice& metrics() const override { return *m_metrics; }

    bool print(const Paint& paint) override { return stage(paint) && publish(); }

    // The commands are made before the record is claimed, sent after it.
    bool staged() const override { return true; }
    bool stage(const Paint& paint) override
    {
        m_label = m_printers.labelCommands(m_paperMm, paint);
        return !m_label.isEmpty();
    }
    bool stageDrawnPage(const QString& drawn) override
    {
        m_label = m_printers.takeAhead(drawn);
        return !m_label.isEmpty();
    }
    bool publish() override
    {
        m_failure.clear();
        return m_printers.deliver(m_label, &m_failure);
    }

    QString failure() const override { return m_failure; }

private:
    LabelPrinters& m_printers;
    QSizeF m_paperMm;
    std::unique_ptr<QPaintDevice> m_metrics;
    QByteArray m_label;
    QString m_failure;
};

QString ProblemMessage(LabelPrinterProblem problem)
{
    return QStringLiteral("标签打印机：%1").arg(LabelProblemText(problem));
}

} // namespace

LabelPrinters::LabelPrinters(QString name, LabelPrinterAddress address)
    : m_name(std::move(name)), m_address(address), m_connection(std::move(address))
{
}

QStringList LabelPrinters::printerNames()
{
    return {m_name};
}

QString LabelPrinters::defaultPrinter()
{
    return m_name;
}

int LabelPrinters::queueLength(const QString&)
{
    return 0;
}

QString LabelPrinters::askReady()
{
    if (!m_connection.isOpen() && !m_connection.open())
        return m_connection.error();
    LabelPrinterProblem problem = LabelPrinterProblem::None;
    if (!m_connection.status(&problem))
        return m_connection.error();
    return problem == LabelPrinterProblem::None ? QString() : ProblemMessage(problem);
}

QString LabelPrinters::problem()
{
    const QMutexLocker exchange(&m_mutex);
    return askReady();
}

bool LabelPrinters::deliver(const QByteArray& label, QString* failure)
{
    const QMutexLocker exchange(&m_mutex);
    // Asked first as well: a label sent to a printer out of paper would
    // print once paper is in, after the record was given back unprinted.
    *failure = askReady();
    if (!failure->isEmpty())
        return false;
    LabelPrinterProblem problem = LabelPrinterProblem::None;
    if (!m_connection.send(label) || !m_connection.status(&problem)) {
        *failure = m_connection.error();
        return false;
    }
    if (problem != LabelPrinterProblem::None) {
        *failure = ProblemMessage(problem);
        return false;
    }
    return true;
}

QByteArray LabelPrinters::labelCommands(const QSizeF& paperMm, const Paint& paint) const
{
    return EncodeLabel(DrawLabelBitmap(paperMm, m_address.dpi, paint), paperMm, m_address);
}

std::unique_ptr<QPaintDevice> LabelPrinters::pageMetricsFor(const QSizeF& paperMm)
{
    return WaybillPageMetrics(paperMm, m_address.dpi);
}

QString LabelPrinters::drawAhead(int number, const QString&, const QSizeF& paperMm,
                                 const Paint& paint)
{
    const QByteArray label = labelCommands(paperMm, paint);
    const QString drawn = QStringLiteral("ahead-%1").arg(number);
    const QMutexLocker kept(&m_aheadMutex);
    m_ahead.insert(drawn, label);
    return drawn;
}

void LabelPrinters::dropAhead(const QString& drawn)
{
    const QMutexLocker kept(&m_aheadMutex);
    m_ahead.remove(drawn);
}

QByteArray LabelPrinters::takeAhead(const QString& drawn)
{
    const QMutexLocker kept(&m_aheadMutex);
    return m_ahead.take(drawn);
}

std::unique_ptr<PrintJob> LabelPrinters::beginJob(const QString&, const QSizeF& paperMm)
{
    return std::make_unique<LabelJob>(*this, paperMm);
}

bool LabelPrinters::printPages(const QString&, const QSizeF&, int, const PaintPage&)
{
    return false;
}
