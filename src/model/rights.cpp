/*
 * Reads and writes a user's rights in SYS_RIGHT_TABLE, which has one row per user, group
 * (COMPOSE_ID) and program (PROGRAM_ID) and one "是"/"否" column per right. GetRights first turns
 * the group and program names into their ids, then reads the row. ReadRight and WriteRight address
 * one column by its index into RightColumns, so that list's order is shared by every caller
 * passing a rightIndex.
 */
#include "model/rights.h"

#include "data/connection.h"
#include "data/errors.h"
#include "data/helpers.h"

const QStringList& RightColumns()
{
    // A function-local static, built once and returned by reference. Its order fixes which
    // rightIndex selects which column: for example, index 4 is PRINT_RIGHT.
    static const QStringList columns{
        QStringLiteral("ADD_RIGHT"),     QStringLiteral("EDIT_RIGHT"),
        QStringLiteral("DElETE_RIGHT"),  QStringLiteral("BROWSE_RIGHT"),
        QStringLiteral("PRINT_RIGHT"),   QStringLiteral("VERIFY_RIGHT"),
        QStringLiteral("CURRENCY_RIGHT")};
    return columns;
}

TRights RightsOn(ProgramId id, const QString& userId)
{
    return GetRights(ProgramGroupCaption(id), ProgramCaption(id), userId);
}

TRights GetRights(const QString& group, const QString& program, const QString& userId)
{
    const int composeId = int(GetSQLNumber(
        kDatabaseName,
        QStringLiteral("SELECT COMPOSE_ID FROM  SYS_COMPOSE_TABLE WHERE COMPOSE_NAME =") +
            QuotedStr(group)));
    // The program is looked up within the group, so programs of the same name in different groups
    // stay apart.
    const int programId = int(GetSQLNumber(
        kDatabaseName, QStringLiteral("SELECT PROGRAM_ID FROM  SYS_PROGRAM_TABLE WHERE "
                                      "PROGRAM_NAME =%1 and COMPOSE_ID =%2")
                           .arg(QuotedStr(program))
                           .arg(composeId)));
    auto row = OpenSQL(kDatabaseName, QStringLiteral("SELECT * FROM  SYS_RIGHT_TABLE WHERE "
                                                     "COMPOSE_ID =%1 and PROGRAM_ID =%2 and "
                                                     "USE_ID =%3")
                                          .arg(composeId)
                                          .arg(programId)
                                          .arg(QuotedStr(userId)));
    TRights rights;
    // No row for this user, group and program: every right stays false, the TRights default.
    if (!row->next())
        return rights;
    // Only the exact text "是" grants a right; "否", an empty or null value, or any other text reads
    // as false.
    auto yes = [&row](const char* column) {
        return row->value(QString::fromLatin1(column)).toString() == QStringLiteral("是");
    };
    rights.Add = yes("ADD_RIGHT");
    rights.Edit = yes("EDIT_RIGHT");
    rights.Delete = yes("DELETE_RIGHT");
    rights.Browse = yes("BROWSE_RIGHT");
    rights.Print = yes("PRINT_RIGHT");
    rights.Verify = yes("VERIFY_RIGHT");
    rights.Currency = yes("CURRENCY_RIGHT");
    return rights;
}

QString ReadRight(const QString& userId, int composeId, int programId, int rightIndex)
{
    const QString value = GetSQLValue(
        kDatabaseName, QStringLiteral("SELECT %1 FROM SYS_RIGHT_TABLE WHERE USE_ID = %2 AND "
                                      "COMPOSE_ID = %3 AND PROGRAM_ID = %4")
                           .arg(RightColumns().value(rightIndex), QuotedStr(userId))
                           .arg(composeId)
                           .arg(programId));
    // An empty result, from a missing row or an empty column, reads as not granted.
    return value.isEmpty() ? QStringLiteral("否") : value;
}

bool WriteRight(const QString& userId, int composeId, int programId, int rightIndex,
                const QString& value, const QString& dbName)
{
    if (dbName.isEmpty()) {
        ShowMsg(QStringLiteral("DataBaseName必须有一个值"));
        return false;
    }
    const QString column = RightColumns().value(rightIndex);
    const QString where = QStringLiteral("USE_ID = %1 AND COMPOSE_ID = %2 AND PROGRAM_ID = %3")
                              .arg(QuotedStr(userId))
                              .arg(composeId)
                              .arg(programId);
    try {
        // The update changes only the chosen column of an existing row. When no row matched, the
        // insert creates the row with just that column set.
        if (OpenSQL(dbName, QStringLiteral("UPDATE SYS_RIGHT_TABLE SET %1 = %2 WHERE %3 ")
                                .arg(column, QuotedStr(value), where))
                ->numRowsAffected() > 0)
            return true;
        // Written when the one row of the user's program is there now.
        return OpenSQL(dbName,
                       QStringLiteral(" INSERT INTO SYS_RIGHT_TABLE(USE_ID,COMPOSE_ID,PROGRAM_ID, "
                                      "%1) VALUES(%2, %3,%4,%5)")
                           .arg(column, QuotedStr(userId))
                           .arg(composeId)
                           .arg(programId)
                           .arg(QuotedStr(value)))
                   ->numRowsAffected() > 0;
    } catch (const DatabaseError&) {
        // A database error in either statement gives false, the same result as a write that
        // affected no row.
        return false;
    }
}

bool WriteRight(const QString& userId, int composeId, int programId, int rightIndex,
                const QString& value)
{
    return WriteRight(userId, composeId, programId, rightIndex, value, kDatabaseName);
}
