#pragma once

#include "reports/report_template.h"

#include <QList>
#include <QString>
#include <optional>

// A catalogued report: its key (also its file's name), title and kind.
struct ReportEntry
{
    QString id;   // PRINT_ID
    QString name; // PRINT_NAME
    QString type; // PRINT_TYPE: "M" or "MD"
};

// A window keeps at most so many reports.
constexpr int kMostReports = 7;

// The reports of a window (PRINT_INDEX), in catalogue order; `type` empty: all kinds.
QList<ReportEntry> ListReports(const QString& windowKey, const QString& type = {});
std::optional<ReportEntry> FindReport(const QString& windowKey, const QString& name);

// Where the report of `id` is kept: a file of the database folder, so
// backups carry it.
QString ReportFilePath(const QString& id);
// The report of `id`; nothing, with the message to show, when its file is
// missing or unreadable.
std::optional<ReportTemplate> LoadReport(const QString& id, QString* error);

// Catalogues a new report of the window under `name` and writes its file;
// the entry, or nothing when it could not be stored (the message was
// shown and nothing is left behind). Refused when the window has its
// kMostReports already or a report of that title: both are checked under the
// catalogue's write lock, so two desks cannot pass them together.
std::optional<ReportEntry> StoreNewReport(const QString& windowKey, const QString& type,
                                          const QString& name, const ReportTemplate& report);
// Writes the report of an existing entry again, under a new title if given;
// refused when another report of the window has that title.
bool StoreReport(const ReportEntry& entry, const ReportTemplate& report);
// Gives the report of `id` a new title, refused as above; false when not
// renamed (the message was shown).
bool RenameReport(const QString& id, const QString& name);
// Removes the entry; its file goes too once no entry names it.
bool DeleteReport(const QString& id);
