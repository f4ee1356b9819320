/*
 * Converts report templates to and from their JSON file form, holds their measures to the
 * ReportLimits ranges, and builds the first layout a list's report starts with. Writing emits
 * every field. Reading starts from a default-constructed template and replaces a value only where
 * its key is present and of the right type, then runs ClampReport, so a partial or hand-edited
 * file still yields a usable template. AlignReportColumns and the width helpers treat the head,
 * detail and footer bands as one set of columns. DefaultListReport sizes those columns from the
 * fields' character widths, choosing orientation and font size, and then fits the widths to the
 * page.
 */
#include "reports/report_template.h"

#include "platform/gbk.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <algorithm>
#include <array>
#include <functional>

namespace {

// Written into every file and checked on reading; a file whose format string differs is refused
// outright.
const QString kFormat = QStringLiteral("kwfast-report");
// The highest version this reader accepts. A file without a version counts as this one.
constexpr int kVersion = 1;

QString alignName(CellAlign align)
{
    // Left is written as left, and so is any value outside the three named ones.
    switch (align) {
    case CellAlign::Center:
        return QStringLiteral("center");
    case CellAlign::Right:
        return QStringLiteral("right");
    case CellAlign::Left:
        break;
    }
    return QStringLiteral("left");
}

// An unknown or missing name gives the fallback. This includes the empty string that a non-string
// value converts to.
CellAlign alignFromName(const QString& name, CellAlign fallback)
{
    if (name == QLatin1String("left"))
        return CellAlign::Left;
    if (name == QLatin1String("center"))
        return CellAlign::Center;
    if (name == QLatin1String("right"))
        return CellAlign::Right;
    return fallback;
}

QJsonObject cellToJson(const ReportCell& cell)
{
    return QJsonObject{
        {QStringLiteral("text"), cell.text},       {QStringLiteral("widthMm"), cell.widthMm},
        {QStringLiteral("font"), cell.fontFamily}, {QStringLiteral("points"), cell.fontPoints},
        {QStringLiteral("bold"), cell.bold},       {QStringLiteral("align"), alignName(cell.align)},
        {QStringLiteral("border"), cell.border}};
}

QJsonObject bandToJson(const ReportBand& band)
{
    QJsonArray cells;
    for (const ReportCell& cell : band.cells)
        cells.append(cellToJson(cell));
    return QJsonObject{{QStringLiteral("heightMm"), band.heightMm},
                       {QStringLiteral("cells"), cells}};
}

// Readers that keep the default when a key is missing or of another type,
// so a file written by a hand or an older program still opens.
double readNumber(const QJsonObject& o, const QString& key, double fallback, double minimum = 0)
{
    // The minimum applies only to values read from the file; a missing value returns the fallback
    // as is. For example, points of 0 read as 1, and ClampReport later raises that to 5.
    const QJsonValue v = o.value(key);
    return v.isDouble() ? qMax(v.toDouble(), minimum) : fallback;
}

bool readBool(const QJsonObject& o, const QString& key, bool fallback)
{
    const QJsonValue v = o.value(key);
    return v.isBool() ? v.toBool() : fallback;
}

QString readString(const QJsonObject& o, const QString& key, const QString& fallback)
{
    const QJsonValue v = o.value(key);
    return v.isString() ? v.toString() : fallback;
}

ReportCell cellFromJson(const QJsonObject& o)
{
    // The default cell supplies each missing field's value.
    const ReportCell d;
    ReportCell cell;
    cell.text = readString(o, QStringLiteral("text"), d.text);
    cell.widthMm = readNumber(o, QStringLiteral("widthMm"), d.widthMm);
    cell.fontFamily = readString(o, QStringLiteral("font"), d.fontFamily);
    cell.fontPoints = readNumber(o, QStringLiteral("points"), d.fontPoints, 1);
    cell.bold = readBool(o, QStringLiteral("bold"), d.bold);
    cell.align = alignFromName(o.value(QStringLiteral("align")).toString(), d.align);
    cell.border = readBool(o, QStringLiteral("border"), d.border);
    return cell;
}

ReportBand bandFromJson(const QJsonObject& o, const ReportBand& fallback)
{
    ReportBand band;
    // A missing cells key reads as an empty array, so the band comes back with no cells. Only the
    // height falls back to the given band.
    band.heightMm = readNumber(o, QStringLiteral("heightMm"), fallback.heightMm);
    for (const QJsonValue& cell : o.value(QStringLiteral("cells")).toArray())
        band.cells.append(cellFromJson(cell.toObject()));
    return band;
}

} // namespace

QByteArray ReportToJson(const ReportTemplate& report)
{
    // The page keeps its portrait size plus a separate landscape flag, as ReportTemplate does.
    const QJsonObject page{{QStringLiteral("widthMm"), report.pageMm.width()},
                           {QStringLiteral("heightMm"), report.pageMm.height()},
                           {QStringLiteral("landscape"), report.landscape},
                           {QStringLiteral("marginsMm"),
                            QJsonObject{{QStringLiteral("left"), report.marginsMm.left()},
                                        {QStringLiteral("top"), report.marginsMm.top()},
                                        {QStringLiteral("right"), report.marginsMm.right()},
                                        {QStringLiteral("bottom"), report.marginsMm.bottom()}}},
                           {QStringLiteral("pageNumbers"), report.pageNumbers},
                           {QStringLiteral("pageLine"), report.pageLine}};
    const QJsonObject bands{{QStringLiteral("title"), bandToJson(report.title)},
                            {QStringLiteral("head"), bandToJson(report.head)},
                            {QStringLiteral("detail"), bandToJson(report.detail)},
                            {QStringLiteral("footer"), bandToJson(report.footer)}};
    const QJsonObject root{{QStringLiteral("format"), kFormat},
                           {QStringLiteral("version"), kVersion},
                           {QStringLiteral("page"), page},
                           {QStringLiteral("bands"), bands}};
    return QJsonDocument(root).toJson(QJsonDocument::Indented);
}

std::optional<ReportTemplate> ReportFromJson(const QByteArray& json, QString* error)
{
    // Returns nullopt, storing the reason first when a destination is given.
    auto refuse = [error](const QString& reason) {
        if (error)
            *error = reason;
        return std::nullopt;
    };
    QJsonParseError parse;
    const QJsonDocument doc = QJsonDocument::fromJson(json, &parse);
    // Invalid JSON and a top level that is not an object get the same message as a wrong format
    // string.
    if (parse.error != QJsonParseError::NoError || !doc.isObject())
        return refuse(QStringLiteral("不是报表模板文件"));
    const QJsonObject root = doc.object();
    if (root.value(QStringLiteral("format")).toString() != kFormat)
        return refuse(QStringLiteral("不是报表模板文件"));
    const QJsonValue versionValue = root.value(QStringLiteral("version"));
    // A missing version counts as the current one. A non-numeric version reads as -1 and is
    // refused below as too old. For example, version 2 is refused with the upgrade message naming
    // 2.
    const int version = versionValue.isUndefined() ? kVersion : versionValue.toInt(-1);
    if (version > kVersion)
        return refuse(
            QStringLiteral("报表模板是新版程序保存的(版本%1),请升级程序后再打开").arg(version));
    if (version < 1)
        return refuse(QStringLiteral("报表模板的版本不对,不能打开"));

    const ReportTemplate d;
    ReportTemplate report;
    const QJsonObject page = root.value(QStringLiteral("page")).toObject();
    // Page sides below 10 mm read as 10, and ClampReport then raises them to kPageMinMm.
    report.pageMm = QSizeF(readNumber(page, QStringLiteral("widthMm"), d.pageMm.width(), 10),
                           readNumber(page, QStringLiteral("heightMm"), d.pageMm.height(), 10));
    report.landscape = readBool(page, QStringLiteral("landscape"), d.landscape);
    const QJsonObject margins = page.value(QStringLiteral("marginsMm")).toObject();
    report.marginsMm =
        QMarginsF(readNumber(margins, QStringLiteral("left"), d.marginsMm.left()),
                  readNumber(margins, QStringLiteral("top"), d.marginsMm.top()),
                  readNumber(margins, QStringLiteral("right"), d.marginsMm.right()),
                  readNumber(margins, QStringLiteral("bottom"), d.marginsMm.bottom()));
    report.pageNumbers = readBool(page, QStringLiteral("pageNumbers"), d.pageNumbers);
    report.pageLine = readString(page, QStringLiteral("pageLine"), d.pageLine);
    // A missing bands object reads as empty, so each band keeps its default height and has no
    // cells.
    const QJsonObject bands = root.value(QStringLiteral("bands")).toObject();
    report.title = bandFromJson(bands.value(QStringLiteral("title")).toObject(), d.title);
    report.head = bandFromJson(bands.value(QStringLiteral("head")).toObject(), d.head);
    report.detail = bandFromJson(bands.value(QStringLiteral("detail")).toObject(), d.detail);
    report.footer = bandFromJson(bands.value(QStringLiteral("footer")).toObject(), d.footer);
    // Clamping runs last so that every value, whether read or defaulted, ends in range.
    ClampReport(report);
    return report;
}

namespace {

using namespace ReportLimits;

void clampBand(ReportBand& band, double widestMm)
{
    // Cells past kMostColumns are dropped from the right end.
    if (band.cells.size() > kMostColumns)
        band.cells.resize(kMostColumns);
    // A band without cells prints nothing, whatever its height.
    band.heightMm = band.cells.isEmpty() ? qBound(0.0, band.heightMm, kBandMaxMm)
                                         : qBound(kBandMinMm, band.heightMm, kBandMaxMm);
    // widestMm is kTitleMaxMm for the title band and kColumnMaxMm for the other bands.
    for (ReportCell& cell : band.cells) {
        cell.widthMm = qBound(kColumnMinMm, cell.widthMm, widestMm);
        cell.fontPoints = qBound(kPointsMin, cell.fontPoints, kPointsMax);
    }
}

} // namespace

void ClampReport(ReportTemplate& report)
{
    // Width and height are clamped independently of each other and of landscape. Each margin is
    // clamped on its own to between 0 and kMarginMaxMm.
    report.pageMm = QSizeF(qBound(kPageMinMm, report.pageMm.width(), kPageMaxMm),
                           qBound(kPageMinMm, report.pageMm.height(), kPageMaxMm));
    const QMarginsF m = report.marginsMm;
    report.marginsMm =
        QMarginsF(qBound(0.0, m.left(), kMarginMaxMm), qBound(0.0, m.top(), kMarginMaxMm),
                  qBound(0.0, m.right(), kMarginMaxMm), qBound(0.0, m.bottom(), kMarginMaxMm));
    clampBand(report.title, kTitleMaxMm);
    for (ReportBand* band : {&report.head, &report.detail, &report.footer})
        clampBand(*band, kColumnMaxMm);
}

void AlignReportColumns(ReportTemplate& report)
{
    // Order matters. The detail goes first, so its cells set the width of every column it has;
    // head, then footer, only add widths for columns past the longest band seen so far. For
    // example, a detail of 3 cells, a head of 5 and a footer of 2 give the detail's three widths
    // plus head cells 3 and 4, and the footer is padded to five.
    const std::array<ReportBand*, 3> bands{&report.detail, &report.head, &report.footer};
    // The detail decides the columns; a band with more cells adds its own.
    QList<double> widths;
    for (ReportBand* band : bands)
        for (qsizetype i = widths.size(); i < band->cells.size(); ++i)
            widths << band->cells[i].widthMm;
    for (ReportBand* band : bands) {
        if (band->cells.isEmpty())
            continue; // a band left out stays out
        // Cells added to a band of unframed cells stay unframed.
        const bool framed = std::any_of(band->cells.cbegin(), band->cells.cend(),
                                        [](const ReportCell& c) { return c.border; });
        // Added cells keep their defaults apart from border, with empty text; the loop below then
        // sets their width.
        while (band->cells.size() < widths.size()) {
            ReportCell added;
            added.border = framed;
            band->cells << added;
        }
        for (qsizetype i = 0; i < widths.size(); ++i)
            band->cells[i].widthMm = widths[i];
    }
}

double ReportContentWidthMm(const ReportTemplate& report)
{
    // Landscape uses the stored height as the width. For example, the default 210 by 297 page with
    // 15 mm margins gives 180 mm in portrait and 267 mm in landscape.
    const double page = report.landscape ? report.pageMm.height() : report.pageMm.width();
    return page - report.marginsMm.left() - report.marginsMm.right();
}

double ReportColumnsWidthMm(const ReportTemplate& report)
{
    // The title band is left out. The result is the widest of the three column bands, not their
    // sum.
    double widest = 0;
    for (const ReportBand* band : {&report.head, &report.detail, &report.footer}) {
        double width = 0;
        for (const ReportCell& cell : band->cells)
            width += cell.widthMm;
        widest = qMax(widest, width);
    }
    return widest;
}

namespace {

// Millimetres a character of a value takes at `points`: a half-width
// character is half an em; digits and Latin letters run a little wider.
double characterMm(double points)
{
    // For example, at 10 points 0.6 * 10 * 25.4 / 72 is about 2.12 mm per character.
    return 0.6 * points * 25.4 / 72;
}

constexpr double kCellPaddingMm = 2; // one millimetre on each side
constexpr double kDefaultPoints = 10;
constexpr double kSmallestDefaultPoints = 6;
// Long texts (addresses, notes) wrap rather than widen their column beyond this.
constexpr int kWidestDefaultCharacters = 16;
// Used for a field whose Width is zero or negative.
constexpr int kUnknownWidthCharacters = 10;

int charactersOf(const TPrintFields& field)
{
    // For example, a Width of 30 is capped to 16 characters, while a caption longer than 16 as
    // GbkByteLength counts it widens the column past that.
    const int wanted = field.Width > 0 ? field.Width : kUnknownWidthCharacters;
    // The heading, drawn in the same size, must fit as well.
    return qMax(qMin(wanted, kWidestDefaultCharacters), GbkByteLength(field.Caption));
}

double naturalWidthMm(const QList<int>& characters, double points)
{
    // For example, a 16-character column at 10 points takes 16 * 2.12 + 2, about 35.9 mm.
    double width = 0;
    for (const int n : characters)
        width += n * characterMm(points) + kCellPaddingMm;
    return width;
}

// Widths that fill `room`: room left over is shared out by the widths;
// room missing is taken from the widest columns first (long texts, which
// wrap), so numbers and dates keep the width they print on one line in.
QList<double> fitWidths(QList<double> widths, double room)
{
    double total = 0;
    for (const double w : widths)
        total += w;
    // Empty or zero-sum input is returned unchanged, which also keeps the scaling below from
    // dividing by zero.
    if (widths.isEmpty() || total <= 0)
        return widths;
    if (total > room) {
        QList<double> widest = widths;
        std::sort(widest.begin(), widest.end(), std::greater<>());
        // The k widest cut to one width `cap`; the first k for which the cap
        // is not below the next column's width.
        double top = 0;
        // For example, widths 60, 40 and 20 in 100 mm total 120. At k = 1 the cap is 100 - 60 =
        // 40, which is not below the next width of 40, so the result is 40, 40, 20 and fills the
        // room exactly. When k reaches the last column, every width gets the same cap.
        for (qsizetype k = 1; k <= widest.size(); ++k) {
            top += widest[k - 1];
            const double cap = (room - (total - top)) / double(k);
            if (k == widest.size() || cap >= widest[k]) {
                // Capping is abandoned here, and the proportional scaling below takes over, when
                // even the chosen cap would fall under kColumnMinMm.
                if (cap < ReportLimits::kColumnMinMm)
                    break; // too many columns: all get narrower below
                for (double& w : widths)
                    w = qMin(w, cap);
                return widths;
            }
        }
    }
    // Reached when the widths already fit or capping was abandoned; every width is scaled by room
    // / total. For example, 40 and 40 in 100 mm become 50 and 50.
    for (double& w : widths)
        w *= room / total;
    return widths;
}

} // namespace

ReportTemplate DefaultListReport(const QString& title, const TPrintFieldsArray& fields)
{
    ReportTemplate report;
    QList<int> characters;
    for (const TPrintFields& field : fields)
        if (field.Detail)
            characters << charactersOf(field);
    // Portrait while the columns fit it at the normal size; otherwise turned,
    // and the size made smaller until they fit (not below a readable size).
    report.landscape = naturalWidthMm(characters, kDefaultPoints) > ReportContentWidthMm(report);
    // Orientation was chosen against the portrait width at 10 points. The content width is taken
    // again because landscape changes it.
    const double contentWidth = ReportContentWidthMm(report);
    double points = kDefaultPoints;
    // For example, eight 16-character columns need about 287 mm at 10 points, more than the 180 mm
    // portrait width, so the page turns. At 9.5 points they still need about 273 mm; at 9 points
    // about 260 mm, which fits in 267 mm, and fitWidths then stretches them to fill it.
    while (points > kSmallestDefaultPoints && naturalWidthMm(characters, points) > contentWidth)
        points -= 0.5;
    QList<double> widths;
    for (const int n : characters)
        widths << n * characterMm(points) + kCellPaddingMm;
    widths = fitWidths(widths, contentWidth);

    ReportCell heading;
    heading.text = title;
    // The title cell spans the whole content width with its own fixed font, size and centring,
    // independent of the size chosen for the columns.
    heading.widthMm = contentWidth;
    heading.fontFamily = QStringLiteral("黑体");
    heading.fontPoints = 16;
    heading.bold = true;
    heading.align = CellAlign::Center;
    heading.border = false;
    report.title.heightMm = 12;
    report.title.cells = {heading};

    // column counts only Detail fields, in the same order the characters and widths were built, so
    // widths[column] belongs to this field.
    qsizetype column = 0;
    for (const TPrintFields& field : fields) {
        if (!field.Detail)
            continue;
        ReportCell head;
        head.text = field.Caption;
        head.widthMm = widths[column];
        head.fontPoints = points;
        head.bold = true;
        head.align = CellAlign::Center;
        report.head.cells << head;
        ReportCell cell;
        // The detail text is the caption in square brackets, the detail-field placeholder form.
        cell.text = QLatin1Char('[') + field.Caption + QLatin1Char(']');
        cell.widthMm = widths[column];
        cell.fontPoints = points;
        report.detail.cells << cell;
        ++column;
    }

    // The footer has the list's columns, so a sum typed under a column
    // prints under it; the count and the date run over the empty cells.
    ReportCell count;
    count.text = QStringLiteral("共 [计数] 条记录");
    count.border = false;
    ReportCell printed;
    printed.text = QStringLiteral("打印日期: {打印日期}");
    printed.align = CellAlign::Right;
    printed.border = false;
    // With no column or a single one, there is no room for two footer cells, so both texts share
    // one cell across the content width.
    if (widths.size() < 2) {
        count.text += QStringLiteral("  ") + printed.text;
        count.widthMm = contentWidth;
        report.footer.cells = {count};
        return report;
    }
    // One borderless cell per column keeps the footer aligned with the head and detail. The first
    // and last cells are then replaced by the count and the date, which take those columns'
    // widths.
    for (const double width : widths) {
        ReportCell empty;
        empty.border = false;
        empty.widthMm = width;
        report.footer.cells << empty;
    }
    count.widthMm = widths.first();
    printed.widthMm = widths.last();
    report.footer.cells.first() = count;
    report.footer.cells.last() = printed;
    return report;
}
