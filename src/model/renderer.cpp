#include "model/renderer.h"

#include "data/errors.h"
#include "data/helpers.h"
#include "data/record_set.h"
#include "model/barcode.h"
#include "platform/fonts.h"
#include "platform/gbk.h"
#include "session/app_globals.h"

#include <QDateTime>
#include <QFileInfo>
#include <QFontMetrics>
#include <QImageReader>
#include <QPainter>
#include <QTextLayout>
#include <QtMath>
#include <cmath>
#include <optional>

namespace {

struct Piece
{
    QString text;
    int bytes;
};

QList<Piece> pieces(const QString& s)
{
    QList<Piece> out;
    for (qsizetype i = 0; i < s.size();) {
        const char32_t ch = s.at(i).isHighSurrogate() && i + 1 < s.size()
                                ? QChar::surrogateToUcs4(s.at(i), s.at(i + 1))
                                : s.at(i).unicode();
        const qsizetype len = ch > 0xFFFF ? 2 : 1;
        // A character beyond GB2312 still takes one double-byte place here.
        out << Piece{s.mid(i, len), ch < 0x80 ? 1 : 2};
        i += len;
    }
    return out;
}

} // namespace

QString BreakFieldText(const QString& value, int bytesPerLine)
{
    const int m = bytesPerLine;
    QList<Piece> s = pieces(value);
    auto total = [&s] {
        int n = 0;
        for (const Piece& p : s)
            n += p.bytes;
        return n;
    };
    for (int i = 1; i <= total(); ++i) {
        if (i % (m + 2) != 0)
            continue;
        // Bytes of double-byte characters among the first i bytes.
        int high = 0;
        int pos = 0;
        for (const Piece& p : s) {
            if (pos >= i)
                break;
            if (p.bytes == 2)
                high += qMin(2, i - pos);
            pos += p.bytes;
        }
        const int before = high % 2 ? i : i - 1; // 1-based byte the break goes before
        // Find the piece that starts at that byte; a break that would fall
        // inside a Chinese character goes after it.
        int start = 1;
        qsizetype at = 0;
        while (at < s.size() && start + s[at].bytes <= before) {
            start += s[at].bytes;
            ++at;
        }
        if (at < s.size() && start < before)
            ++at;
        s.insert(at, Piece{QStringLiteral("\n"), 1});
        s.insert(at, Piece{QStringLiteral("\r"), 1});
    }
    QString out;
    for (const Piece& p : s)
        out += p.text;
    return out;
}

namespace {

// Far corner for text laid out in an item's own (rotated) coordinates.
constexpr int kUnboundedDevice = 1 << 20;

QFont runFont(const WaybillRun& run)
{
    QFont font(run.fontName);
    font.setPointSize(run.pointSize);
    if (run.bold)
        font.setBold(true);
    return font;
}

// Maps an item's own coordinates (0,0 .. size) to the page so that the
// turned item's bounding box has its top-left corner at `at`.
QTransform placeTurned(QPointF at, QSizeF size, int rotation)
{
    QTransform t;
    switch (rotation) {
    case 90:
        t.translate(at.x() + size.height(), at.y());
        break;
    case 180:
        t.translate(at.x() + size.width(), at.y() + size.height());
        break;
    case 270:
        t.translate(at.x(), at.y() + size.width());
        break;
    default:
        t.translate(at.x(), at.y());
        break;
    }
    t.rotate(rotation);
    return t;
}

// Lines of `text` from `origin`: they end at CR LF, wrap at the rectangle's
// right edge between words or Chinese characters; a last line only partly
// inside is dropped.
void layOutLines(QList<WaybillRun>& runs, const WaybillRun& base, const QString& text,
                 QPoint origin, const QPaintDevice* metrics)
{
    const QFont font = runFont(base);
    const QFontMetrics fm(font, metrics);
    const int width = base.corner.x() - origin.x();
    if (width <= 0)
        return;
    int lineTop = origin.y();
    for (const QString& paragraph : text.split(QStringLiteral("\r\n"))) {
        QTextLayout layout(paragraph, font, metrics);
        QTextOption option;
        option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
        layout.setTextOption(option);
        layout.beginLayout();
        bool full = false;
        while (true) {
            QTextLine line = layout.createLine();
            if (!line.isValid())
                break;
            line.setLineWidth(width);
            if (lineTop + fm.height() > base.corner.y()) {
                full = true;
                break;
            }
            WaybillRun run = base;
            run.text = paragraph.mid(line.textStart(), line.textLength());
            run.topLeft = QPoint(origin.x(), lineTop);
            runs << run;
            lineTop += fm.height();
        }
        layout.endLayout();
        if (full)
            return;
    }
}

// A field's or static text's runs, from `origin` (one digit at a time for a
// postcode).
void layOutText(QList<WaybillRun>& runs, const WaybillField& field, const WaybillRun& base,
                QString text, QPoint origin, const WaybillValue& value, const WaybillScale& scale,
                const QPaintDevice* metrics)
{
    const bool postcode =
        field.kind == ItemKind::Field &&
        (field.fieldName.compare(QLatin1String("COMPANY_POSTCODE"), Qt::CaseInsensitive) == 0 ||
         field.fieldName.compare(QLatin1String("CLIENT_POSTCODE"), Qt::CaseInsensitive) == 0);
    if (postcode) {
        if (text.isEmpty())
            return;
        const QString widthField = field.isSenderField() ? QStringLiteral("COMPANY_POSTCODE_WIDTH")
                                                         : QStringLiteral("CLIENT_POSTCODE_WIDTH");
        WaybillField spacing = field;
        spacing.fieldName = widthField;
        const int w = scale.toDeviceX(ParseNumber(value(spacing)));
        int k = 0;
        for (const Piece& p : pieces(text)) {
            ++k;
            WaybillRun digit = base;
            digit.text = p.text;
            digit.topLeft = QPoint(origin.x() + k * w, origin.y());
            runs << digit;
        }
        return;
    }
    const int n = RoundEven(field.fontNumber);
    const int m = n > 4 ? 2 * n : 10;
    if (GbkByteLength(text) > m)
        text = BreakFieldText(text, m);
    layOutLines(runs, base, text, origin, metrics);
}

// Size of the runs from `first` on, in their own coordinates.
QSizeF extentOf(const QList<WaybillRun>& runs, qsizetype first, const QPaintDevice* metrics)
{
    QSizeF size;
    for (qsizetype i = first; i < runs.size(); ++i) {
        const QFontMetrics fm(runFont(runs[i]), metrics);
        size = size.expandedTo(QSizeF(runs[i].topLeft.x() + fm.horizontalAdvance(runs[i].text),
                                      runs[i].topLeft.y() + fm.height()));
    }
    return size;
}

// A barcode's module in device units: whole printer dots, so every bar of
// one width prints as wide as every other. Rounding a set module up never
// pushes a symbol that fits its box out of it: then the dot below is taken.
double moduleDevice(const WaybillField& field, const BarcodeSymbol& symbol, double widthDevice,
                    double heightDevice, const WaybillScale& scale, bool printer)
{
    const bool matrix = IsMatrixSymbology(field.symbology);
    auto fits = [&](double module) {
        return (widthDevice <= 0 || module * symbol.widthModules <= widthDevice) &&
               (!matrix || field.heightMm <= 0 || module * symbol.heightModules <= heightDevice);
    };
    if (field.moduleMm > 0) {
        const double set = field.moduleMm * scale.x;
        if (!printer)
            return set;
        const double dots = qMax(1.0, std::round(set));
        return !fits(dots) && fits(set) ? qMax(1.0, std::floor(set)) : dots;
    }
    double fit = widthDevice / symbol.widthModules;
    if (matrix && heightDevice > 0)
        fit = qMin(fit, heightDevice / symbol.heightModules);
    if (widthDevice <= 0)
        fit = 0.33 * scale.x; // neither a module nor a width: a common X dimension
    return printer ? qMax(1.0, std::floor(fit)) : fit;
}

// Where a barcode's parts go, in device units of its own coordinates.
struct BarcodeGeometry
{
    double module = 0;
    double yScale = 0; // a linear symbol's bars stretch to the item's height
    QSizeF symbol;     // quiet zones included
    int captionHeight = 0;
    QSizeF size; // what the item covers, its text under the symbol included
};

BarcodeGeometry barcodeGeometry(const WaybillField& field, const BarcodeSymbol& symbol,
                                const WaybillScale& scale, bool printer, const QFontMetrics& fm)
{
    BarcodeGeometry g;
    const double widthDevice = field.widthMm * scale.x;
    const double heightDevice = (field.heightMm > 0 ? field.heightMm : 15) * scale.y;
    g.module = moduleDevice(field, symbol, widthDevice, heightDevice, scale, printer);
    g.captionHeight = field.humanReadable ? fm.height() : 0;
    // A linear symbol's bars fill the item's height above its text; a
    // matrix keeps square modules.
    g.yScale = g.module;
    if (field.symbology == Symbology::Code128)
        g.yScale = qMax(1.0, heightDevice - g.captionHeight) / symbol.heightModules;
    g.symbol = QSizeF(g.module * symbol.widthModules, g.yScale * symbol.heightModules);
    const bool matrix = IsMatrixSymbology(field.symbology);
    g.size = QSizeF(qMax(g.symbol.width(), matrix ? 0.0 : widthDevice),
                    g.symbol.height() + g.captionHeight);
    return g;
}

WaybillRun barcodeCaptionBase(const WaybillRun& base)
{
    WaybillRun caption = base;
    caption.fontName = base.fontName.isEmpty() ? kNewFieldFontName : base.fontName;
    caption.corner = QPoint(kUnboundedDevice, kUnboundedDevice);
    return caption;
}

void layOutBarcode(QList<WaybillRun>& runs, const WaybillField& field, const WaybillRun& base,
                   const QString& text, QPoint at, const WaybillScale& scale, bool printer,
                   const QPaintDevice* metrics, QStringList* failures)
{
    const BarcodeSymbol symbol = EncodeBarcode(field.symbology, text);
    if (!symbol.ok()) {
        if (failures)
            *failures << BarcodeFailureText(field, text, symbol.error);
        return;
    }
    WaybillRun caption = barcodeCaptionBase(base);
    const QFontMetrics fm(runFont(caption), metrics);
    const BarcodeGeometry g = barcodeGeometry(field, symbol, scale, printer, fm);

    WaybillRun bars = base;
    bars.kind = RunKind::Bars;
    bars.bars.reserve(symbol.bars.size());
    for (const QRectF& r : symbol.bars)
        bars.bars << QRectF(r.x() * g.module, r.y() * g.yScale, r.width() * g.module,
                            r.height() * g.yScale);
    bars.transform = placeTurned(at, g.size, field.rotation);
    runs << bars;
    if (field.humanReadable) {
        caption.text = text;
        caption.topLeft = QPoint(RoundEven((g.symbol.width() - fm.horizontalAdvance(text)) / 2),
                                 RoundEven(g.symbol.height()));
        caption.transform = bars.transform;
        runs << caption;
    }
}

void paintShape(QPainter& painter, const WaybillRun& run, const QColor& color)
{
    painter.save();
    painter.setClipping(false);
    painter.setTransform(run.transform, true);
    switch (run.kind) {
    case RunKind::Bars:
        for (const QRectF& bar : run.bars)
            painter.fillRect(bar, color);
        break;
    case RunKind::Line:
    case RunKind::Box:
        painter.setPen(QPen(color, run.penWidth, Qt::SolidLine, Qt::FlatCap, Qt::MiterJoin));
        painter.setBrush(Qt::NoBrush);
        if (run.kind == RunKind::Line)
            painter.drawLine(run.line);
        else
            painter.drawRect(run.box);
        break;
    case RunKind::Picture:
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        painter.drawImage(run.box, run.image);
        break;
    case RunKind::Text:
        break;
    }
    painter.restore();
}

// A logo as its box prints it: read once per change of its file, not once
// per waybill; never decoded beyond what a picture item may hold, and no
// larger than the box needs at 600 dpi (logos stored before were kept as
// chosen, and every page would carry them whole).
QImage itemPicture(const QString& path, QSizeF boxMm)
{
    struct Cached
    {
        QDateTime modified;
        QImage image;
        QSize needed;
        QImage scaled;
    };
    static QHash<QString, Cached> cache;
    const QFileInfo info(path);
    if (path.isEmpty() || !info.exists())
        return {};
    Cached& entry = cache[path];
    if (entry.modified != info.lastModified() || entry.image.isNull()) {
        QImageReader reader(path);
        reader.setAllocationLimit(int(kMaxPicturePixels * 4 / (1024 * 1024)) + 1);
        const QSize size = reader.size();
        const bool bounded = size.width() <= kMaxPictureSide && size.height() <= kMaxPictureSide &&
                             qint64(size.width()) * size.height() <= kMaxPicturePixels;
        entry.image = bounded ? reader.read() : QImage();
        entry.modified = info.lastModified();
        entry.needed = QSize();
    }
    const QSize needed(qCeil(boxMm.width() * kPictureDotsPerMm),
                       qCeil(boxMm.height() * kPictureDotsPerMm));
    const QSize fitted = entry.image.size().scaled(needed, Qt::KeepAspectRatio);
    if (entry.image.isNull() || fitted.width() >= entry.image.width())
        return entry.image;
    if (entry.needed != needed) {
        entry.scaled = entry.image.scaled(fitted, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
        entry.needed = needed;
    }
    return entry.scaled;
}

} // namespace

QList<WaybillRun> ComputeWaybillRuns(const WaybillCourier& courier,
                                     const QList<WaybillField>& fields, const WaybillValue& value,
                                     const WaybillScale& scale, WaybillMode mode,
                                     const QPaintDevice* metrics, QStringList* barcodeFailures,
                                     const QString& pictureFolder)
{
    InstallFontSubstitutions();
    const bool printer = mode == WaybillMode::Printer;
    // The old fixed corner of 2500 dots meant "no limit" on the printers of
    // its day; at 600 dpi it would cut every value right of 105.8 mm, so the
    // printer's rectangle reaches to the far edge of the page.
    QPoint corner = mode == WaybillMode::ScreenFull ? QPoint(5000, 5000) : QPoint(2500, 2500);
    if (printer && metrics)
        corner = QPoint(qMax(2500, metrics->width()), qMax(2500, metrics->height()));
    QList<WaybillRun> runs;
    for (const WaybillField& field : fields) {
        const int size = printer ? PrinterFontSize(field.fontSize) : ScreenFontSize(field.fontSize);
        // The courier's offsets move the paper only, each rounded on its own.
        QPoint at = scale.toDevice(field.leftMm, field.topMm);
        if (printer)
            at += scale.toDevice(courier.leftMm, courier.topMm);
        const QSizeF itemSize(field.widthMm * scale.x, field.heightMm * scale.y);

        WaybillRun base;
        base.fieldName = field.fieldName;
        base.fontName = field.fontName;
        base.pointSize = size;
        base.corner = corner;
        base.bold = field.bold;

        switch (field.kind) {
        case ItemKind::Field:
        case ItemKind::StaticText: {
            const QString text = field.kind == ItemKind::Field ? value(field) : field.text;
            if (field.rotation == 0) {
                layOutText(runs, field, base, text, at, value, scale, metrics);
                break;
            }
            // Turned text is laid out in its own coordinates, then turned
            // about its box: the item's size, else what the text takes.
            base.corner =
                QPoint(field.widthMm > 0 ? RoundEven(itemSize.width()) : kUnboundedDevice,
                       field.heightMm > 0 ? RoundEven(itemSize.height()) : kUnboundedDevice);
            const qsizetype first = runs.size();
            layOutText(runs, field, base, text, QPoint(), value, scale, metrics);
            QSizeF box = extentOf(runs, first, metrics);
            if (field.widthMm > 0)
                box.setWidth(itemSize.width());
            if (field.heightMm > 0)
                box.setHeight(itemSize.height());
            const QTransform turn = placeTurned(at, box, field.rotation);
            for (qsizetype i = first; i < runs.size(); ++i)
                runs[i].transform = turn;
            break;
        }
        case ItemKind::Barcode:
            layOutBarcode(runs, field, base, value(field), at, scale, printer, metrics,
                          barcodeFailures);
            break;
        case ItemKind::Line:
        case ItemKind::Box: {
            WaybillRun shape = base;
            shape.kind = field.kind == ItemKind::Line ? RunKind::Line : RunKind::Box;
            shape.penWidth = field.lineMm * scale.x;
            if (printer)
                shape.penWidth = qMax(1.0, std::round(shape.penWidth));
            const double half = shape.penWidth / 2;
            if (shape.kind == RunKind::Line) {
                // A rule lies inside its box: a horizontal one hangs below its top.
                const bool vertical = itemSize.width() <= 0;
                shape.line = vertical ? QLineF(half, 0, half, itemSize.height())
                                      : QLineF(0, half, itemSize.width(), half);
            } else {
                shape.box = QRectF(half, half, qMax(0.0, itemSize.width() - shape.penWidth),
                                   qMax(0.0, itemSize.height() - shape.penWidth));
            }
            shape.transform = placeTurned(at, itemSize, field.rotation);
            runs << shape;
            break;
        }
        case ItemKind::Picture: {
            const QString folder = pictureFolder.isEmpty() ? AppGlobals.DBPath : pictureFolder;
            const QImage image = itemPicture(ItemPicturePath(folder, field.pictureFile),
                                             QSizeF(field.widthMm, field.heightMm));
            if (image.isNull() || itemSize.isEmpty())
                break;
            WaybillRun picture = base;
            picture.kind = RunKind::Picture;
            picture.image = image;
            // The whole picture, as large as its box allows, in its top-left corner.
            picture.box =
                QRectF(QPointF(), QSizeF(image.size()).scaled(itemSize, Qt::KeepAspectRatio));
            picture.transform = placeTurned(at, itemSize, field.rotation);
            runs << picture;
            break;
        }
        }
    }
    return runs;
}

QStringList BarcodeFailures(const QList<WaybillField>& fields, const WaybillValue& value)
{
    QStringList failures;
    for (const WaybillField& field : fields) {
        if (field.kind != ItemKind::Barcode)
            continue;
        const QString text = value(field);
        if (const BarcodeSymbol symbol = EncodeBarcode(field.symbology, text); !symbol.ok())
            failures << BarcodeFailureText(field, text, symbol.error);
    }
    return failures;
}

namespace {

// Narrower bars than one dot of a 203-dpi label printer, the coarsest in
// use, print wider than set or not at all.
constexpr double kNarrowestModuleMm = 25.4 / 203;
// Rounding of millimetres typed with one decimal.
constexpr double kFitToleranceMm = 0.05;

QString itemName(const WaybillField& field)
{
    if (!field.displayName.isEmpty())
        return field.displayName;
    switch (field.kind) {
    case ItemKind::Barcode:
        return QStringLiteral("条码");
    case ItemKind::StaticText:
        return QStringLiteral("文字");
    case ItemKind::Line:
        return QStringLiteral("线条");
    case ItemKind::Box:
        return QStringLiteral("方框");
    case ItemKind::Picture:
        return QStringLiteral("图片");
    case ItemKind::Field:
        break;
    }
    return field.fieldName;
}

// A page of 600 dpi to measure a barcode's text on, as the PDF printer would.
const QPaintDevice* measuringPage()
{
    static const QImage page = [] {
        QImage image(1, 1, QImage::Format_Mono);
        image.setDotsPerMeterX(RoundEven(kPictureDotsPerMm * 1000));
        image.setDotsPerMeterY(RoundEven(kPictureDotsPerMm * 1000));
        return image;
    }();
    return &page;
}

// A barcode's own problem with its box; its size in millimetres, unturned,
// goes to `sizeMm` (empty when its value does not encode).
QString barcodeFitProblem(const WaybillField& field, const QString& value, QSizeF& sizeMm)
{
    const BarcodeSymbol symbol = EncodeBarcode(field.symbology, value);
    if (!symbol.ok())
        return {};
    const WaybillScale mm{kPictureDotsPerMm, kPictureDotsPerMm};
    WaybillRun base;
    base.fontName = field.fontName;
    base.pointSize = PrinterFontSize(field.fontSize);
    base.bold = field.bold;
    const QFontMetrics fm(runFont(barcodeCaptionBase(base)), measuringPage());
    const BarcodeGeometry g = barcodeGeometry(field, symbol, mm, false, fm);
    sizeMm = QSizeF(g.size.width() / mm.x, g.size.height() / mm.y);
    const double moduleMm = g.module / mm.x;
    const QSizeF symbolMm(g.symbol.width() / mm.x, g.symbol.height() / mm.y);
    if (field.widthMm > 0 && symbolMm.width() > field.widthMm + kFitToleranceMm)
        return QStringLiteral("%1的条码比它的框宽（条码%2毫米，框%3毫米），会盖住旁边的内容，"
                              "请减小模块宽或加宽框")
            .arg(itemName(field))
            .arg(symbolMm.width(), 0, 'f', 1)
            .arg(field.widthMm);
    if (IsMatrixSymbology(field.symbology) && field.heightMm > 0 &&
        symbolMm.height() > field.heightMm + kFitToleranceMm)
        return QStringLiteral("%1的条码比它的框高（条码%2毫米，框%3毫米），会盖住旁边的内容，"
                              "请减小模块宽或加高框")
            .arg(itemName(field))
            .arg(symbolMm.height(), 0, 'f', 1)
            .arg(field.heightMm);
    if (moduleMm < kNarrowestModuleMm)
        return QStringLiteral(
                   "%1的条码线条太细（模块%2毫米），打印机打不出来，请加宽框或加大模块宽")
            .arg(itemName(field))
            .arg(moduleMm, 0, 'f', 3);
    return {};
}

} // namespace

QString ItemFitProblem(const WaybillCourier& courier, const WaybillField& field,
                       const QString& value)
{
    // What the item covers, in its own (unturned) millimetres; empty for
    // text, which wraps where it starts.
    QSizeF own;
    switch (field.kind) {
    case ItemKind::Barcode:
        if (QString problem = barcodeFitProblem(field, value, own); !problem.isEmpty())
            return problem;
        if (own.isEmpty())
            own = QSizeF(field.widthMm, field.heightMm > 0 ? field.heightMm : 15);
        break;
    case ItemKind::Line:
        own = field.widthMm <= 0 ? QSizeF(field.lineMm, field.heightMm)
                                 : QSizeF(field.widthMm, field.lineMm);
        break;
    case ItemKind::Box:
    case ItemKind::Picture:
        own = QSizeF(field.widthMm, field.heightMm);
        break;
    case ItemKind::Field:
    case ItemKind::StaticText:
        if (field.rotation != 0 && field.widthMm > 0 && field.heightMm > 0)
            own = QSizeF(field.widthMm, field.heightMm);
        break;
    }
    // A quarter turn about the top-left corner keeps the corner, swaps the sides.
    if (field.rotation == 90 || field.rotation == 270)
        own.transpose();
    const QRectF placed(field.leftMm, field.topMm, qMax(0.0, own.width()), qMax(0.0, own.height()));
    const bool inside =
        placed.left() >= -kFitToleranceMm && placed.top() >= -kFitToleranceMm &&
        (own.isEmpty() ? placed.left() < courier.widthMm && placed.top() < courier.heightMm
                       : placed.right() <= courier.widthMm + kFitToleranceMm &&
                             placed.bottom() <= courier.heightMm + kFitToleranceMm);
    if (inside)
        return {};
    return QStringLiteral(
               "%1超出快递单的边（左%2、上%3毫米，快递单%4 × %5毫米），超出的部分打印不出来")
        .arg(itemName(field))
        .arg(field.leftMm)
        .arg(field.topMm)
        .arg(courier.widthMm)
        .arg(courier.heightMm);
}

QStringList LayoutFitFailures(const WaybillCourier& courier, const QList<WaybillField>& fields,
                              const WaybillValue& value)
{
    QStringList failures;
    for (const WaybillField& field : fields) {
        const QString text = field.kind == ItemKind::Barcode ? value(field) : QString();
        if (const QString problem = ItemFitProblem(courier, field, text); !problem.isEmpty())
            failures << problem;
    }
    return failures;
}

void PaintWaybillRuns(QPainter& painter, const QList<WaybillRun>& runs, const QColor& color)
{
    painter.save();
    painter.setPen(color);
    QString currentFont;
    int currentSize = -1;
    bool currentBold = false;
    std::optional<QFontMetrics> fm;
    for (const WaybillRun& run : runs) {
        if (run.kind != RunKind::Text) {
            paintShape(painter, run, color);
            continue;
        }
        if (run.fontName != currentFont || run.pointSize != currentSize ||
            run.bold != currentBold) {
            const QFont font = runFont(run);
            painter.setFont(font);
            fm.emplace(font, painter.device());
            currentFont = run.fontName;
            currentSize = run.pointSize;
            currentBold = run.bold;
        }
        const bool turned = !run.transform.isIdentity();
        if (turned) {
            painter.save();
            painter.setTransform(run.transform, true);
        }
        // Clip only what would pass the rectangle: clipping every run is slow on paper.
        const QRect area(run.topLeft, run.corner);
        const bool fits = run.topLeft.x() + fm->horizontalAdvance(run.text) <= run.corner.x() &&
                          run.topLeft.y() + fm->height() <= run.corner.y();
        painter.setClipRect(area, fits ? Qt::NoClip : Qt::ReplaceClip);
        painter.drawText(run.topLeft + QPoint(0, fm->ascent()), run.text);
        if (turned)
            painter.restore();
    }
    painter.restore();
}

namespace {

// A field's value: the sender row's for a sender field, else the row's
// (`row` -1: the current one, its edit buffer while editing).
QString FieldValue(const TKWQuery& records, int row, const QHash<QString, QString>& sender,
                   const WaybillField& field)
{
    if (field.isSenderField())
        return sender.value(field.fieldName.toUpper());
    const int column = records.FieldIndex(field.fieldName);
    if (column < 0)
        throw KWError(QStringLiteral("字段 %1 不存在").arg(field.fieldName));
    return records.CellText(row < 0 ? records.RecNo() : row, column);
}

} // namespace

WaybillValue RecordValues(const TKWQuery& records, const QHash<QString, QString>& sender)
{
    return [&records, sender](const WaybillField& field) {
        return FieldValue(records, -1, sender, field);
    };
}

WaybillValue RowValues(const TKWQuery& records, int row, const QHash<QString, QString>& sender)
{
    return [&records, row, sender](const WaybillField& field) {
        return FieldValue(records, row, sender, field);
    };
}
