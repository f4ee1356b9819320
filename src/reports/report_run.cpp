#include "reports/report_run.h"

#include "data/helpers.h"
#include "data/record_set.h"
#include "platform/clock.h"
#include "platform/fonts.h"

#include <QFontMetricsF>
#include <QPaintDevice>
#include <QPainter>
#include <array>
#include <cmath>
#include <utility>

int QueryRecords::Count() const
{
    return m_query.RecordCount();
}

QString QueryRecords::Text(int row, const QString& fieldName) const
{
    auto it = m_columns.constFind(fieldName);
    if (it == m_columns.cend())
        it = m_columns.insert(fieldName, m_query.FieldIndex(fieldName));
    if (*it < 0 || row < 0 || row >= m_query.RecordCount())
        return {};
    return m_query.CellText(row, *it);
}

QString FormatReportNumber(double value)
{
    QString text = RoundText(2, QString(), value);
    if (text.contains(QLatin1Char('.'))) {
        while (text.endsWith(QLatin1Char('0')))
            text.chop(1);
        if (text.endsWith(QLatin1Char('.')))
            text.chop(1);
    }
    return text == QLatin1String("-0") ? QStringLiteral("0") : text;
}

ReportTextExpander::ReportTextExpander(const TPrintFieldsArray& fields,
                                       const ReportRecords& records, QString company,
                                       QDate printDate)
    : m_records(records), m_company(std::move(company)), m_printDate(printDate)
{
    // The first of two fields with one caption wins, as the designer lists them.
    for (const TPrintFields& field : fields)
        if (!m_fieldByCaption.contains(field.Caption))
            m_fieldByCaption.insert(field.Caption, field.FieldName);
}

QString ReportTextExpander::Expand(const QString& text, int row, int page, int pages) const
{
    QString out;
    out.reserve(text.size());
    qsizetype at = 0;
    while (at < text.size()) {
        const QChar open = text.at(at);
        const bool isMaster = open == QLatin1Char('{');
        if (!isMaster && open != QLatin1Char('[')) {
            out += open;
            ++at;
            continue;
        }
        const qsizetype close = text.indexOf(isMaster ? QLatin1Char('}') : QLatin1Char(']'), at);
        if (close < 0) {
            out += QStringView(text).mid(at);
            break;
        }
        const QString name = text.mid(at + 1, close - at - 1);
        const std::optional<QString> value =
            isMaster ? master(name, page, pages) : detail(name, row);
        // A name we do not know prints as typed, so a typo shows on paper.
        out += value ? *value : QStringView(text).mid(at, close - at + 1).toString();
        at = close + 1;
    }
    return out;
}

std::optional<QString> ReportTextExpander::master(const QString& name, int page, int pages) const
{
    if (name == QStringLiteral("单位名称"))
        return m_company;
    if (name == QStringLiteral("页号"))
        return QString::number(page);
    if (name == QStringLiteral("页数"))
        return QString::number(pages);
    if (name == QStringLiteral("打印日期"))
        return m_printDate.toString(QStringLiteral("yyyy-MM-dd"));
    const auto field = m_fieldByCaption.constFind(name);
    if (field == m_fieldByCaption.cend())
        return std::nullopt;
    return m_records.Count() > 0 ? m_records.Text(0, *field) : QString();
}

std::optional<QString> ReportTextExpander::detail(const QString& name, int row) const
{
    if (name == QStringLiteral("计数"))
        return QString::number(m_records.Count());
    // Either colon: the operator types the wide one with a Chinese input method.
    for (const QString& prefix : {QStringLiteral("合计"), QStringLiteral("大写")}) {
        if (name.size() > prefix.size() + 1 && name.startsWith(prefix) &&
            (name.at(prefix.size()) == QLatin1Char(':') ||
             name.at(prefix.size()) == QChar(0xFF1A))) {
            const std::optional<QString> total = sum(name.mid(prefix.size() + 1));
            if (!total || prefix == QStringLiteral("合计"))
                return total;
            return AmountToChinese(*total);
        }
    }
    const auto field = m_fieldByCaption.constFind(name);
    if (field == m_fieldByCaption.cend())
        return std::nullopt;
    return row >= 0 && row < m_records.Count() ? m_records.Text(row, *field) : QString();
}

std::optional<QString> ReportTextExpander::sum(const QString& caption) const
{
    const auto field = m_fieldByCaption.constFind(caption);
    if (field == m_fieldByCaption.cend())
        return std::nullopt;
    auto cached = m_sums.constFind(caption);
    if (cached == m_sums.cend()) {
        double total = 0;
        for (int row = 0, n = m_records.Count(); row < n; ++row)
            total += ParseNumber(m_records.Text(row, *field));
        cached = m_sums.insert(caption, FormatReportNumber(total));
    }
    return *cached;
}

QSizeF ReportPageSizeMm(const ReportTemplate& report)
{
    return report.landscape ? report.pageMm.transposed() : report.pageMm;
}

namespace {

bool used(const ReportBand& band)
{
    return band.heightMm > 0 && !band.cells.isEmpty();
}

double heightOf(const ReportBand& band)
{
    return used(band) ? band.heightMm : 0;
}

} // namespace

void PaginateReport(const ReportTemplate& report, int records, bool fillLastPage,
                    const std::function<void(const ReportPage&)>& pageDone)
{
    const double top = report.marginsMm.top();
    const double bottom = ReportPageSizeMm(report).height() - report.marginsMm.bottom() -
                          (report.pageNumbers ? kPageNumberMm : 0);
    const double headMm = heightOf(report.head);
    const double detailMm = heightOf(report.detail);
    const double footerMm = heightOf(report.footer);
    // Where the rows of a continued page start: a band that does not fit
    // there fits nowhere and goes on the page it is on.
    const double freshTop = top + headMm;

    ReportPage page;
    double y = top;
    bool first = true;
    auto place = [&](BandKind kind, int row, double heightMm) {
        page.bands.append(PlacedBand{kind, row, y});
        y += heightMm;
    };
    auto startPage = [&] {
        if (!first)
            pageDone(std::exchange(page, ReportPage{}));
        y = top;
        if (first && used(report.title))
            place(BandKind::Title, -1, report.title.heightMm);
        if (used(report.head))
            place(BandKind::Head, -1, headMm);
        first = false;
    };
    auto makeRoom = [&](double heightMm) {
        if (y + heightMm > bottom + 1e-9 && y > freshTop + 1e-9)
            startPage();
    };

    startPage();
    if (detailMm > 0) {
        for (int row = 0; row < records; ++row) {
            makeRoom(detailMm);
            place(BandKind::Detail, row, detailMm);
        }
    }
    if (footerMm > 0)
        makeRoom(footerMm);
    // Continuous forms: the last page is ruled like the others down to the
    // footer. Counted first, and never more rows than the tallest page holds.
    if (fillLastPage && detailMm > 0) {
        const double room = bottom - footerMm - y;
        const double rows = room < detailMm - 1e-9 ? 0 : std::floor(room / detailMm + 1e-9);
        const double most = std::floor(ReportLimits::kPageMaxMm / ReportLimits::kBandMinMm) + 1;
        for (int i = 0, n = int(qMin(rows, most)); i < n; ++i)
            place(BandKind::Filler, -1, detailMm);
    }
    if (footerMm > 0)
        place(BandKind::Footer, -1, footerMm);
    pageDone(page);
}

ReportDocument::ReportDocument(ReportTemplate report, const TPrintFieldsArray& fields,
                               const ReportRecords& records, QString company, bool fillLastPage)
    : m_report(std::move(report)), m_records(records),
      m_texts(fields, records, std::move(company), CurrentDate()), m_fillLastPage(fillLastPage)
{
    // Whatever made the template, it prints within the designer's ranges
    // and with its bands on one set of columns.
    ClampReport(m_report);
    AlignReportColumns(m_report);
    // The data's face names (宋体, 黑体 …) resolve to the installed CJK fonts.
    InstallFontSubstitutions();
}

void ReportDocument::LayOut()
{
    m_pages.clear();
    PaginateReport(m_report, m_records.Count(), m_fillLastPage, [this](const ReportPage& page) {
        m_pages.append(page);
        if (OnPageAdded)
            OnPageAdded(int(m_pages.size()));
    });
}

const ReportBand& ReportDocument::band(BandKind kind) const
{
    switch (kind) {
    case BandKind::Title:
        return m_report.title;
    case BandKind::Head:
        return m_report.head;
    case BandKind::Footer:
        return m_report.footer;
    case BandKind::Detail:
    case BandKind::Filler:
        break;
    }
    return m_report.detail;
}

// The record a band outside the rows stands for: the title the first, a
// page's head the first row on it, the footer the last.
int ReportDocument::recordOf(int page, const PlacedBand& placed) const
{
    const int count = m_records.Count();
    switch (placed.kind) {
    case BandKind::Detail:
    case BandKind::Filler:
        return placed.row;
    case BandKind::Title:
        return count > 0 ? 0 : -1;
    case BandKind::Head:
        for (const PlacedBand& other : m_pages.at(page).bands)
            if (other.kind == BandKind::Detail)
                return other.row;
        return count - 1;
    case BandKind::Footer:
        break;
    }
    return count - 1;
}

QStringList ReportDocument::CellTexts(int page, const PlacedBand& placed) const
{
    const ReportBand& cells = band(placed.kind);
    QStringList texts;
    texts.reserve(cells.cells.size());
    for (const ReportCell& cell : cells.cells)
        texts << (placed.kind == BandKind::Filler
                      ? QString()
                      : m_texts.Expand(cell.text, recordOf(page, placed), page + 1, PageCount()));
    return texts;
}

namespace {

Qt::Alignment alignment(CellAlign align)
{
    switch (align) {
    case CellAlign::Center:
        return Qt::AlignHCenter;
    case CellAlign::Right:
        return Qt::AlignRight;
    case CellAlign::Left:
        break;
    }
    return Qt::AlignLeft;
}

// Millimetres to the device's dots, worked out once per page.
struct PageScale
{
    double xDots;
    double yDots;
    double pointFactor; // font points asked of Qt per point on paper

    QRectF rect(double leftMm, double topMm, double widthMm, double heightMm) const
    {
        return QRectF(leftMm * xDots, topMm * yDots, widthMm * xDots, heightMm * yDots);
    }
};

struct CellStyle
{
    QFont font;
    QFontMetricsF metrics;
    Qt::Alignment align;
    double smallestSize; // the font size a text may shrink to, in Qt's points
};

// Below this a text on paper cannot be read.
constexpr double kSmallestPrintedPoints = 4;

CellStyle styleOf(const QString& family, double points, bool bold, Qt::Alignment align,
                  const PageScale& scale, QPaintDevice* device)
{
    QFont font(family);
    font.setPointSizeF(points * scale.pointFactor);
    font.setBold(bold);
    return CellStyle{font, QFontMetricsF(font, device), align | Qt::AlignVCenter,
                     qMin(points, kSmallestPrintedPoints) * scale.pointFactor};
}

bool fitsOneLine(const QString& text, const QFontMetricsF& metrics, const QRectF& box)
{
    return metrics.horizontalAdvance(text) <= box.width() && metrics.height() <= box.height();
}

// A text too long for its cell wraps (between words and Chinese characters,
// else anywhere) and is made smaller until it fits: printed whole, never cut.
// Only a text that does not fit even at the smallest size is clipped.
void paintText(QPainter& painter, const QRectF& box, const QString& text, const CellStyle& style)
{
    if (text.isEmpty())
        return;
    const int align = int(style.align);
    if (fitsOneLine(text, style.metrics, box)) {
        painter.setFont(style.font);
        painter.drawText(box, align | Qt::TextSingleLine, text);
        return;
    }
    QFont font = style.font;
    const double largest = font.pointSizeF();
    const double step = qMax((largest - style.smallestSize) / 12, 0.01);
    const int flags = align | Qt::TextWrapAnywhere;
    for (double size = largest;; size = qMax(size - step, style.smallestSize)) {
        font.setPointSizeF(size);
        const QFontMetricsF metrics(font, painter.device());
        for (const int wrap : {int(Qt::TextWordWrap), int(Qt::TextWrapAnywhere)}) {
            const QRectF needed = metrics.boundingRect(box, align | wrap, text);
            if (needed.width() <= box.width() + 0.5 && needed.height() <= box.height() + 0.5) {
                painter.setFont(font);
                painter.drawText(box, align | wrap, text);
                return;
            }
        }
        if (size <= style.smallestSize)
            break;
    }
    painter.save();
    painter.setFont(font);
    painter.setClipRect(box, Qt::IntersectClip);
    painter.drawText(box, flags, text);
    painter.restore();
}

// Where each cell's text is drawn, from the left margin: its own cell or,
// outside the list's rows, as in a spreadsheet, its cell and the empty
// unframed cells its text runs into (right of a left-aligned text, left of
// a right-aligned one; the text's place stays the same).
QList<std::pair<double, double>> textSpans(const ReportBand& band, const QStringList& texts,
                                           bool mayRunOver)
{
    const qsizetype n = band.cells.size();
    QList<double> lefts;
    double x = 0;
    for (const ReportCell& cell : band.cells) {
        lefts << x;
        x += cell.widthMm;
    }
    auto free = [&](qsizetype i) { return !band.cells[i].border && texts.value(i).isEmpty(); };
    QList<std::pair<double, double>> spans;
    for (qsizetype i = 0; i < n; ++i) {
        const ReportCell& cell = band.cells[i];
        qsizetype first = i, last = i;
        if (mayRunOver && !cell.border && !texts.value(i).isEmpty()) {
            if (cell.align == CellAlign::Right)
                while (first > 0 && free(first - 1))
                    --first;
            if (cell.align == CellAlign::Left)
                while (last + 1 < n && free(last + 1))
                    ++last;
        }
        spans << std::pair{lefts[first], lefts[last] + band.cells[last].widthMm - lefts[first]};
    }
    return spans;
}

} // namespace

void ReportDocument::PaintPage(int index, QPainter& painter) const
{
    if (index < 0 || index >= PageCount())
        return;
    QPaintDevice* device = painter.device();
    const QSizeF pageMm = PageSizeMm();
    // The page fills the viewport, the whole device unless the caller set one.
    const QRect viewport = painter.viewport();
    painter.save();
    painter.setWindow(viewport);
    painter.translate(viewport.topLeft());
    const double yDots = viewport.height() / pageMm.height();
    // A point is 1/72 inch on paper whatever the device's own dots per inch.
    const PageScale scale{viewport.width() / pageMm.width(), yDots,
                          yDots * 25.4 / device->logicalDpiY()};
    painter.setPen(QPen(Qt::black, 0.2 * scale.yDots));
    painter.setBrush(Qt::NoBrush);
    const double paddingMm = 1;

    // Fonts and their metrics once per band kind, not once per cell.
    std::array<std::optional<QList<CellStyle>>, 5> styles;
    auto stylesOf = [&](BandKind kind) -> const QList<CellStyle>& {
        std::optional<QList<CellStyle>>& list = styles.at(size_t(kind));
        if (!list) {
            list.emplace();
            for (const ReportCell& cell : band(kind).cells)
                list->append(styleOf(cell.fontFamily, cell.fontPoints, cell.bold,
                                     alignment(cell.align), scale, device));
        }
        return *list;
    };

    for (const PlacedBand& placed : m_pages.at(index).bands) {
        const ReportBand& cells = band(placed.kind);
        const QList<CellStyle>& style = stylesOf(placed.kind);
        const QStringList texts = CellTexts(index, placed);
        const bool rows = placed.kind == BandKind::Detail || placed.kind == BandKind::Filler;
        const QList<std::pair<double, double>> spans = textSpans(cells, texts, !rows);
        const double marginMm = m_report.marginsMm.left();
        double leftMm = marginMm;
        for (qsizetype i = 0; i < cells.cells.size(); ++i) {
            const ReportCell& cell = cells.cells.at(i);
            const QRectF box = scale.rect(leftMm, placed.topMm, cell.widthMm, cells.heightMm);
            if (cell.border)
                painter.drawRect(box);
            const auto [spanMm, spanWidthMm] = spans.at(i);
            const QRectF inner = scale.rect(marginMm + spanMm + paddingMm, placed.topMm,
                                            spanWidthMm - 2 * paddingMm, cells.heightMm);
            paintText(painter, inner, texts.at(i), style.at(i));
            leftMm += cell.widthMm;
        }
    }

    if (m_report.pageNumbers) {
        const double bottomMm = pageMm.height() - m_report.marginsMm.bottom();
        const QRectF line = scale.rect(
            m_report.marginsMm.left(), bottomMm - kPageNumberMm,
            pageMm.width() - m_report.marginsMm.left() - m_report.marginsMm.right(), kPageNumberMm);
        const CellStyle style =
            styleOf(QStringLiteral("宋体"), 9, false, Qt::AlignHCenter, scale, device);
        paintText(painter, line, m_texts.Expand(m_report.pageLine, -1, index + 1, PageCount()),
                  style);
    }
    painter.restore();
}
