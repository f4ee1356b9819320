#include "model/database_session.h"

#include "data/connection.h"
#include "data/errors.h"
#include "data/helpers.h"
#include "data/schema_version.h"
#include "model/settings.h"
#include "session/app_globals.h"

#include <QDir>
#include <QLockFile>
#include <QSqlDatabase>
#include <memory>

namespace {

// Held while the program works on its folder: a restore from outside
// (kwfast-backup) waits for the program to end.
std::unique_ptr<QLockFile> inUse;

} // namespace

void CloseSession()
{
    inUse.reset();
    CloseKWfastDataBase();
}

void OpenSession()
{
    OpenKWfastDataBase();
    AppGlobals.DBPath = AliasPath(kAliasName);
    inUse.reset();
    if (!UsesServer()) {
        inUse = std::make_unique<QLockFile>(DatabaseInUseLockPath(AppGlobals.DBPath));
        inUse->setStaleLockTime(0);
        inUse->tryLock(0);
    }
    // Attachments go beside the tables' folder; with a server, into the
    // shared folder, since its parent may be no desk's share.
    QDir parentFolder(AppGlobals.DBPath);
    if (!UsesServer())
        parentFolder.cdUp();
    AppGlobals.DataPath = parentFolder.absolutePath();
    AppGlobals.CompanyName =
        GetSQLValue(kDatabaseName, QStringLiteral("SELECT COMPANY_NAME FROM  SYS_COMPANY_TABLE"));
    AppGlobals.AutoOrderID = GetSysFlag(QStringLiteral("发件编号"));
    AppGlobals.CheckOrderID = GetSysFlag(QStringLiteral("检查发件编号重复"));
}

QString OpenToolSession()
{
    try {
        OpenSession();
        RefreshWorkDate();
        QSqlDatabase db = QSqlDatabase::database(kDatabaseName);
        const int found = ReadSchemaVersion(db);
        const int target = TargetSchemaVersion();
        if (found > target)
            return SchemaTooNewMessage(found, target);
        if (found < target)
            return QStringLiteral("数据库需要升级到新版本,请先启动 kwfast 升级数据库");
    } catch (const KWError& e) {
        return QStringLiteral("不能打开数据库: ") + e.message();
    }
    return {};
}
