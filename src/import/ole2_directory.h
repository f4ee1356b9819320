#pragma once

#include <QString>

// Whether an OLE2 (.xls) file may be handed to FreeXL: a header of its
// format, and every entry of its directory naming itself within its 64
// bytes. FreeXL 1.0 converts an entry's name with the length the entry
// claims, up to 65535 bytes, reading that far past the entry. Of a
// directory chain that breaks off, the sectors up to the break are checked;
// FreeXL refuses the rest.
bool Ole2DirectoryNamesFit(const QString& path);
