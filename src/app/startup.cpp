/*
 * Runs the program from start to exit. It shows the splash, creates the data module, checks the
 * database's schema version and upgrades it if the operator agrees, opens the session and builds
 * the main window. After the splash's minimum time it shows a logon dialog, or an enrolment dialog
 * when no administrator exists yet, then runs the event loop. Every early exit returns a process
 * code: 0 when the operator declines or another instance runs, and 1 on refusals and errors. On
 * the normal path the main window is destroyed before the database is closed.
 */
#include "app/startup.h"

#include "app/data_module.h"
#include "app/enrol_form.h"
#include "app/logon_form.h"
#include "app/main_form.h"
#include "app/screen_check.h"
#include "app/splash_form.h"
#include "controls/error_handler.h"
#include "data/connection.h"
#include "data/helpers.h"
#include "model/database_session.h"
#include "model/settings.h"
#include "platform/prompts.h"
#include "session/app_globals.h"

#include <QApplication>
#include <QFile>
#include <QFileInfo>
#include <QIcon>
#include <memory>

SchemaCheck PrepareSchema(const SchemaSteps& steps, SchemaUpgrade* done)
{
    QSqlDatabase db = OpenKWfastDataBase();
    const int found = ReadSchemaVersion(db);
    const int target = TargetSchemaVersion(steps);
    // A database newer than the program is never touched; for example, a found version of 5
    // against a target of 4 is refused with its message.
    if (found > target) {
        ShowMsg(SchemaTooNewMessage(found, target));
        return SchemaCheck::Refused;
    }
    // No tables at all: opening the session reports what is missing.
    if (found == 0 || found == target)
        return SchemaCheck::Ready;
    // Asked as written: the question carries its own question mark.
    Prompter& prompter = CurrentPrompter();
    // Only a database file is copied aside; a server's is the administrator's to back up.
    const QString question =
        UsesServer() ? QStringLiteral("数据库需要升级到新版本，服务器上的数据库不会自动备份，"
                                      "请先确认已经备份，是否继续？")
                     : QStringLiteral("数据库需要升级到新版本，升级前会自动备份，是否继续？");
    if (!prompter.askYesNo(prompter.activeOwner(), QStringLiteral("提示信息"), question))
        return SchemaCheck::Declined;
    // The upgrade runs only after a yes; a no leaves the database at its found version and returns
    // Declined.
    const SchemaUpgrade upgrade = UpgradeSchema(db, steps);
    // `done` is filled before the failure check, so the caller also receives the result of an
    // upgrade that failed.
    if (done)
        *done = upgrade;
    if (!upgrade.failure.isEmpty()) {
        // `upgrade.to` is reported as the version the database still has, so after a failure it
        // holds the version the upgrade stopped at.
        ShowErrorMsg(QStringLiteral("数据库升级失败,数据库仍是版本 %1: %2")
                         .arg(upgrade.to)
                         .arg(upgrade.failure));
        return SchemaCheck::Refused;
    }
    return SchemaCheck::Ready;
}

void OfferToRemoveUpgradeCopy(const SchemaUpgrade& upgrade)
{
    // Nothing is offered when no copy was made, when the upgrade failed, or when the copy is
    // already gone from disk.
    if (upgrade.copyAside.isEmpty() || !upgrade.failure.isEmpty() ||
        !QFileInfo::exists(upgrade.copyAside))
        return;
    const QString question =
        QStringLiteral("数据库已升级。升级前的数据库保存在 %1，%2。升级后的数据库已正常打开，"
                       "是否删除这个升级前的数据库？")
            .arg(upgrade.copyAside, UpgradeCopyContents(upgrade.from));
    if (!AskQuestion(question))
        return;
    // If the copy cannot be removed, the operator is told its path; the program carries on either
    // way.
    if (!QFile::remove(upgrade.copyAside))
        ShowErrorMsg(
            QStringLiteral("不能删除升级前的数据库 %1，请自己删除它").arg(upgrade.copyAside));
}

double AdministratorCount()
{
    // The count comes back as a double from GetSQLNumber; the caller only tests whether it is
    // greater than zero.
    return GetSQLNumber(kDatabaseName, QStringLiteral("SELECT  Count(USE_ID) from SYS_USER_TABLE "
                                                      "WHERE  SYS_USER ='是'"));
}

int RunProgram()
{
    AppGlobals.ScreenWidth = CheckScreenResolution();

    // The splash is painted and events are processed before the blocking database work, so it
    // shows while the connection is made.
    auto splash = std::make_unique<TShowForm>();
    splash->show();
    splash->repaint();
    QApplication::processEvents();

    // The flag is cleared just before DataModuleCreate, so only something during that call can
    // leave it set.
    AppGlobals.DBConnectFailed = false;
    QApplication::setApplicationName(QStringLiteral("凯维快递单打印系统"));
    // The desktop shows the program's icon on its windows and ties them to
    // the menu entry the package installs.
    QApplication::setWindowIcon(QIcon(QStringLiteral(":/icons/kwfast-128.png")));
    QGuiApplication::setDesktopFileName(QStringLiteral("cn.kwsoftware.kwfast"));
    DataModuleCreate();
    if (AppGlobals.DBConnectFailed)
        return 1;

    std::unique_ptr<TMainForm> mainForm;
    try {
        SchemaUpgrade upgrade;
        // Any result other than Ready closes the database first; Declined exits with 0, and
        // Refused exits with 1.
        if (const SchemaCheck schema = PrepareSchema(SchemaUpgradeSteps(), &upgrade);
            schema != SchemaCheck::Ready) {
            CloseKWfastDataBase();
            return schema == SchemaCheck::Declined ? 0 : 1;
        }
        OpenSession();
        mainForm = std::make_unique<TMainForm>();
        // The copy is offered for removal only after the session and main window have opened on
        // the upgraded database, so an upgrade that opens badly keeps its copy.
        OfferToRemoveUpgradeCopy(upgrade);
    } catch (...) {
        // Without its database the program cannot go on.
        HandleAppException(nullptr, std::current_exception());
        return 1;
    }
    if (mainForm->AnotherInstanceRuns())
        return 0;

    // WaitForMoreEvents blocks until an event arrives, for example the splash timer's timeout, so
    // the loop does not spin while the minimum splash time runs out.
    while (splash->waiting())
        QApplication::processEvents(QEventLoop::WaitForMoreEvents);
    splash.reset();

    double administrators = 0;
    try {
        administrators = AdministratorCount();
    } catch (...) {
        HandleAppException(nullptr, std::current_exception());
        return 1;
    }

    std::unique_ptr<QDialog> gate;
    // Without any administrator, the first run goes to enrolment instead of logon.
    if (administrators > 0)
        gate = std::make_unique<TLogonForm>(mainForm.get());
    else
        gate = std::make_unique<TEnrolForm>(mainForm.get());
    const bool admitted = gate->exec() == QDialog::Accepted;
    // The gate dialog is destroyed before the main window shows; a rejected gate ends the program
    // with 0.
    gate.reset();
    if (!admitted)
        return 0;

    mainForm->showMaximized();
    mainForm->activateWindow(); // the keys work at once, also without a window manager
    const int code = QApplication::exec();
    // The main window goes before the database is closed, so it gives up its records while the
    // connection still exists.
    mainForm.reset();
    CloseKWfastDataBase();
    return code;
}
