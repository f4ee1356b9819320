#pragma once

#include <QString>

// Whether an OLE2 (.xls) file may be handed to FreeXL, which trusts what
// the file claims: a header of the format, no more FAT or DIFAT sectors
// claimed than the file holds (FreeXL allocates for each, without end), and
// every entry of the directory naming itself within its 64 bytes (FreeXL
// converts a name with the length the entry claims, up to 65535 bytes,
// reading that far past the entry). Of a directory chain that breaks off,
// the sectors up to the break are checked; FreeXL refuses the rest.
bool Ole2ContainerSound(const QString& path);
