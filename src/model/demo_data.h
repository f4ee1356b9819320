#pragma once

#include "platform/config.h"

#include <QString>

// Sample data for a newcomer: two couriers with generated pictures of their
// blank forms (in the alias's folder) and complete layouts, one e-waybill
// (a blank 100 × 150 mm label with barcodes, QR code, rules and a box), and
// 30 shipment records over the last months, in the new database the alias
// names.
// Returns an empty text on success, else what went wrong.
QString InstallDemoData(const config::Alias& alias);
