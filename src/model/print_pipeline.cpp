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

WaybillPagesAhead::WaybillPagesAhead(PdfFilePrinters& printers, const TKWQuery& records,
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

PdfFilePrinters* WaybillPagesAhead::Printers()
{
    return dynamic_cast<PdfFilePrinters*>(&CurrentPrinters().activeBackend());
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
                                        *PdfFilePrinters::pageMetrics(page.paperMm), &failures);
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
    // Hidden, and named after this process: never a name the printers give.
    page.file = m_printers.aheadName(++m_fileNumber);
    auto task = std::make_shared<std::packaged_task<bool()>>(
        [file = page.file, title = page.title, paper = page.paperMm, runs = page.runs] {
            return WritePdfFile(
                file, title, WaybillPageLayout(paper), PdfFilePrinters::kDotsPerInch, 1,
                [&runs](int, QPainter& painter) { PaintWaybillRuns(painter, runs, Qt::black); });
        });
    page.written = task->get_future().share();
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
    std::for_each(m_pages.begin(), found, drop);
    Page page = std::move(*found);
    m_pages.erase(m_pages.begin(), found + 1);
    if (page.written.get() && page.title == title && page.paperMm == paperMm && page.runs == runs)
        return page.file;
    QFile::remove(page.file);
    return {};
}

void WaybillPagesAhead::drop(Page& page)
{
    page.written.wait();
    QFile::remove(page.file);
}

void WaybillPagesAhead::discard()
{
    std::for_each(m_pages.begin(), m_pages.end(), drop);
    m_pages.clear();
    m_nextRow = 0;
}
