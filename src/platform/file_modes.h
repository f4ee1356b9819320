#pragma once

#include <QString>
#include <QStringList>
#include <sys/types.h>

class QFileDevice;

// Who may read what the program makes: the database folder and file, the
// copies kept aside, backups, attachments and viewing copies hold every
// shipment and user. What the program makes is its owner's alone (folders
// 0700, files 0600), whatever the umask, unless it is made inside a folder
// the operator shared: one his group may write in (chmod 2770, say; not a
// public folder with the sticky bit such as /tmp). There a new folder takes
// the shared folder's rights and a new file read and write for the group as
// the folder gives them, and read for others only if the folder gives it;
// others never write. An existing folder keeps its rights.

bool IsSharedFolder(const QString& folder);
// The mode of a file or folder made directly inside `folder`.
mode_t NewFileMode(const QString& folder);
mode_t NewFolderMode(const QString& folder);

// Makes `path` and the folders missing above it, each with the mode of the
// folder it is made in. `made` receives the folders made, outermost first.
// False when `path` is no folder afterwards.
bool MakeFolder(const QString& path, QStringList* made = nullptr);
// Give the file or folder at `path` (just made) the mode of the folder it
// is in. Where the file system keeps no modes (a FAT memory stick) they
// fail, and the file is no less usable.
bool SetNewFileMode(const QString& path);
bool SetNewFolderMode(const QString& path);
// The same for an open file that becomes a file of `folder` (a QSaveFile
// before anything is written to it).
bool SetNewFileMode(QFileDevice& file, const QString& folder);
// Makes an empty file with the mode of its folder; false when it exists
// already or cannot be made.
bool CreateNewFile(const QString& path);
// Gives `folder` the group and rights of `model` (a folder that takes the
// place of another keeps what the operator set there).
bool TakeFolderRights(const QString& folder, const QString& model);

// "0600": the rights of an existing file or folder, as chmod writes them.
QString ModeText(const QString& path);
