#pragma once

#include "reports/excel_export.h"

class QWidget;
class TKWQuery;

// A list window's rows in the report preview under `title`, one column per
// (field, caption), which can print them and hand them to a spreadsheet.
void PreviewListReport(TKWQuery& rows, const QString& title, const TExcelFieldArray& columns,
                       QWidget* owner);
