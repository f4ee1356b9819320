#pragma once

#include "model/waybill_printing.h"

#include <QHash>
#include <QSizeF>
#include <QString>
#include <QThreadPool>
#include <deque>
#include <functional>
#include <future>

class PrinterBackend;
class QPaintDevice;
class TKWQuery;

// The pages of a batch drawn ahead on worker threads by the printers (hidden
// PDF files, a label printer's commands), while the interface thread claims
// the records in order. A record's page is taken only when it holds exactly
// what the claimed record draws (another desk may have changed it since);
// else the page is drawn as always. Pages nobody takes are dropped.
class WaybillPagesAhead
{
public:
    // The courier row `row` prints on; an empty fastId when it has none.
    using CourierOf = std::function<WaybillCourier(int row)>;
    WaybillPagesAhead(PrinterBackend& printers, const TKWQuery& records,
                      QHash<QString, QString> sender, CourierOf courierOf);
    ~WaybillPagesAhead();
    WaybillPagesAhead(const WaybillPagesAhead&) = delete;
    WaybillPagesAhead& operator=(const WaybillPagesAhead&) = delete;

    // The printers in use when their pages can be drawn ahead (they stage
    // their pages: files, label printers); nullptr otherwise.
    static PrinterBackend* Printers();

    // Starts drawing the pages of the unprinted rows from `row` on, as many
    // as keep the workers busy.
    void drawFrom(int row);
    // The page drawn for the record `key` (the printers' handle) when it
    // holds `runs` on `paperMm` under `title`, once drawn; empty when there
    // is none.
    // Pages of records before it in the queue are dropped: they were skipped.
    QString take(const QString& key, const QString& title, const QSizeF& paperMm,
                 const QList<WaybillRun>& runs);
    // Drops every page drawn and not taken (a stopped run).
    void discard();
    // The courier's layout on the printers, read once for the run.
    const PrinterLayout& layoutOf(const WaybillCourier& courier);

private:
    struct Page
    {
        QString key;
        QString title;
        QSizeF paperMm;
        QList<WaybillRun> runs;
        std::shared_future<QString> drawn;
    };
    void draw(Page page);
    void drop(Page& page);

    PrinterBackend& m_printers;
    const TKWQuery& m_records;
    QHash<QString, QString> m_sender;
    CourierOf m_courierOf;
    QHash<QString, PrinterLayout> m_layouts; // by fastId
    std::deque<Page> m_pages;
    int m_nextRow = 0;
    int m_fileNumber = 0;
    QThreadPool m_workers;
};
