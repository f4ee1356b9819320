#include "model/renderer.h"

#include "data/errors.h"
#include "data/helpers.h"
#include "data/record_set.h"
#include "platform/fonts.h"
#include "platform/gbk.h"

#include <QFontMetrics>
#include <QPainter>
#include <QTextLayout>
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

QList<WaybillRun> ComputeWaybillRuns(const WaybillCourier& courier,
                                     const QList<WaybillField>& fields, const WaybillValue& value,
                                     const WaybillScale& scale, WaybillMode mode,
                                     const QPaintDevice* metrics)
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
        const int x = at.x();
        const int y = at.y();
        const int n = RoundEven(field.fontNumber);
        const int m = n > 4 ? 2 * n : 10;
        QString text = value(field);

        WaybillRun base;
        base.fieldName = field.fieldName;
        base.fontName = field.fontName;
        base.pointSize = size;
        base.corner = corner;

        const bool postcode =
            field.fieldName.compare(QLatin1String("COMPANY_POSTCODE"), Qt::CaseInsensitive) == 0 ||
            field.fieldName.compare(QLatin1String("CLIENT_POSTCODE"), Qt::CaseInsensitive) == 0;
        if (postcode) {
            if (text.isEmpty())
                continue;
            const QString widthField = field.isSenderField()
                                           ? QStringLiteral("COMPANY_POSTCODE_WIDTH")
                                           : QStringLiteral("CLIENT_POSTCODE_WIDTH");
            WaybillField spacing = field;
            spacing.fieldName = widthField;
            const int w = scale.toDeviceX(ParseNumber(value(spacing)));
            int k = 0;
            for (const Piece& p : pieces(text)) {
                ++k;
                WaybillRun digit = base;
                digit.text = p.text;
                digit.topLeft = QPoint(x + k * w, y);
                runs << digit;
            }
            continue;
        }
        if (GbkByteLength(text) > m)
            text = BreakFieldText(text, m);

        // Lines end at CR LF, wrap at the rectangle's right edge between
        // words or Chinese characters; a last line only partly inside is dropped.
        QFont font(field.fontName);
        font.setPointSize(size);
        const QFontMetrics fm(font, metrics);
        const int width = corner.x() - x;
        if (width <= 0)
            continue;
        int lineTop = y;
        bool full = false;
        for (const QString& paragraph : text.split(QStringLiteral("\r\n"))) {
            QTextLayout layout(paragraph, font, metrics);
            QTextOption option;
            option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
            layout.setTextOption(option);
            layout.beginLayout();
            while (true) {
                QTextLine line = layout.createLine();
                if (!line.isValid())
                    break;
                line.setLineWidth(width);
                if (lineTop + fm.height() > corner.y()) {
                    full = true;
                    break;
                }
                WaybillRun run = base;
                run.text = paragraph.mid(line.textStart(), line.textLength());
                run.topLeft = QPoint(x, lineTop);
                runs << run;
                lineTop += fm.height();
            }
            layout.endLayout();
            if (full)
                break;
        }
    }
    return runs;
}

void PaintWaybillRuns(QPainter& painter, const QList<WaybillRun>& runs, const QColor& color)
{
    painter.save();
    painter.setPen(color);
    QString currentFont;
    int currentSize = -1;
    std::optional<QFontMetrics> fm;
    for (const WaybillRun& run : runs) {
        if (run.fontName != currentFont || run.pointSize != currentSize) {
            QFont font(run.fontName);
            font.setPointSize(run.pointSize);
            painter.setFont(font);
            fm.emplace(font, painter.device());
            currentFont = run.fontName;
            currentSize = run.pointSize;
        }
        // Clip only what would pass the rectangle: clipping every run is slow on paper.
        const QRect area(run.topLeft, run.corner);
        const bool fits = run.topLeft.x() + fm->horizontalAdvance(run.text) <= run.corner.x() &&
                          run.topLeft.y() + fm->height() <= run.corner.y();
        painter.setClipRect(area, fits ? Qt::NoClip : Qt::ReplaceClip);
        painter.drawText(run.topLeft + QPoint(0, fm->ascent()), run.text);
    }
    painter.restore();
}

WaybillValue RecordValues(const TKWQuery& records, const QHash<QString, QString>& sender)
{
    return [&records, sender](const WaybillField& field) {
        if (field.isSenderField())
            return sender.value(field.fieldName.toUpper());
        if (!records.HasField(field.fieldName))
            throw KWError(QStringLiteral("字段 %1 不存在").arg(field.fieldName));
        return records.FieldText(field.fieldName);
    };
}
