#include "reports/page_output.h"

#include "reports/page_source.h"

// Placeholders until the report engine lands.
bool PrintPages(const PageSource&, const QString&)
{
    return false;
}

bool WritePagesPdf(const PageSource&, const QString&, QString* error)
{
    if (error)
        *error = QStringLiteral("not yet");
    return false;
}
