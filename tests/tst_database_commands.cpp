/*
 * Drives the main window's database commands from their menu entries and buttons: backup, restore,
 * stopping a restore, refusals, the backup question at start, batch delete, repair and the
 * passcode window. Each test checks the messages shown, the files on disk and the rows left in the
 * tables. Each test builds a TestDatabase and a ScriptedPrompter, logs a user on through
 * AppGlobals and WriteRight, opens a TMainForm and triggers a command. Folder choices and yes/no
 * answers go into prompts.paths and prompts.answers before the trigger, and takeTexts then returns
 * the shown messages in order. FixedClock pins the time that appears in archive names, and tests
 * that need a local database file skip when TestDatabase::onServer().
 */
#include "app/main_form.h"
#include "buttons.h"
#include "data/connection.h"
#include "data/helpers.h"
#include "data/record_set.h"
#include "data/schema.h"
#include "frame/error_msg_form.h"
#include "frame/main_frame.h"
#include "frame/password_form.h"
#include "modal.h"
#include "model/database_session.h"
#include "model/rights.h"
#include "platform/config.h"
#include "refused_writes.h"
#include "scripted_prompter.h"
#include "seam_guards.h"
#include "second_desk.h"
#include "session/app_globals.h"
#include "sql_text.h"
#include "test_database.h"
#include "test_main.h"

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QMenuBar>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>

// One slot per scenario; each slot ending in _data supplies the rows that QtTest runs through the
// slot of the same name without the suffix.
class DatabaseCommandsTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void backupThenRestoreFromTheMenu();
    void stopDuringRestore();
    void backupIntoTheDatabaseFolder_data();
    void backupIntoTheDatabaseFolder();
    void refusals();
    void backupAtStart();
    void batchDeleteTheList();
    void batchDeleteStopsAtARecordItCannotDelete_data();
    void batchDeleteStopsAtARecordItCannotDelete();
    void repairKeepsWhatCanBeRead();
    void passcodeWindowFromTheMenu();
};

namespace {

// Counts rows straight from the table rather than through main.Records(), so a test can compare
// what is stored with what the list shows.
int records()
{
    return int(GetSQLNumber(kDatabaseName, QStringLiteral("SELECT COUNT(*) FROM KW_CLIENT_TABLE")));
}

// A user with the rights of both programs of "系统管理".
void logOnWithBackupRights()
{
    AppGlobals.UserID = QStringLiteral("A01");
    AppGlobals.UserName = QStringLiteral("王五");
    for (int program : {1, 2})
        WriteRight(QStringLiteral("A01"), 2, program, 3, QStringLiteral("是"));
}

} // namespace

void DatabaseCommandsTest::backupThenRestoreFromTheMenu()
{
    if (TestDatabase::onServer())
        QSKIP("the server's tables are backed up by its own tools (see refusals)");
    TestDatabase db;
    ScriptedPrompter prompts;
    // The pinned 10:30 shows up twice below: as "2024-03-05 10.30" in the archive's name and as
    // "20240305-103000" in the suffix of the folder kept by the restore.
    FixedClock clock(QDateTime(QDate(2024, 3, 5), QTime(10, 30)));
    RunSQL(kDatabaseName,
           QStringLiteral("INSERT INTO KW_CLIENT_TABLE(CLIENT_RECORD_ID,CLIENT_NAME) "
                          "VALUES('1','张三')"));
    logOnWithBackupRights();
    WriteRight(QStringLiteral("A01"), 1, 1, 0, QStringLiteral("是")); // add, on the records
    TMainForm main;
    main.show();
    // A "/" in the company's name is no folder of the archive's path.
    AppGlobals.CompanyName = QStringLiteral("顺丰/申通");

    // No folder stored yet: the chooser; it is remembered for next time.
    QTemporaryDir backups;
    // No backup folder is stored yet, so the first backup asks for one; this queued path answers
    // that chooser.
    prompts.paths.enqueue(backups.path());
    MenuEntry(main, QStringLiteral("数据备份"))->trigger();
    const QString archive =
        backups.path() + QStringLiteral("/顺丰_申通快件记录打印2024-03-05 10.30备份文件");
    QCOMPARE(prompts.takeTexts(), QStringList{QStringLiteral("数据库成功备份到：") + archive});
    QVERIFY(QFileInfo::exists(archive));
    // One row after the backup shows the list was read again once the backup finished.
    QCOMPARE(main.Records()->RecordCount(), 1); // the list is back
    QVERIFY(ButtonOf(&main, QStringLiteral("增加F5"))->isEnabled());

    // This row is added after the backup, so the restore can be seen to drop it: the count goes
    // from 2 back to 1.
    RunSQL(kDatabaseName,
           QStringLiteral("INSERT INTO KW_CLIENT_TABLE(CLIENT_RECORD_ID,CLIENT_NAME) "
                          "VALUES('2','李四')"));
    // canonicalFilePath resolves the database folder's real path, so the expected text matches the
    // path the restore reports.
    const QString kept = QFileInfo(AppGlobals.DBPath).canonicalFilePath() +
                         QStringLiteral(".before-restore-20240305-103000");
    // The path picks the archive to restore, and the queued true answers the warning question,
    // which is the first of the two expected texts.
    prompts.paths.enqueue(archive);
    prompts.answers.enqueue(true);
    MenuEntry(main, QStringLiteral("数据恢复"))->trigger();
    QCOMPARE(
        prompts.takeTexts(),
        (QStringList{QStringLiteral("如果进行恢复操作，备份文件以后进行的数据库操作的数据会丢失，"
                                    "\r\n是否用文件：\"%1\" 恢复数据库 ?")
                         .arg(archive),
                     QStringLiteral("备份的数据库文件已成功恢复,请关闭软件后再打开软件\n\r"
                                    "原来的数据库文件夹保留在:") +
                         kept}));
    // The database is the backed-up one, open again; the replaced one is kept.
    QCOMPARE(records(), 1);
    QCOMPARE(main.Records()->RecordCount(), 1);
    // The replaced database file survives inside the kept folder.
    QVERIFY(QFileInfo::exists(kept + QStringLiteral("/kwfast.sqlite")));
    // No right passes until a restart: the buttons are off, their keys do nothing.
    for (const char* caption : {"增加F5", "编辑F6", "删除F7", "批删除F8", "批导入F9", "打印F11"})
        QVERIFY2(!ButtonOf(&main, QString::fromUtf8(caption))->isEnabled(), caption);
    // editorOpened turns true only if the record editor opens as a modal window; the handler
    // closes it so the test cannot hang on it.
    bool editorOpened = false;
    OnNextModal("TEditClientForm", [&editorOpened](QWidget* w) {
        editorOpened = true;
        w->close();
    });
    // Key shortcuts reach a window only while it is active, so main is made active before F5 and
    // F8 are sent.
    QApplication::setActiveWindow(&main);
    QTest::keyClick(&main, Qt::Key_F5);
    QTest::keyClick(&main, Qt::Key_F8);
    // The short wait lets any queued event handling run before the test checks that nothing
    // opened.
    QTest::qWait(50);
    QVERIFY(!editorOpened);
    // F8 also did nothing: the single restored row is still there.
    QCOMPARE(records(), 1);
    // Backup itself is now refused, which shows the rights were dropped and not just the buttons.
    MenuEntry(main, QStringLiteral("数据备份"))->trigger();
    QCOMPARE(prompts.takeTexts(), QStringList{QStringLiteral("您没有在程序\"数据备份\"中的权限")});
}

// "停止" in the wait window stops a restore; the database stays as it was.
void DatabaseCommandsTest::stopDuringRestore()
{
    if (TestDatabase::onServer())
        QSKIP("the server's tables are restored by its own tools");
    TestDatabase db;
    ScriptedPrompter prompts;
    logOnWithBackupRights();
    RunSQL(kDatabaseName,
           QStringLiteral("INSERT INTO KW_CLIENT_TABLE(CLIENT_RECORD_ID,CLIENT_NAME) "
                          "VALUES('1','张三')"));
    // Enough pieces for the window to be asked between them.
    QFile picture(AppGlobals.DBPath + QStringLiteral("/240101090000"));
    QVERIFY(picture.open(QIODevice::WriteOnly));
    for (int i = 0; i < 200; ++i)
        picture.write(QByteArray::number(i).repeated(4000));
    picture.close();
    TMainForm main;
    main.show();
    QTemporaryDir backups;
    prompts.paths.enqueue(backups.path());
    MenuEntry(main, QStringLiteral("数据备份"))->trigger();
    // The backup's own messages are discarded, so only the restore's texts are counted below.
    prompts.takeTexts();
    // The fresh temporary folder holds only the new archive; value(0) would give an empty file
    // info if the backup had written nothing.
    const QString archive = QDir(backups.path()).entryInfoList(QDir::Files).value(0).filePath();
    RunSQL(kDatabaseName,
           QStringLiteral("INSERT INTO KW_CLIENT_TABLE(CLIENT_RECORD_ID,CLIENT_NAME) "
                          "VALUES('2','李四')"));

    // A zero-interval timer fires whenever the event loop runs, including inside the restore's
    // wait window. It clicks a visible "停止" button and then stops itself.
    QTimer press;
    QObject::connect(&press, &QTimer::timeout, [&press] {
        for (QWidget* w : QApplication::topLevelWidgets())
            for (QAbstractButton* b : w->findChildren<QAbstractButton*>())
                if (w->isVisible() && b->text() == QStringLiteral("停止")) {
                    b->click();
                    press.stop();
                }
    });
    press.start(0);
    prompts.paths.enqueue(archive);
    prompts.answers.enqueue(true);
    MenuEntry(main, QStringLiteral("数据恢复"))->trigger();
    // Stopped again in case no "停止" button ever appeared, so the timer does not keep firing during
    // the checks.
    press.stop();
    const QStringList texts = prompts.takeTexts();
    // The two texts are the warning question followed by the failure message.
    QCOMPARE(texts.size(), 2);
    QCOMPARE(texts.last(), QStringLiteral("备份的数据库文件恢复失败\n恢复已停止"));
    // Two rows: the one added after the backup is still there, so the database was not replaced.
    QCOMPARE(records(), 2);
    // Still logged on with the rights as before.
    QVERIFY(main.Frame()->CheckRight(QStringLiteral("系统管理"), QStringLiteral("数据备份"),
                                     AppGlobals.UserID));
}

void DatabaseCommandsTest::backupIntoTheDatabaseFolder_data()
{
    // An empty string tests the database folder itself; "/备份" tests a folder below it.
    QTest::addColumn<QString>("inside"); // below the database folder
    QTest::newRow("the folder itself") << QString();
    QTest::newRow("a folder inside it") << QStringLiteral("/备份");
}

// A backup kept in the database folder would be replaced by the next
// restore: refused with a word, never moved somewhere else unasked.
void DatabaseCommandsTest::backupIntoTheDatabaseFolder()
{
    if (TestDatabase::onServer())
        QSKIP("the server's tables are backed up by its own tools (see refusals)");
    QFETCH(QString, inside);
    TestDatabase db;
    ScriptedPrompter prompts;
    logOnWithBackupRights();
    const QString folder = AppGlobals.DBPath + inside;
    QDir().mkpath(folder);
    // With a stored folder, backup offers that folder instead of opening the chooser, and the
    // queued true accepts the offer.
    config::WriteValue(QStringLiteral("KWFastData"), folder);
    // Listing DataPath beforehand proves afterwards that the refused backup created nothing beside
    // the database folder either.
    const QStringList before =
        QDir(AppGlobals.DataPath).entryList(QDir::AllEntries | QDir::NoDotAndDotDot);
    TMainForm main;
    main.show();
    prompts.answers.enqueue(true);
    MenuEntry(main, QStringLiteral("数据备份"))->trigger();
    const QStringList texts = prompts.takeTexts();
    // The offer question, then the refusal whose text starts with the expected words.
    QCOMPARE(texts.size(), 2);
    QVERIFY2(texts.last().startsWith(QStringLiteral("备份文件不能保存在数据库文件夹中:")),
             qPrintable(texts.last()));
    QCOMPARE(QDir(folder).entryList(QDir::Files).filter(QStringLiteral("备份文件")), QStringList{});
    QCOMPARE(QDir(AppGlobals.DataPath).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), before);
}

void DatabaseCommandsTest::refusals()
{
    TestDatabase db;
    ScriptedPrompter prompts;
    // B02 is given no rights anywhere in this test, so the restore is refused before any question.
    AppGlobals.UserID = QStringLiteral("B02"); // no rights
    TMainForm main;
    main.show();
    MenuEntry(main, QStringLiteral("数据恢复"))->trigger();
    QCOMPARE(prompts.takeTexts(), QStringList{QStringLiteral("您没有在程序\"数据恢复\"中的权限")});
    logOnWithBackupRights();
    // The stored folder is offered first; a folder that is gone is refused.
    QTemporaryDir gone;
    const QString folder = gone.path();
    gone.remove();
    config::WriteValue(QStringLiteral("KWFastData"), folder);
    // On a server the backup shows a single message and asks nothing, so no answer is queued.
    if (TestDatabase::onServer()) {
        MenuEntry(main, QStringLiteral("数据备份"))->trigger();
        QCOMPARE(prompts.takeTexts().size(), 1); // use the server's tools
        return;
    }
    // Accepts the offer of the stored folder; the second text then refuses it because the path is
    // gone.
    prompts.answers.enqueue(true);
    MenuEntry(main, QStringLiteral("数据备份"))->trigger();
    QCOMPARE(prompts.takeTexts(),
             (QStringList{QStringLiteral("是否备份文件保存到:\r%1 ?").arg(folder),
                          QStringLiteral("指定保存数据备份文件的路径是:%1\n\r此路径不存在,"
                                         "不能保存数据备份文件")
                              .arg(folder)}));
}

void DatabaseCommandsTest::backupAtStart()
{
    if (TestDatabase::onServer())
        QSKIP("a server installation is not asked");
    TestDatabase db;
    ScriptedPrompter prompts;
    FixedClock clock(QDateTime(QDate(2024, 3, 5), QTime(8, 0)));
    // After this flag row changes, opening the main window asks the backup question, as the
    // expected texts show.
    RunSQL(kDatabaseName, QStringLiteral("UPDATE SYS_ID_TABLE SET AUTO_ID = '否' WHERE NAME_ID = "
                                         "'不自动数据备份'"));
    // The backup folder is the database folder: the archive goes beside it.
    config::WriteValue(QStringLiteral("KWFastData"), AppGlobals.DBPath);
    // The answer is queued before TMainForm is built, because the question is asked while the
    // window starts.
    prompts.answers.enqueue(true);
    TMainForm main;
    main.show();
    const QString archive =
        AppGlobals.DataPath + QStringLiteral("/快件记录打印2024-03-05 08.00备份文件");
    QCOMPARE(prompts.takeTexts(), (QStringList{QStringLiteral("是否备份数据 ?"),
                                               QStringLiteral("数据库成功备份到：") + archive}));
    QVERIFY(QFileInfo::exists(archive));
    // dsBrowse shows the record list was opened after the backup had finished.
    QCOMPARE(main.Records()->State(), TDataSetState::dsBrowse); // the list is loaded after it
}

void DatabaseCommandsTest::batchDeleteTheList()
{
    TestDatabase db;
    ScriptedPrompter prompts;
    AppGlobals.UserID = QStringLiteral("A01");
    WriteRight(QStringLiteral("A01"), 1, 1, 0, QStringLiteral("是")); // add, on the records
    for (const char* id : {"1", "2", "3"})
        RunSQL(kDatabaseName,
               QStringLiteral(
                   "INSERT INTO KW_CLIENT_TABLE(CLIENT_RECORD_ID,STATUS) VALUES('%1','已打单')")
                   .arg(QLatin1String(id)));
    const QString documents = AppGlobals.DataPath + QStringLiteral("/DataFile");
    QDir().mkpath(documents);
    // KEEP belongs to no row, so batch delete must leave it. F1 and P1 are named after the file
    // and picture rows added next.
    for (const char* file : {"F1", "P1", "KEEP"})
        QFile(documents + QLatin1Char('/') + QLatin1String(file)).open(QIODevice::WriteOnly);
    // F1 is attached to record 2 and P1 to record 3, so two of the three records carry
    // attachments.
    RunSQL(kDatabaseName,
           QStringLiteral("INSERT INTO KW_CLIENT_MASTER_FILE_TABLE(FILE_RECORD_ID,"
                          "CLIENT_RECORD_ID,FILE_TITLE_NAME) VALUES('F1','2','合同')"));
    RunSQL(kDatabaseName, QStringLiteral("INSERT INTO KW_CLIENT_MASTER_PICTURE_TABLE("
                                         "PICTURE_RECORD_ID,CLIENT_RECORD_ID,PICTURE_TITLE_NAME) "
                                         "VALUES('P1','3','照片')"));
    TMainForm main;
    main.show();
    QCOMPARE(main.Records()->RecordCount(), 3);
    prompts.answers.enqueue(true);
    ButtonOf(&main, QStringLiteral("批删除F8"))->click();
    QCOMPARE(prompts.takeTexts(), QStringList{QStringLiteral("是否开始批量删除 ?")});
    // Printed records too: the list goes with its attachments, other files stay.
    QCOMPARE(records(), 0);
    QCOMPARE(
        GetSQLNumber(kDatabaseName,
                     QStringLiteral("SELECT COUNT(*) FROM KW_CLIENT_MASTER_FILE_TABLE")) +
            GetSQLNumber(kDatabaseName,
                         QStringLiteral("SELECT COUNT(*) FROM KW_CLIENT_MASTER_PICTURE_TABLE")),
        0.0);
    // The attachment files F1 and P1 went with their rows.
    QCOMPARE(QDir(documents).entryList(QDir::Files), QStringList{QStringLiteral("KEEP")});
    QVERIFY(!main.Records()->CacheOnly);
    // With the list empty, a second click shows only a message and asks nothing, so no answer is
    // queued.
    ButtonOf(&main, QStringLiteral("批删除F8"))->click();
    QCOMPARE(prompts.takeTexts(), QStringList{QStringLiteral("没有快件记录")});
}

void DatabaseCommandsTest::batchDeleteStopsAtARecordItCannotDelete_data()
{
    QTest::addColumn<QString>("refusal");
    QTest::addColumn<QString>("message");
    // Each row names how record 2 is refused and the message expected after the opening question.
    QTest::newRow("a picture row cannot be deleted") << "picture"
                                                     << "该快件记录的图片资料删除过程发生错误";
    QTest::newRow("another desk changed the record")
        << "desk"
        << "该记录已被其它用户修改,请重新读取数据后再修改";
}

// Every record is one unit: those before the refused one are gone with
// their attachments, the refused one and those after it stay whole, and the
// list shows what the tables hold.
void DatabaseCommandsTest::batchDeleteStopsAtARecordItCannotDelete()
{
    QFETCH(QString, refusal);
    QFETCH(QString, message);
    TestDatabase db;
    ScriptedPrompter prompts;
    SecondDesk desk;
    AppGlobals.UserID = QStringLiteral("A01");
    WriteRight(QStringLiteral("A01"), 1, 1, 0, QStringLiteral("是")); // add, on the records
    const QString documents = AppGlobals.DataPath + QStringLiteral("/DataFile");
    QVERIFY(QDir().mkpath(documents));
    // Each record n gets a file row Fn, a picture row Pn and the files Fn and Pn in DataFile, so
    // every deletion step can be checked.
    for (const char* id : {"1", "2", "3"}) {
        const QString n = QLatin1String(id);
        QVERIFY(RunSQL(kDatabaseName,
                       QStringLiteral("INSERT INTO KW_CLIENT_TABLE(CLIENT_RECORD_ID,CLIENT_NAME,"
                                      "STATUS) VALUES('%1','收件人%1','未打单')")
                           .arg(n)));
        QVERIFY(RunSQL(kDatabaseName,
                       QStringLiteral("INSERT INTO KW_CLIENT_MASTER_FILE_TABLE(FILE_RECORD_ID,"
                                      "CLIENT_RECORD_ID,FILE_TITLE_NAME) VALUES('F%1','%1','合同')")
                           .arg(n)));
        QVERIFY(
            RunSQL(kDatabaseName, QStringLiteral("INSERT INTO KW_CLIENT_MASTER_PICTURE_TABLE("
                                                 "PICTURE_RECORD_ID,CLIENT_RECORD_ID,"
                                                 "PICTURE_TITLE_NAME) VALUES('P%1','%1','照片')")
                                      .arg(n)));
        for (const QString& file : {QStringLiteral("F"), QStringLiteral("P")})
            QVERIFY(QFile(documents + QLatin1Char('/') + file + n).open(QIODevice::WriteOnly));
    }
    TMainForm main;
    main.show();
    QCOMPARE(main.Records()->RecordCount(), 3);
    // The list starts at record 1, so the delete reaches record 2, the refused one, after deleting
    // record 1.
    main.Records()->First();
    QCOMPARE(main.Records()->FieldText(QStringLiteral("CLIENT_RECORD_ID")), QStringLiteral("1"));

    // Set only in the picture case to refuse picture deletes for record 2; it is released right
    // after the batch delete.
    std::unique_ptr<RefusedWrites> refused;
    if (refusal == QLatin1String("picture"))
        refused = std::make_unique<RefusedWrites>(QStringLiteral("KW_CLIENT_MASTER_PICTURE_TABLE"),
                                                  QStringLiteral("DELETE"),
                                                  QStringLiteral("OLD.CLIENT_RECORD_ID = '2'"));
    else
        QVERIFY(RunSQL(SecondDesk::connection(),
                       QStringLiteral("UPDATE KW_CLIENT_TABLE SET CLIENT_NAME = '李四' "
                                      "WHERE CLIENT_RECORD_ID = '2'")));
    prompts.answers.enqueue(true);
    ButtonOf(&main, QStringLiteral("批删除F8"))->click();
    QCOMPARE(prompts.takeTexts(), (QStringList{QStringLiteral("是否开始批量删除 ?"), message}));
    // Released before the tables are read, so the refusal only covers the batch delete.
    refused.reset();

    // Record 1 is gone, and records 2 and 3 remain.
    QCOMPARE(ColumnText(QStringLiteral("SELECT CLIENT_RECORD_ID FROM KW_CLIENT_TABLE ORDER BY 1")),
             (QStringList{QStringLiteral("2"), QStringLiteral("3")}));
    // Only F1 went; the refused record keeps its file row.
    QCOMPARE(ColumnText(QStringLiteral("SELECT FILE_RECORD_ID FROM KW_CLIENT_MASTER_FILE_TABLE "
                                       "ORDER BY 1")),
             (QStringList{QStringLiteral("F2"), QStringLiteral("F3")}));
    // Likewise only P1 went.
    QCOMPARE(ColumnText(QStringLiteral("SELECT PICTURE_RECORD_ID FROM "
                                       "KW_CLIENT_MASTER_PICTURE_TABLE ORDER BY 1")),
             (QStringList{QStringLiteral("P2"), QStringLiteral("P3")}));
    // Files match the rows: F1 and P1 deleted, the rest sorted by name.
    QCOMPARE(QDir(documents).entryList(QDir::Files, QDir::Name),
             (QStringList{QStringLiteral("F2"), QStringLiteral("F3"), QStringLiteral("P2"),
                          QStringLiteral("P3")}));
    // Read again: the other desk's change shows.
    QCOMPARE(main.Records()->RecordCount(), 2);
    main.Records()->First();
    // The other desk's name shows in the desk case; otherwise record 2 keeps its original name.
    QCOMPARE(main.Records()->FieldText(QStringLiteral("CLIENT_NAME")),
             refusal == QLatin1String("desk") ? QStringLiteral("李四") : QStringLiteral("收件人2"));
}

namespace {

// Overwrites the first page of a table's rows: the table cannot be read, the
// rest of the file can.
void damageTable(const QString& file, const QString& table)
{
    // rootpage counts pages from 1, so the table's first page begins at byte (page − 1) × size.
    // For example, root page 3 with 4096-byte pages begins at byte 8192.
    qint64 page = 0;
    qint64 size = 0;
    {
        // A separately named connection reads the layout without touching the application's own
        // connection.
        QSqlDatabase side =
            QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("side"));
        side.setDatabaseName(file);
        QVERIFY(side.open());
        QSqlQuery q(side);
        QVERIFY(q.exec(
            QStringLiteral("SELECT rootpage FROM sqlite_master WHERE name = '%1'").arg(table)));
        QVERIFY(q.next());
        page = q.value(0).toLongLong();
        QVERIFY(q.exec(QStringLiteral("PRAGMA page_size")) && q.next());
        size = q.value(0).toLongLong();
        // The query is finished and the connection closed inside the block, so no object still
        // uses "side" when removeDatabase runs after it.
        q.finish();
        side.close();
    }
    QSqlDatabase::removeDatabase(QStringLiteral("side"));
    QFile bytes(file);
    QVERIFY(bytes.open(QIODevice::ReadWrite));
    // One whole page is overwritten with the same fill byte, starting at the table's root page.
    bytes.seek((page - 1) * size);
    bytes.write(QByteArray(int(size), '\xA5'));
}

} // namespace

void DatabaseCommandsTest::repairKeepsWhatCanBeRead()
{
    if (TestDatabase::onServer())
        QSKIP("the server keeps its own tables whole");
    TestDatabase db;
    ScriptedPrompter prompts;
    FixedClock clock(QDateTime(QDate(2024, 3, 5), QTime(9, 15)));
    RunSQL(kDatabaseName,
           QStringLiteral("INSERT INTO KW_CLIENT_TABLE(CLIENT_RECORD_ID) VALUES('1')"));
    // A row in a second table, used to show the rest of the file survives when KW_CLIENT_TABLE is
    // damaged.
    RunSQL(kDatabaseName, QStringLiteral("INSERT INTO KW_FAST_NAME_TABLE(FAST_ID,FAST_NAME) "
                                         "VALUES('240101090000','顺丰速运')"));
    // Set before each main window is opened; it is set again after the session is reopened.
    AppGlobals.IsSysUser = true;
    QTemporaryDir copies;
    const QString copy =
        copies.path() + QStringLiteral("/快递单打印系统数据修复前2024-03-05 09.15备份文件");
    QStringList log;
    // Runs when the rebuild window opens. It first arms a handler that copies the error window's
    // lines into log, then clicks "修复", then closes the rebuild window.
    auto repair = [&log](QWidget* window) {
        OnNextModal("TErrorMsgForm", [&log](QWidget* messages) {
            log = static_cast<TErrorMsgForm*>(messages)->lines();
            messages->close();
        });
        ButtonOf(window, QStringLiteral("修复"))->click();
        window->close();
    };
    {
        // A whole database: every table rebuilt with its rows, nothing to report.
        TMainForm main;
        main.show();
        // Answers the chooser for where to save the copy made before the repair.
        prompts.paths.enqueue(copies.path());
        OnNextModal("TDataRebuildForm", repair);
        MenuEntry(main, QStringLiteral("数据修复"))->trigger();
        QCOMPARE(
            prompts.takeTexts(),
            (QStringList{QStringLiteral("修复前需要备份一下数据库文件,请选择保存备份文件的位置"),
                         QStringLiteral("数据库文件成功备份到：") + copy,
                         QStringLiteral("数据库文件修复完成")}));
        // The copy made before the repair is a folder holding the database file.
        QVERIFY(QFileInfo::exists(copy + QStringLiteral("/kwfast.sqlite")));
        QCOMPARE(log, QStringList{});
        QCOMPARE(records(), 1);
        QCOMPARE(main.Records()->RecordCount(), 1);
    }
    // A damaged table is reported and stays as it was; the rest is kept.
    CloseSession();
    damageTable(SqliteFilePath(db.dbPath()), QStringLiteral("KW_CLIENT_TABLE"));
    OpenSession();
    AppGlobals.IsSysUser = true;
    // 09:16 gives the second copy a different name from the first, so both can sit in the same
    // folder.
    FixedClock later(QDateTime(QDate(2024, 3, 5), QTime(9, 16)));
    TMainForm main;
    main.show();
    prompts.paths.enqueue(copies.path());
    OnNextModal("TDataRebuildForm", repair);
    MenuEntry(main, QStringLiteral("数据修复"))->trigger();
    // The damaged list cannot be read, before the repair and after it.
    const QString unreadable = QStringLiteral("数据库操作过程发生错误");
    // The unreadable message comes first when the window loads the list, then again after the
    // repair reloads it.
    QCOMPARE(prompts.takeTexts(),
             (QStringList{unreadable,
                          QStringLiteral("修复前需要备份一下数据库文件,请选择保存备份文件的位置"),
                          QStringLiteral("数据库文件成功备份到：") + copies.path() +
                              QStringLiteral("/快递单打印系统数据修复前2024-03-05 09.16备份文件"),
                          unreadable}));
    // The error window lists the failing table and a line of 51 dashes.
    QCOMPARE(log, (QStringList{QStringLiteral("KW_CLIENT_TABLE 数据文件修复失败！"),
                               QString(51, QLatin1Char('-'))}));
    // The undamaged table still reads back its row.
    QCOMPARE(GetSQLValue(kDatabaseName, QStringLiteral("SELECT FAST_NAME FROM KW_FAST_NAME_TABLE")),
             QStringLiteral("顺丰速运"));
}

// Open windows come forward instead of opening twice; a backup waits for them.
void DatabaseCommandsTest::passcodeWindowFromTheMenu()
{
    TestDatabase db;
    ScriptedPrompter prompts;
    logOnWithBackupRights();
    TMainForm main;
    main.show();
    // Triggered twice; the check below shows the second trigger brings forward the open window
    // instead of adding one.
    MenuEntry(main, QStringLiteral("用户口令修改"))->trigger();
    MenuEntry(main, QStringLiteral("用户口令修改"))->trigger();
    const QList<TPasswordChangeForm*> windows = main.findChildren<TPasswordChangeForm*>();
    QCOMPARE(windows.size(), 1);
    QVERIFY(windows.first()->isVisible());
    // Backup is refused while the passcode window stays open.
    MenuEntry(main, QStringLiteral("数据备份"))->trigger();
    QCOMPARE(prompts.takeTexts(), QStringList{QStringLiteral("请先关闭其它的窗口")});
}

KWFAST_TEST_MAIN(DatabaseCommandsTest)
#include "tst_database_commands.moc"
