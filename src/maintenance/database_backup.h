#pragma once

#include "maintenance/backup_archive.h"

#include <QString>

// The database folder as a whole: every file of it into an archive (never
// one inside the folder), the SQLite file as a consistent copy of the live
// database (no half-written transaction); and back, through a staging
// folder beside it, so the folder is replaced only when the whole archive
// was read without error and holds a database SQLite finds sound (or, for a
// server's shared folder that holds no database file, none). The replaced
// folder is kept, renamed to `keptAs` (folder.before-restore-<stamp>).
// On failure `failure` says why and the folder is as it was.
bool BackupDatabaseFolder(TKWBackupFile& archive, const QString& folder, const QString& archiveName,
                          QString* failure);
bool RestoreDatabaseFolder(TKWBackupFile& archive, const QString& archiveName,
                           const QString& folder, QString* failure, QString* keptAs = nullptr);

// Whether `path` is `folder` or lies inside it, links resolved.
bool IsInsideFolder(const QString& path, const QString& folder);
