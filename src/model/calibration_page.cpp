#include "model/calibration_page.h"

#include "model/printer_offsets.h"
#include "model/waybill_printing.h"
#include "model/waybill_units.h"
#include "platform/fonts.h"
#include "platform/printers.h"

#include <QFont>
#include <QPainter>
#include <QPen>
#include <cmath>

namespace {

// Thin enough to read a millimetre against: 0.1 mm.
QPen linePen(const WaybillScale& scale, double widthMm)
{
    QPen pen(Qt::black);
    pen.setWidthF(widthMm * scale.x);
    return pen;
}

QFont labelFont(const WaybillScale& scale, double heightMm)
{
    QFont font(QStringLiteral("宋体"));
    font.setPixelSize(qMax(1, scale.toDeviceY(heightMm)));
    return font;
}

void paintGrid(QPainter& painter, const WaybillScale& scale, const QSizeF& paperMm)
{
    const int width = int(std::floor(paperMm.width()));
    const int height = int(std::floor(paperMm.height()));
    painter.setFont(labelFont(scale, 2.5));
    for (int x = 0; x <= width; ++x) {
        const bool tenth = x % 10 == 0;
        const double length = tenth ? paperMm.height() : x % 5 == 0 ? 3 : 1.5;
        painter.setPen(linePen(scale, tenth ? 0.15 : 0.1));
        painter.drawLine(scale.toDevice(x, 0), scale.toDevice(x, length));
        if (!tenth)
            painter.drawLine(scale.toDevice(x, paperMm.height() - length),
                             scale.toDevice(x, paperMm.height()));
        else if (x > 0 && x + 4 < paperMm.width())
            painter.drawText(scale.toDevice(x + 0.5, 6), QString::number(x));
    }
    for (int y = 0; y <= height; ++y) {
        const bool tenth = y % 10 == 0;
        const double length = tenth ? paperMm.width() : y % 5 == 0 ? 3 : 1.5;
        painter.setPen(linePen(scale, tenth ? 0.15 : 0.1));
        painter.drawLine(scale.toDevice(0, y), scale.toDevice(length, y));
        if (!tenth)
            painter.drawLine(scale.toDevice(paperMm.width() - length, y),
                             scale.toDevice(paperMm.width(), y));
        else if (y > 0 && y < paperMm.height())
            painter.drawText(scale.toDevice(4, y - 0.5), QString::number(y));
    }
}

void paintEdges(QPainter& painter, const WaybillScale& scale, const QSizeF& paperMm)
{
    painter.setPen(linePen(scale, 0.5));
    painter.setBrush(Qt::NoBrush);
    painter.drawRect(QRect(scale.toDevice(0.25, 0.25),
                           scale.toDevice(paperMm.width() - 0.25, paperMm.height() - 0.25)));
}

void paintMark(QPainter& painter, const WaybillScale& scale, const CalibrationMark& mark)
{
    const double x = mark.atMm.x();
    const double y = mark.atMm.y();
    painter.setPen(linePen(scale, 0.2));
    painter.drawLine(scale.toDevice(x - 4, y), scale.toDevice(x + 4, y));
    painter.drawLine(scale.toDevice(x, y - 4), scale.toDevice(x, y + 4));
    painter.drawEllipse(QRect(scale.toDevice(x - 1, y - 1), scale.toDevice(x + 1, y + 1)));
    painter.setFont(labelFont(scale, 3));
    painter.drawText(scale.toDevice(x + 1, y - 1), mark.name);
}

} // namespace

QList<CalibrationMark> CalibrationMarks(const WaybillCourier& courier,
                                        const QList<WaybillField>& fields)
{
    QList<CalibrationMark> marks;
    for (const WaybillField& field : fields)
        marks.append({field.displayName.isEmpty() ? field.fieldName : field.displayName,
                      QPointF(field.leftMm + courier.leftMm, field.topMm + courier.topMm)});
    return marks;
}

void PaintCalibrationPage(QPainter& painter, const WaybillScale& scale, const QSizeF& paperMm,
                          const QList<CalibrationMark>& marks)
{
    InstallFontSubstitutions();
    paintGrid(painter, scale, paperMm);
    paintEdges(painter, scale, paperMm);
    QStringList offPaper;
    for (const CalibrationMark& mark : marks) {
        paintMark(painter, scale, mark);
        if (!QRectF(QPointF(), paperMm).contains(mark.atMm))
            offPaper << mark.name;
    }
    // A crosshair the paper cannot show is named, not silently missing.
    if (!offPaper.isEmpty()) {
        painter.setFont(labelFont(scale, 3));
        painter.drawText(scale.toDevice(12, 16),
                         QStringLiteral("十字不在纸上：") + offPaper.join(QStringLiteral("、")));
    }
}

QString PrintCalibrationPage(const WaybillCourier& printed)
{
    // Where the printer in use puts the items: its offsets, else the courier's.
    const WaybillCourier courier =
        CourierForPrinter(printed, OffsetsFor(printed, CurrentPrinters().defaultPrinter()));
    const QSizeF paper = ApplyWaybillPaper(courier, PaperVariant::Single);
    std::unique_ptr<PrintJob> job =
        CurrentPrinters().beginJob(courier.name + QStringLiteral(" 校准页"), paper);
    const QString failed = QStringLiteral("打印过程发生错误");
    if (!job)
        return failed;
    const WaybillScale scale = WaybillScale::printer(job->dotsPerInchX(), job->dotsPerInchY());
    const QList<CalibrationMark> marks = CalibrationMarks(courier, ReadPrintFields(courier.fastId));
    if (job->print([&](QPainter& painter) { PaintCalibrationPage(painter, scale, paper, marks); }))
        return {};
    return job->failure().isEmpty() ? failed : job->failure();
}

CalibratedOffsets CalibrateOffsets(const WaybillCourier& courier, QPointF intendedMm,
                                   QPointF measuredMm)
{
    return {courier.leftMm + intendedMm.x() - measuredMm.x(),
            courier.topMm + intendedMm.y() - measuredMm.y()};
}
