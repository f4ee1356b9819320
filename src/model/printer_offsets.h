#pragma once

#include "model/courier.h"

#include <QString>

// Offsets per courier and printer: two desks share a courier's layout but
// not their printers. A printer's set comes from the desk's own file
// printer-offsets.ini beside kwsoftware.ini (for printers whose names only
// this desk uses), else from KW_FAST_PRINTER_OFFSET_TABLE (shared by every
// desk with a printer of that name), else the courier's own offsets.
//
// printer-offsets.ini: one group per courier id and printer,
//   [FAST_ID/printer name]  left=…  top=…  bottom=…  scale=…  (mm, scale in %)

inline const QString kPrinterOffsetTable = QStringLiteral("KW_FAST_PRINTER_OFFSET_TABLE");

enum class OffsetSource { Courier, Database, Desk };

struct PrinterOffsets
{
    double leftMm = 0;
    double topMm = 0;
    double bottomMm = 0;
    double scalePercent = 100; // printers that stretch: 100.5 draws 0.5 % larger
    OffsetSource source = OffsetSource::Courier;
};

PrinterOffsets OffsetsFor(const WaybillCourier& courier, const QString& printer);
// The courier with the printer's offsets in place of its own.
WaybillCourier CourierForPrinter(const WaybillCourier& courier, const PrinterOffsets& offsets);
// "边距：打印机 X 的设置" and the like, for the print window.
QString OffsetSourceText(const PrinterOffsets& offsets, const QString& printer);
// Stores a printer's offsets where `offsets.source` says: the desk's file
// or the shared row (made when the printer has none yet). False for the
// courier's own (its record set writes those) or when they could not be
// stored.
bool StorePrinterOffsets(const WaybillCourier& courier, const QString& printer,
                         const PrinterOffsets& offsets);
// Takes the printer's set away from that place; the next place in line is
// used again. False when it could not be removed.
bool RemovePrinterOffsets(const WaybillCourier& courier, const QString& printer,
                          OffsetSource source);
// The desk's override file.
QString DeskOffsetsPath();
