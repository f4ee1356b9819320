#include "reports/report_template.h"

// Placeholders until the report engine lands.
QByteArray ReportToJson(const ReportTemplate&)
{
    return {};
}

std::optional<ReportTemplate> ReportFromJson(const QByteArray&, QString* error)
{
    if (error)
        *error = QStringLiteral("not yet");
    return std::nullopt;
}

ReportTemplate DefaultListReport(const QString&, const TPrintFieldsArray&)
{
    return {};
}
