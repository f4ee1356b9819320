#include "model/print_pipeline.h"

#include "data/errors.h"
#include "data/record_set.h"
#include "platform/printers.h"

#include <QFile>
#include <QPageLayout>
#include <QPaintDevice>
#include <QPainter>
#include <QThread>

namespace {
// Two pages a worker: one drawing, one waiting to be taken.
constexpr int kPagesPerWorker = 2;
} // namespace

WaybillPagesAhead::WaybillPagesAhead(PrinterBackend& printers, const TKWQuery& records,
                                     QHash<QString, QString> sender, CourierOf courierOf)
    : m_printers(printers), m_records(records), m_sender(std::move(sender)),
      m_courierOf(std::move(courierOf))
{
    m_workers.setMaxThreadCount(qMax(1, QThread::idealThreadCount()));
}

WaybillPagesAhead::~WaybillPagesAhead()
{
    discard();
}

PrinterBackend* WaybillPagesAhead::Printers()
{
    PrinterBackend& printers = CurrentPrinters().activeBackend();
    return printers.stagesPages() ? &printers : nullptr;
}

const PrinterLayout& WaybillPagesAhead::layoutOf(const WaybillCourier& courier)
{
    auto found = m_layouts.find(courier.fastId);
    if (found == m_layouts.end())
        found = m_layouts.insert(courier.fastId,
                                 ReadPrinterLayout(courier, m_printers.defaultPrinter()));
    return *found;
}

void WaybillPagesAhead::drawFrom(int row)
{
    m_nextRow = qMax(m_nextRow, row);
    const int depth = m_workers.maxThreadCount() * kPagesPerWorker;
    while (int(m_pages.size()) < depth && m_nextRow < m_records.RecordCount()) {
        const int next = m_nextRow++;
        const auto text = [&](const char* field) {
            return m_records.CellText(next, m_records.FieldIndex(QLatin1String(field)));
        };
        if (text("STATUS") == QStringLiteral("已打单"))
            continue;
        const WaybillCourier courier = m_courierOf(next);
        if (courier.fastId.isEmpty())
            continue;
        try {
            const PrinterLayout& layout = layoutOf(courier);
            Page page;
            page.key = text("CLIENT_RECORD_ID");
            page.title = courier.name + QLatin1Char(' ') + page.key;
            page.paperMm = ApplyWaybillPaper(layout.placed, PaperVariant::Batch);
            QStringList failures;
            page.runs = PrinterPageRuns(layout.placed, layout.offsets, layout.fields,
                                        RowValues(m_records, next, m_sender),
                                        *m_printers.pageMetricsFor(page.paperMm), &failures);
            // The operator is asked about it when its turn comes.
            if (!failures.isEmpty())
                continue;
            draw(std::move(page));
        } catch (const KWError&) {
            // Its turn says what is wrong with it.
        }
    }
}

void WaybillPagesAhead::draw(Page page)
{
    auto task = std::make_shared<std::packaged_task<QString()>>(
        [&printers = m_printers, number = ++m_fileNumber, title = page.title, paper = page.paperMm,
         runs = page.runs] {
            return printers.drawAhead(number, title, paper, [&runs](QPainter& painter) {
                PaintWaybillRuns(painter, runs, Qt::black);
            });
        });
    page.drawn = task->get_future().share();
    m_workers.start([task] { (*task)(); });
    m_pages.push_back(std::move(page));
}

QString WaybillPagesAhead::take(const QString& key, const QString& title, const QSizeF& paperMm,
                                const QList<WaybillRun>& runs)
{
    const auto found = std::find_if(m_pages.begin(), m_pages.end(),
                                    [&key](const Page& page) { return page.key == key; });
    if (found == m_pages.end())
        return {};
    std::for_each(m_pages.begin(), found, [this](Page& page) { drop(page); });
    Page page = std::move(*found);
    m_pages.erase(m_pages.begin(), found + 1);
    const QString drawn = page.drawn.get();
    if (!drawn.isEmpty() && page.title == title && page.paperMm == paperMm && page.runs == runs)
        return drawn;
    drop(page);
    return {};
}

void WaybillPagesAhead::drop(Page& page)
{
    if (const QString drawn = page.drawn.get(); !drawn.isEmpty())
        m_printers.dropAhead(drawn);
}

void WaybillPagesAhead::discard()
{
    std::for_each(m_pages.begin(), m_pages.end(), [this](Page& page) { drop(page); });
    m_pages.clear();
    m_nextRow = 0;
}
