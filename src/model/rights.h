#pragma once

#include "data/programs.h"

#include <QString>
#include <QStringList>

// A user's rights on one program of a group; a missing row means none.
struct TRights
{
    bool Add = false;
    bool Edit = false;
    bool Delete = false;
    bool Browse = false;
    bool Print = false;
    bool Verify = false;
    bool Currency = false;
};

// The right columns, indexed 0 to 6 (the delete column is spelled DElETE_RIGHT).
const QStringList& RightColumns();

TRights GetRights(const QString& group, const QString& program, const QString& userId);
// The rights on a program of the register.
TRights RightsOn(ProgramId id, const QString& userId);
// "是" or "否"; "否" when there is no row or no value.
QString ReadRight(const QString& userId, int composeId, int programId, int rightIndex);
// Writes one right, adding the user's row for the program when missing;
// false when it was not written. Without a database name shows
// "DataBaseName必须有一个值".
bool WriteRight(const QString& userId, int composeId, int programId, int rightIndex,
                const QString& value, const QString& dbName);
bool WriteRight(const QString& userId, int composeId, int programId, int rightIndex,
                const QString& value);
