#pragma once

#include <QSizeF>
#include <functional>

class QPainter;

// Finished pages of a report, for the preview, a printer or a PDF file.
class PageSource
{
public:
    virtual ~PageSource() = default;
    virtual int PageCount() const = 0;
    // The page's size in millimetres, as the paper takes it.
    virtual QSizeF PageSizeMm() const = 0;
    // Paints page `index` (from 0) onto a painter whose device covers the
    // whole page; the painter's window is left as it was.
    virtual void PaintPage(int index, QPainter& painter) const = 0;
    // Called each time a further page has been laid out.
    std::function<void(int pagesSoFar)> OnPageAdded;
};
