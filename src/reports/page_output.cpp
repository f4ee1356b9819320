/*
 * Sends a PageSource's pages either to the default printer or into one PDF file. Both paths paint
 * every page through PaintPage at the report's own millimetre page size.
 */
#include "reports/page_output.h"

#include "platform/printers.h"
#include "platform/prompts.h"
#include "reports/page_source.h"

#include <QFileInfo>
#include <QPageLayout>
#include <QPageSize>

namespace {

// The report's own paper in true millimetres, nothing cut off by margins:
// the bands carry the margins.
QPageLayout pageLayout(const QSizeF& pageMm)
{
    // ExactMatch keeps the report's own size instead of snapping it to the nearest standard paper.
    // Margins are zero because the bands carry them.
    return QPageLayout(QPageSize(pageMm, QPageSize::Millimeter, QString(), QPageSize::ExactMatch),
                       QPageLayout::Portrait, QMarginsF());
}

} // namespace

bool PrintPages(const PageSource& pages, const QString& title)
{
    if (!PrintersExist()) {
        ShowMsg(QStringLiteral("未安装打印机"));
        return false;
    }
    // A source with no pages counts as a failure: printPages is not called, and the error message
    // is shown.
    const bool printed = pages.PageCount() > 0 &&
                         CurrentPrinters().printPages(title, pages.PageSizeMm(), pages.PageCount(),
                                                      [&pages](int page, QPainter& painter) {
                                                          pages.PaintPage(page, painter);
                                                      });
    if (!printed)
        ShowErrorMsg(QStringLiteral("打印过程发生错误"));
    return printed;
}

bool WritePagesPdf(const PageSource& pages, const QString& path, QString* error)
{
    // The title is the file name without its last suffix: "week.report.pdf" gives "week.report".
    return WritePagesPdf(pages, path, QFileInfo(path).completeBaseName(), error);
}

bool WritePagesPdf(const PageSource& pages, const QString& path, const QString& title,
                   QString* error)
{
    return WritePdfFile(
        path, title, pageLayout(pages.PageSizeMm()), 300, pages.PageCount(),
        [&pages](int page, QPainter& painter) { pages.PaintPage(page, painter); }, error);
}
