#include "label_images.h"

#include "barcode_scan.h"

#include <QList>
#include <QTemporaryDir>

QStringList DecodeLabelBarcodes(const QImage& image)
{
    QTemporaryDir dir;
    const QString png = dir.filePath(QStringLiteral("label.png"));
    if (!dir.isValid() || !image.save(png))
        return {};
    return ScanBarcodes(png).split(u'\n', Qt::SkipEmptyParts);
}

namespace {

// Run widths from the first dark dot to the last one of the row, bar first.
QList<int> Runs(const QImage& grey, int y, int left, int right)
{
    const uchar* line = grey.constScanLine(y);
    int first = left;
    while (first <= right && line[first] >= 128)
        ++first;
    int last = right;
    while (last >= first && line[last] >= 128)
        --last;
    QList<int> runs;
    for (int x = first; x <= last;) {
        const bool dark = line[x] < 128;
        int end = x;
        while (end <= last && (line[end] < 128) == dark)
            ++end;
        runs.append(end - x);
        x = end;
    }
    return runs;
}

QString Listed(const QList<int>& runs)
{
    QStringList parts;
    for (int run : runs)
        parts << QString::number(run);
    return parts.join(u' ');
}

} // namespace

bool BarsAreWholeModules(const QImage& image, const QRect& area, QString* why, int maxModules)
{
    const QImage grey = image.convertToFormat(QImage::Format_Grayscale8);
    const QRect box = area.intersected(grey.rect());
    if (box.isEmpty()) {
        *why = QStringLiteral("the area is outside the image");
        return false;
    }
    QList<int> first;
    for (int y = box.top(); y <= box.bottom(); ++y) {
        const QList<int> runs = Runs(grey, y, box.left(), box.right());
        if (runs.size() < 3) {
            *why = QStringLiteral("row %1 crosses no barcode").arg(y);
            return false;
        }
        if (first.isEmpty()) {
            first = runs;
            continue;
        }
        if (runs != first) {
            *why = QStringLiteral("row %1 differs from row %2: %3 / %4")
                       .arg(y)
                       .arg(box.top())
                       .arg(Listed(runs), Listed(first));
            return false;
        }
    }
    const int module = *std::min_element(first.cbegin(), first.cend());
    for (qsizetype i = 0; i < first.size(); ++i) {
        if (first[i] % module != 0 || first[i] > maxModules * module) {
            *why = QStringLiteral("%1 %2 of %3 dots is not a whole number of %4-dot modules "
                                  "(at most %5): %6")
                       .arg(i % 2 == 0 ? QStringLiteral("bar") : QStringLiteral("space"))
                       .arg(i / 2 + 1)
                       .arg(first[i])
                       .arg(module)
                       .arg(maxModules)
                       .arg(Listed(first));
            return false;
        }
    }
    why->clear();
    return true;
}
