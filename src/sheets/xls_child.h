#pragma once

#include "sheets/sheet_cells.h"

#include <QString>

// The program that reads .xls files for us (see xls_cells.h): the path in
// KWFAST_XLS_READER when set, else kwfast-xls-reader beside the running
// program, else the installed one.
QString XlsReaderProgram();

// Reads the first worksheet of an .xls file through that program. A child
// that crashes, is killed or says nothing sensible gives Damaged; one that
// passes a bound of `bounds`, TimedOut; one that cannot be started,
// ReaderMissing. A stop through `control` kills it. A child that has sent
// its whole result but is slow to end is ended, and the result stands. The
// child ends with this program, should it die meanwhile.
SheetFailure ReadXlsInChild(const QString& path, SheetBuilder* out, SheetReadControl* control,
                            const XlsChildBounds& bounds = {});

// The environment variable by which the child learns its parent's process ID.
inline constexpr char kXlsParentVariable[] = "KWFAST_XLS_PARENT";
