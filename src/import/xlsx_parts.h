#pragma once

#include "import/sheet_cells.h"

#include <QString>

// Reads the first worksheet of an .xlsx (a zip of XML parts) into `out`.
SheetFailure ReadXlsxFirstSheet(const QString& path, SheetBuilder* out);
