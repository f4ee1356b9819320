#pragma once

#include "reports/report_store.h"
#include "reports/report_template.h"

#include <optional>

class QWidget;
class TKWQuery;

// What the designer is opened for: the window's reports of one kind and the
// fields they may show.
struct DesignerSetup
{
    QString windowKey;
    QString type; // "M" or "MD"
    TPrintFieldsArray fields;
    TKWQuery* records = nullptr; // shown in the sample page
    QString companyName;
};

// Opens the designer on a new report or on the one of `entry`; returns when
// it is closed.
void DesignReport(const DesignerSetup& setup, const std::optional<ReportEntry>& entry,
                  QWidget* owner);
