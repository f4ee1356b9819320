#include "reports/report_template.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace {

const QString kFormat = QStringLiteral("kwfast-report");
constexpr int kVersion = 1;

QString alignName(CellAlign align)
{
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
    band.heightMm = readNumber(o, QStringLiteral("heightMm"), fallback.heightMm);
    for (const QJsonValue& cell : o.value(QStringLiteral("cells")).toArray())
        band.cells.append(cellFromJson(cell.toObject()));
    return band;
}

} // namespace

QByteArray ReportToJson(const ReportTemplate& report)
{
    const QJsonObject page{{QStringLiteral("widthMm"), report.pageMm.width()},
                           {QStringLiteral("heightMm"), report.pageMm.height()},
                           {QStringLiteral("landscape"), report.landscape},
                           {QStringLiteral("marginsMm"),
                            QJsonObject{{QStringLiteral("left"), report.marginsMm.left()},
                                        {QStringLiteral("top"), report.marginsMm.top()},
                                        {QStringLiteral("right"), report.marginsMm.right()},
                                        {QStringLiteral("bottom"), report.marginsMm.bottom()}}},
                           {QStringLiteral("pageNumbers"), report.pageNumbers}};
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
    auto refuse = [error](const QString& reason) {
        if (error)
            *error = reason;
        return std::nullopt;
    };
    QJsonParseError parse;
    const QJsonDocument doc = QJsonDocument::fromJson(json, &parse);
    if (parse.error != QJsonParseError::NoError || !doc.isObject())
        return refuse(QStringLiteral("不是报表模板文件"));
    const QJsonObject root = doc.object();
    if (root.value(QStringLiteral("format")).toString() != kFormat)
        return refuse(QStringLiteral("不是报表模板文件"));
    const QJsonValue versionValue = root.value(QStringLiteral("version"));
    const int version = versionValue.isUndefined() ? kVersion : versionValue.toInt(-1);
    if (version > kVersion)
        return refuse(
            QStringLiteral("报表模板是新版程序保存的(版本%1),请升级程序后再打开").arg(version));
    if (version < 1)
        return refuse(QStringLiteral("报表模板的版本不对,不能打开"));

    const ReportTemplate d;
    ReportTemplate report;
    const QJsonObject page = root.value(QStringLiteral("page")).toObject();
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
    const QJsonObject bands = root.value(QStringLiteral("bands")).toObject();
    report.title = bandFromJson(bands.value(QStringLiteral("title")).toObject(), d.title);
    report.head = bandFromJson(bands.value(QStringLiteral("head")).toObject(), d.head);
    report.detail = bandFromJson(bands.value(QStringLiteral("detail")).toObject(), d.detail);
    report.footer = bandFromJson(bands.value(QStringLiteral("footer")).toObject(), d.footer);
    return report;
}

ReportTemplate DefaultListReport(const QString& title, const TPrintFieldsArray& fields)
{
    ReportTemplate report;
    QList<const TPrintFields*> columns;
    for (const TPrintFields& field : fields)
        if (field.Detail)
            columns << &field;
    // Below about 18 mm a column cannot hold a date; turn the page first.
    const double portraitWidth =
        report.pageMm.width() - report.marginsMm.left() - report.marginsMm.right();
    report.landscape = columns.size() * 18.0 > portraitWidth;
    const double contentWidth =
        (report.landscape ? report.pageMm.height() : report.pageMm.width()) -
        report.marginsMm.left() - report.marginsMm.right();
    const double columnWidth = columns.isEmpty() ? contentWidth : contentWidth / columns.size();

    ReportCell heading;
    heading.text = title;
    heading.widthMm = contentWidth;
    heading.fontFamily = QStringLiteral("黑体");
    heading.fontPoints = 16;
    heading.bold = true;
    heading.align = CellAlign::Center;
    heading.border = false;
    report.title.heightMm = 12;
    report.title.cells = {heading};

    for (const TPrintFields* field : columns) {
        ReportCell head;
        head.text = field->Caption;
        head.widthMm = columnWidth;
        head.bold = true;
        head.align = CellAlign::Center;
        report.head.cells << head;
        ReportCell cell;
        cell.text = QLatin1Char('[') + field->Caption + QLatin1Char(']');
        cell.widthMm = columnWidth;
        report.detail.cells << cell;
    }

    ReportCell count;
    count.text = QStringLiteral("共 [计数] 条记录");
    count.widthMm = contentWidth / 2;
    count.border = false;
    ReportCell printed;
    printed.text = QStringLiteral("打印日期: {打印日期}");
    printed.widthMm = contentWidth / 2;
    printed.align = CellAlign::Right;
    printed.border = false;
    report.footer.cells = {count, printed};
    return report;
}
