#pragma once

#include "labels/label_address.h"
#include "labels/label_bitmap.h"

#include <QByteArray>
#include <QSizeF>

// One label of `paperMm` as the printer's own commands: the page as one
// bitmap at the printer's dots, with the media and darkness settings of
// `address`. No printer-resident fonts or barcodes, so the label is the
// preview dot for dot.
QByteArray EncodeLabel(const LabelBitmap& bitmap, const QSizeF& paperMm,
                       const LabelPrinterAddress& address);
QByteArray TsplLabel(const LabelBitmap& bitmap, const QSizeF& paperMm,
                     const LabelPrinterAddress& address);
QByteArray ZplLabel(const LabelBitmap& bitmap, const LabelPrinterAddress& address);

// The rows as ZPL's Z64: zlib (deflate, fast), Base64, ":" and the CRC
// of the Base64 text — without the ":Z64:" in front.
QByteArray Z64Encode(const QByteArray& data);
// CRC-16/XMODEM (polynomial 0x1021, initial 0, no reflection, no final
// xor) of the Base64 text, the check printers compare.
quint16 Z64Crc(const QByteArray& base64);
