#pragma once

#include <QString>
#include <QStringList>
#include <span>

// The register of the programs an operator opens: the windows and commands
// of the menus, and the programs the rights tables know. The menus, the
// programs' names in the windows and in the rights, and the rows of
// SYS_COMPOSE_TABLE and SYS_PROGRAM_TABLE all come from here. A new window
// is its files, one entry here and its case where the main window opens
// programs; existing databases get its rows with the next schema step.

enum class ProgramId {
    Records,
    Couriers,
    Company,
    Users,
    Passcode,
    Backup,
    Restore,
    Repair,
    Numbering,
    PrintLog,
    LabelPrinters
};

// Who may open it: everyone, whoever holds the browse right on the program,
// or an administrator.
enum class ProgramAccess { Anyone, ProgramRight, Administrator };

// The rights that make sense for a program; only these can be granted.
// Edit, delete and currency go with add and are not offered apart.
struct OfferedRights
{
    bool add = false;
    bool browse = false;
    bool print = false;
    bool verify = false;
};

struct ProgramEntry
{
    ProgramId id;
    // Its row in SYS_PROGRAM_TABLE: group (COMPOSE_ID) and number; group 0
    // for a program without rights of its own.
    int group = 0;
    int number = 0;
    const char* caption = ""; // the program's name, also its menu entry
    ProgramAccess access = ProgramAccess::Anyone;
    OfferedRights rights;
    const char* menu = nullptr; // the menu it is listed in; none for the main list's own
};

std::span<const ProgramEntry> Programs();
const ProgramEntry& ProgramOf(ProgramId id);
QString ProgramCaption(ProgramId id);
// The caption of the program's group in SYS_COMPOSE_TABLE.
QString ProgramGroupCaption(ProgramId id);

// The groups' and programs' rows, each insert adding its row only when it
// is missing: a new installation and every schema step run them.
QStringList ProgramRowsSql();
// Every administrator's rights on a program, for those who lack a row.
QStringList AdministratorRightsSql(ProgramId id);
