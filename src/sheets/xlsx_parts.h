#pragma once

#include "sheets/sheet_cells.h"

#include <QString>

// Reads the first worksheet of an .xlsx (a zip of XML parts) into `out`
// within `limits`; `control` (may be null) follows and stops the read.
SheetFailure ReadXlsxFirstSheet(const QString& path, SheetBuilder* out, const SheetLimits& limits,
                                SheetReadControl* control);
