/*
 * Keeps two kinds of named settings. Settings shared by all desks are rows of SYS_ID_TABLE, with
 * NAME_ID as the name and AUTO_ID as the value. Per-installation values go through the config
 * layer. Failures show a message instead of throwing.
 */
#include "model/settings.h"

#include "data/connection.h"
#include "data/helpers.h"
#include "platform/clock.h"
#include "platform/config.h"
#include "session/app_globals.h"

namespace {
const QString kRegistryError = QStringLiteral("注册表打开错误");
}

bool GetSysFlag(const QString& name)
{
    // A flag is on only when its stored value is exactly "是".
    return GetSysValue(name) == QStringLiteral("是");
}

QString GetSysValue(const QString& name)
{
    return GetSQLValue(kDatabaseName,
                       QStringLiteral("SELECT AUTO_ID FROM SYS_ID_TABLE WHERE NAME_ID = ") +
                           QuotedStr(name));
}

void SetSysValue(const QString& name, const QString& value)
{
    QString sql;
    // Counting the rows first decides between updating an existing name and inserting a new one.
    if (GetSQLNumber(kDatabaseName,
                     QStringLiteral("SELECT COUNT(AUTO_ID) FROM SYS_ID_TABLE WHERE NAME_ID = ") +
                         QuotedStr(name)) > 0)
        sql = QStringLiteral("UPDATE SYS_ID_TABLE SET AUTO_ID = %1  WHERE NAME_ID = %2")
                  .arg(QuotedStr(value), QuotedStr(name));
    else
        sql = QStringLiteral("INSERT INTO SYS_ID_TABLE(NAME_ID,AUTO_ID) VALUES(%1,%2)")
                  .arg(QuotedStr(name), QuotedStr(value));
    if (!RunSQL(kDatabaseName, sql))
        ShowMsg(QStringLiteral("参数保存过程发生错误"));
}

void WriteRegString(const QString& name, const QString& value)
{
    if (!config::WriteValue(name, value))
        ShowMsg(kRegistryError);
}

QString ReadRegString(const QString& name)
{
    QString value;
    if (!config::ReadValue(name, value))
        ShowMsg(kRegistryError);
    return value;
}

QString ReadRegInteger(const QString& name)
{
    const QString value = ReadRegString(name);
    bool ok = false;
    // The trimmed text must parse as an int: " 12 " gives "12", while "12a" gives an empty string.
    value.trimmed().toInt(&ok);
    return ok ? value.trimmed() : QString();
}

void RefreshWorkDate()
{
    AppGlobals.WorkDate = CurrentDate().toString(QStringLiteral("yyyy-MM-dd"));
}
