#include "model/printer_offsets.h"

#include "data/connection.h"
#include "data/helpers.h"
#include "platform/config.h"

#include <QDir>
#include <QFileInfo>
#include <QSettings>
#include <optional>

namespace {

std::optional<PrinterOffsets> fromDesk(const WaybillCourier& courier, const QString& printer)
{
    if (!QFileInfo::exists(DeskOffsetsPath()))
        return std::nullopt;
    QSettings file(DeskOffsetsPath(), QSettings::IniFormat);
    file.beginGroup(courier.fastId + QLatin1Char('/') + printer);
    if (file.childKeys().isEmpty())
        return std::nullopt;
    PrinterOffsets offsets;
    offsets.leftMm = file.value(QStringLiteral("left"), courier.leftMm).toDouble();
    offsets.topMm = file.value(QStringLiteral("top"), courier.topMm).toDouble();
    offsets.bottomMm = file.value(QStringLiteral("bottom"), courier.bottomMm).toDouble();
    offsets.scalePercent = file.value(QStringLiteral("scale"), 100).toDouble();
    offsets.source = OffsetSource::Desk;
    return offsets;
}

std::optional<PrinterOffsets> fromDatabase(const WaybillCourier& courier, const QString& printer)
{
    auto row = OpenSQL(kDatabaseName,
                       QStringLiteral("SELECT FAST_LEFT, FAST_TOP, FAST_BOTTOM, FAST_SCALE FROM "
                                      "KW_FAST_PRINTER_OFFSET_TABLE WHERE FAST_ID = %1 AND "
                                      "PRINTER_NAME = %2")
                           .arg(QuotedStr(courier.fastId), QuotedStr(printer)));
    if (!row->next())
        return std::nullopt;
    auto number = [&row](int column, double fallback) {
        return row->value(column).isNull() ? fallback : row->value(column).toDouble();
    };
    PrinterOffsets offsets;
    offsets.leftMm = number(0, courier.leftMm);
    offsets.topMm = number(1, courier.topMm);
    offsets.bottomMm = number(2, courier.bottomMm);
    offsets.scalePercent = number(3, 100);
    offsets.source = OffsetSource::Database;
    return offsets;
}

} // namespace

QString DeskOffsetsPath()
{
    return QDir(config::HomeFolder()).filePath(QStringLiteral("printer-offsets.ini"));
}

PrinterOffsets OffsetsFor(const WaybillCourier& courier, const QString& printer)
{
    if (!printer.isEmpty() && !courier.fastId.isEmpty()) {
        if (const auto desk = fromDesk(courier, printer))
            return *desk;
        if (const auto shared = fromDatabase(courier, printer))
            return *shared;
    }
    return {courier.leftMm, courier.topMm, courier.bottomMm, 100, OffsetSource::Courier};
}

bool StorePrinterOffsets(const WaybillCourier& courier, const QString& printer,
                         const PrinterOffsets& offsets)
{
    switch (offsets.source) {
    case OffsetSource::Desk: {
        // Beside the settings, and as private as they are.
        config::MakePrivateFile(DeskOffsetsPath());
        QSettings file(DeskOffsetsPath(), QSettings::IniFormat);
        file.beginGroup(courier.fastId + QLatin1Char('/') + printer);
        file.setValue(QStringLiteral("left"), offsets.leftMm);
        file.setValue(QStringLiteral("top"), offsets.topMm);
        file.setValue(QStringLiteral("bottom"), offsets.bottomMm);
        file.setValue(QStringLiteral("scale"), offsets.scalePercent);
        file.endGroup();
        file.sync();
        return file.status() == QSettings::NoError;
    }
    case OffsetSource::Database: {
        const QString key = QStringLiteral("FAST_ID = %1 AND PRINTER_NAME = %2")
                                .arg(QuotedStr(courier.fastId), QuotedStr(printer));
        const QString values = QStringLiteral("%1, %2, %3, %4")
                                   .arg(offsets.leftMm)
                                   .arg(offsets.topMm)
                                   .arg(offsets.bottomMm)
                                   .arg(offsets.scalePercent);
        if (fromDatabase(courier, printer))
            return RunSQL(kDatabaseName,
                          QStringLiteral("UPDATE %1 SET (FAST_LEFT, FAST_TOP, FAST_BOTTOM, "
                                         "FAST_SCALE) = (%2) WHERE %3")
                              .arg(kPrinterOffsetTable, values, key));
        return RunSQL(
            kDatabaseName,
            QStringLiteral("INSERT INTO %1 (FAST_ID, PRINTER_NAME, FAST_LEFT, FAST_TOP, "
                           "FAST_BOTTOM, FAST_SCALE) VALUES (%2, %3, %4)")
                .arg(kPrinterOffsetTable, QuotedStr(courier.fastId), QuotedStr(printer), values));
    }
    case OffsetSource::Courier:
        break;
    }
    return false;
}

bool RemovePrinterOffsets(const WaybillCourier& courier, const QString& printer,
                          OffsetSource source)
{
    switch (source) {
    case OffsetSource::Desk: {
        if (!QFileInfo::exists(DeskOffsetsPath()))
            return true;
        QSettings file(DeskOffsetsPath(), QSettings::IniFormat);
        file.remove(courier.fastId + QLatin1Char('/') + printer);
        file.sync();
        return file.status() == QSettings::NoError;
    }
    case OffsetSource::Database:
        return RunSQL(kDatabaseName,
                      QStringLiteral("DELETE FROM %1 WHERE FAST_ID = %2 AND PRINTER_NAME = %3")
                          .arg(kPrinterOffsetTable, QuotedStr(courier.fastId), QuotedStr(printer)));
    case OffsetSource::Courier:
        break;
    }
    return true;
}

WaybillCourier CourierForPrinter(const WaybillCourier& courier, const PrinterOffsets& offsets)
{
    WaybillCourier placed = courier;
    placed.leftMm = offsets.leftMm;
    placed.topMm = offsets.topMm;
    placed.bottomMm = offsets.bottomMm;
    return placed;
}

QString OffsetSourceText(const PrinterOffsets& offsets, const QString& printer)
{
    switch (offsets.source) {
    case OffsetSource::Desk:
        return QStringLiteral("边距：本机为打印机 %1 设的边距").arg(printer);
    case OffsetSource::Database:
        return QStringLiteral("边距：打印机 %1 的边距").arg(printer);
    case OffsetSource::Courier:
        break;
    }
    return QStringLiteral("边距：快递公司的边距");
}
