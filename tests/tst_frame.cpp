/*
 * Tests the frame and session code: the passcode change form and passcode storage, reading and
 * writing rights in SYS_RIGHT_TABLE, single-instance start through TKWMain and SingleInstance, and
 * the main frame's list of open child windows with its close guard. It also tests TKWChild's key
 * handling and window placement. Database tests each open a fresh TestDatabase. A RefusedWrites
 * object makes the chosen statements on a table fail while it lives, and ScriptedPrompter captures
 * messages, which tests read back with takeTexts().
 */
#include "controls/data_source.h"
#include "data/connection.h"
#include "data/errors.h"
#include "data/helpers.h"
#include "data/passcodes.h"
#include "data/record_set.h"
#include "desktop/single_instance.h"
#include "frame/child_frame.h"
#include "frame/main_frame.h"
#include "frame/password_form.h"
#include "model/rights.h"
#include "refused_writes.h"
#include "scripted_prompter.h"
#include "session/app_globals.h"
#include "sql_text.h"
#include "test_database.h"

#include <QDialog>
#include <QFile>
#include <QLineEdit>
#include <QMainWindow>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QProcess>
#include <QTableView>
#include <QVBoxLayout>
#include <QtTest>

class FrameTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void passcodeChange_data();
    void passcodeChange();
    void passcodeNotWrittenIsNoSuccess();
    void plainPasscodeIsHashedWhenItCanBe();
    void rights();
    void writingRights();
    void singleInstance_data();
    void singleInstance();
    void instanceLock();
    void openWindowsAndCloseGuard();
    void childKeysMoveTheFocus();
    void childPlacementAndClosing();
};

// Each row gives the old, new and confirmation texts, the one expected message, and the accessible
// name of the field that should get the caret. Together the rows show that blanks are trimmed
// before checking, so a confirmation of one blank counts as missing, and that the default passcode
// is refused as a new one.
void FrameTest::passcodeChange_data()
{
    QTest::addColumn<QString>("old");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("again");
    QTest::addColumn<QString>("said");
    QTest::addColumn<QString>("focus"); // the field the caret goes to; empty: closed
    QTest::newRow("no old passcode") << ""
                                     << "n1"
                                     << "n1"
                                     << "必须输入新口令"
                                     << "新口令";
    QTest::newRow("wrong old passcode") << "x"
                                        << "n1"
                                        << "n1"
                                        << "错误的老口令"
                                        << "老口令";
    // Quote-laden text in the old field is compared as a passcode and fails like any wrong one.
    QTest::newRow("a quote is no way in") << "' OR ''='"
                                          << "n1"
                                          << "n1"
                                          << "错误的老口令"
                                          << "老口令";
    QTest::newRow("no new passcode") << "pw1"
                                     << ""
                                     << "n1"
                                     << "必须输入新口令"
                                     << "新口令";
    QTest::newRow("no confirmation") << "pw1"
                                     << "n1"
                                     << " "
                                     << "必须输入新口令"
                                     << "确认新口令";
    QTest::newRow("not the same") << "pw1"
                                  << "n1"
                                  << "n2"
                                  << "新口令与确认的新口令不一致"
                                  << "新口令";
    QTest::newRow("the default passcode again") << "pw1"
                                                << "qkzvbnty"
                                                << "qkzvbnty"
                                                << "新口令不能是初始口令"
                                                << "新口令";
    // Blanks are dropped from both sides before comparing and storing, so " n'1 " and "n'1" agree,
    // and n'1 is stored with its quote.
    QTest::newRow("changed, blanks around it dropped") << " pw1 "
                                                       << " n'1 "
                                                       << "n'1"
                                                       << "口令改变成功"
                                                       << "";
}

// Seeds user A01 with passcode pw1, makes A01 the current user through AppGlobals, fills the three
// fields and presses F3. On success the form hides, n'1 matches and the new field is cleared.
// Otherwise focus goes to the named field and pw1 still matches.
void FrameTest::passcodeChange()
{
    QFETCH(QString, old);
    QFETCH(QString, typed);
    QFETCH(QString, again);
    QFETCH(QString, said);
    QFETCH(QString, focus);
    TestDatabase db;
    ScriptedPrompter prompts;
    RunSQL(kDatabaseName,
           QStringLiteral("INSERT INTO SYS_USER_TABLE(USE_ID,USE_NAME) VALUES('A01','王五')"));
    QVERIFY(StorePasscode(QStringLiteral("A01"), QStringLiteral("pw1")));
    AppGlobals.UserID = QStringLiteral("A01");
    TPasswordChangeForm form(nullptr);
    // The form is a stack object, so delete-on-close is turned off to stop closing from deleting
    // it a second time.
    form.setAttribute(Qt::WA_DeleteOnClose, false);
    form.show();
    QVERIFY(QTest::qWaitForWindowActive(&form));
    // The caret starts in the old passcode field.
    QCOMPARE(QApplication::focusWidget(), form.OldPassword);
    form.OldPassword->setText(old);
    form.NewPassword->setText(typed);
    form.ConfirmPassword->setText(again);
    QTest::keyClick(&form, Qt::Key_F3);
    QCOMPARE(prompts.takeTexts(), QStringList{said});
    if (focus.isEmpty()) {
        QVERIFY(!form.isVisible());
        QVERIFY(PasscodeMatches(QStringLiteral("A01"), QStringLiteral("n'1")));
        QVERIFY(form.NewPassword->text().isEmpty());
    } else {
        QCOMPARE(QApplication::focusWidget()->accessibleName(), focus);
        QVERIFY(PasscodeMatches(QStringLiteral("A01"), QStringLiteral("pw1")));
    }
}

// A passcode stored as plain text is accepted and is rewritten as an argon2id hash at the first
// successful match where the row can be updated. A failed match leaves the text as it was, and the
// hashed value still matches afterwards.
void FrameTest::plainPasscodeIsHashedWhenItCanBe()
{
    TestDatabase db;
    RunSQL(kDatabaseName, QStringLiteral("INSERT INTO SYS_USER_TABLE(USE_ID,USE_NAME,USE_PASSWORD) "
                                         "VALUES('A01','王五','pw1')"));
    const QString stored =
        QStringLiteral("SELECT USE_PASSWORD FROM SYS_USER_TABLE WHERE USE_ID = 'A01'");
    {
        // The row cannot be written now: the logon goes on, the plain
        // passcode stays for the next one.
        RefusedWrites locked(QStringLiteral("SYS_USER_TABLE"), QStringLiteral("UPDATE"));
        // The typed passcode is trimmed, so " pw1 " matches, and the refused UPDATE leaves the
        // plain value in place.
        QVERIFY(PasscodeMatches(QStringLiteral("A01"), QStringLiteral(" pw1 ")));
        QCOMPARE(GetSQLValue(kDatabaseName, stored), QStringLiteral("pw1"));
    }
    // A wrong passcode triggers no rewrite.
    QVERIFY(!PasscodeMatches(QStringLiteral("A01"), QStringLiteral("pw")));
    QCOMPARE(GetSQLValue(kDatabaseName, stored), QStringLiteral("pw1"));
    QVERIFY(PasscodeMatches(QStringLiteral("A01"), QStringLiteral("pw1")));
    // The stored value now begins with the argon2id marker.
    QVERIFY(GetSQLValue(kDatabaseName, stored).startsWith(QStringLiteral("$argon2id$")));
    QVERIFY(PasscodeMatches(QStringLiteral("A01"), QStringLiteral("pw1")));
}

// Checks that a passcode change reports an error and keeps the form open when the UPDATE runs but
// changes no row.
void FrameTest::passcodeNotWrittenIsNoSuccess()
{
    TestDatabase db;
    ScriptedPrompter prompts;
    RunSQL(kDatabaseName,
           QStringLiteral("INSERT INTO SYS_USER_TABLE(USE_ID,USE_NAME) VALUES('A01','王五')"));
    QVERIFY(StorePasscode(QStringLiteral("A01"), QStringLiteral("pw1")));
    // No row exists for X99, so nothing is written and the call returns false.
    QVERIFY(!StorePasscode(QStringLiteral("X99"), QStringLiteral("pw1")));
    // The user's row disappears between the check and the write.
    RefusedWrites gone(QStringLiteral("SYS_USER_TABLE"), QStringLiteral("UPDATE"),
                       QStringLiteral("1 = 1"), RefusedWrites::Outcome::ChangesNothing);
    // The refusal set up just before makes every UPDATE on the user table succeed while touching
    // no row.
    AppGlobals.UserID = QStringLiteral("A01");
    TPasswordChangeForm form(nullptr);
    form.setAttribute(Qt::WA_DeleteOnClose, false);
    form.show();
    QVERIFY(QTest::qWaitForWindowActive(&form));
    form.OldPassword->setText(QStringLiteral("pw1"));
    form.NewPassword->setText(QStringLiteral("n1"));
    form.ConfirmPassword->setText(QStringLiteral("n1"));
    QTest::keyClick(&form, Qt::Key_F3);
    // A write that changes nothing counts as a failure, so the error message appears and the form
    // stays open.
    QCOMPARE(prompts.takeTexts(), QStringList{QStringLiteral("口令改变过程发生错误")});
    QVERIFY(form.isVisible());
}

// One rights row for user A01, group 1, program 1. GetRights resolves the group and program names
// to ids, reads '是' as true and '否' as false, and grants nothing for another program or an unknown
// group.
void FrameTest::rights()
{
    TestDatabase db;
    QVERIFY(
        RunSQL(kDatabaseName,
               QStringLiteral(
                   "INSERT INTO SYS_RIGHT_TABLE(USE_ID,COMPOSE_ID,PROGRAM_ID,ADD_RIGHT,EDIT_RIGHT,"
                   "DElETE_RIGHT,BROWSE_RIGHT,PRINT_RIGHT,VERIFY_RIGHT,CURRENCY_RIGHT) VALUES("
                   "'A01',1,1,'是','否','是','是','否','是','')")));
    const TRights r = GetRights(QStringLiteral("快递单据管理"), QStringLiteral("发件记录录入编辑"),
                                QStringLiteral("A01"));
    QVERIFY(r.Add && !r.Edit && r.Delete && r.Browse && !r.Print && r.Verify);
    QVERIFY(!r.Currency); // empty reads as no right
    const TRights none = GetRights(QStringLiteral("快递单据管理"),
                                   QStringLiteral("快递名称录入编辑"), QStringLiteral("A01"));
    QVERIFY(!none.Add && !none.Browse);
    QVERIFY(!GetRights(QStringLiteral("没有的组"), QStringLiteral("发件记录录入编辑"),
                       QStringLiteral("A01"))
                 .Browse);
    // ReadRight indexes columns from 0 in the order ADD, EDIT, DELETE, BROWSE, PRINT, VERIFY,
    // CURRENCY. Index 2 is DELETE ('是'), and index 6 is the empty CURRENCY, read as '否'. Group 2
    // has no row and reads '否'.
    QCOMPARE(ReadRight(QStringLiteral("A01"), 1, 1, 2), QStringLiteral("是"));
    QCOMPARE(ReadRight(QStringLiteral("A01"), 1, 1, 6), QStringLiteral("否"));
    QCOMPARE(ReadRight(QStringLiteral("A01"), 2, 1, 3), QStringLiteral("否"));
}

void FrameTest::writingRights()
{
    TestDatabase db;
    ScriptedPrompter prompts;
    // The first call inserts a row and later calls update it. A user id with a quote is stored as
    // text. Index 3 sets BROWSE and index 4 sets PRINT, back to '否' on the third call. ADD is
    // never written and stays NULL, shown as '-', and one row results.
    WriteRight(QStringLiteral("B'02"), 1, 2, 4, QStringLiteral("是"));
    WriteRight(QStringLiteral("B'02"), 1, 2, 3, QStringLiteral("是"));
    WriteRight(QStringLiteral("B'02"), 1, 2, 4, QStringLiteral("否"));
    QCOMPARE(ColumnText(QStringLiteral("SELECT PRINT_RIGHT || '|' || BROWSE_RIGHT || '|' || "
                                       "COALESCE(ADD_RIGHT, '-') FROM SYS_RIGHT_TABLE")),
             QStringList{QStringLiteral("否|是|-")});
    // An empty database name is refused with its own prompt.
    QVERIFY(!WriteRight(QStringLiteral("C03"), 1, 1, 0, QStringLiteral("是"), QString()));
    QCOMPARE(prompts.takeTexts(), QStringList{QStringLiteral("DataBaseName必须有一个值")});
    // With both UPDATE and INSERT refused, WriteRight returns false for the existing user and for
    // a new one, and the table keeps its single value.
    RefusedWrites noUpdates(QStringLiteral("SYS_RIGHT_TABLE"), QStringLiteral("UPDATE"));
    RefusedWrites noRows(QStringLiteral("SYS_RIGHT_TABLE"), QStringLiteral("INSERT"));
    QVERIFY(!WriteRight(QStringLiteral("B'02"), 1, 2, 4, QStringLiteral("是")));
    QVERIFY(!WriteRight(QStringLiteral("C03"), 1, 1, 0, QStringLiteral("是")));
    QCOMPARE(ColumnText(QStringLiteral("SELECT PRINT_RIGHT FROM SYS_RIGHT_TABLE")),
             QStringList{QStringLiteral("否")});
}

void FrameTest::singleInstance_data()
{
    QTest::addColumn<bool>("atLogon");
    QTest::newRow("main window") << false;
    QTest::newRow("still at logon") << true;
}

// The first frame claims the instance name. A second TKWMain on the same main window throws. A
// second instance under the same name fails StartMain with a prompt and makes the first instance
// restore its visible window, which is the logon dialog while logon is still open.
void FrameTest::singleInstance()
{
    QFETCH(bool, atLogon);
    ScriptedPrompter prompts;
    // The process id in the name keeps concurrent runs apart.
    const QString name = QStringLiteral("kwfast-test-%1").arg(QCoreApplication::applicationPid());
    QMainWindow first;
    TKWMain firstFrame(&first);
    firstFrame.InstanceName = name;
    QVERIFY(firstFrame.StartMain(QStringLiteral("202403")));
    QCOMPARE(firstFrame.Date, QStringLiteral("202403"));
    QVERIFY_THROWS_EXCEPTION(KWError, TKWMain{&first});
    // The window the operator sees, minimised: the main window, or the logon window
    // while the main window waits for the logon.
    QDialog logon;
    logon.setWindowModality(Qt::ApplicationModal);
    QWidget* visible = atLogon ? static_cast<QWidget*>(&logon) : &first;
    visible->showMinimized();

    QMainWindow second;
    TKWMain secondFrame(&second);
    secondFrame.InstanceName = name;
    QVERIFY(!secondFrame.StartMain(QStringLiteral("202403")));
    QCOMPARE(prompts.takeTexts(), QStringList{QStringLiteral("程序已经运行")});
    // QTRY_VERIFY keeps the event loop running until the request reaches the first instance and
    // the window is restored.
    QTRY_VERIFY(!visible->isMinimized());
    // In the logon case the main window was never shown, and it stays hidden.
    QCOMPARE(first.isVisible(), !atLogon);
}

// Checks the instance lock in two states: held by a live copy, and left behind by a copy that has
// exited.
void FrameTest::instanceLock()
{
    const QString name = QStringLiteral("kwfast-lock-%1").arg(QCoreApplication::applicationPid());
    SingleInstance probe(name);
    {
        // Another copy has taken the lock and is still starting: this one does not run,
        // and leaves the other's socket name alone.
        QLockFile starting(probe.LockPath());
        // A lock held by another copy that is still starting makes Claim fail without taking over.
        QVERIFY(starting.tryLock(0));
        SingleInstance later(name);
        QVERIFY(!later.Claim(50));
    }
    {
        // A copy that died leaves its lock behind; the next start takes it over.
        QProcess gone;
        // "true" exits at once, which gives a pid that no longer runs.
        gone.start(QStringLiteral("true"), {});
        QVERIFY(gone.waitForStarted());
        const qint64 deadPid = gone.processId();
        QVERIFY(gone.waitForFinished());
        QFile lock(probe.LockPath());
        QVERIFY(lock.open(QIODevice::WriteOnly));
        // The file is written in QLockFile's layout of pid, application name and host name, so the
        // lock can be found stale and taken over.
        lock.write(QStringLiteral("%1\nkwfast\n%2\n")
                       .arg(deadPid)
                       .arg(QSysInfo::machineHostName())
                       .toUtf8());
        lock.close();
        SingleInstance next(name);
        QVERIFY(next.Claim(50));
        // And answers later starts.
        int raised = 0;
        // A later copy whose Claim fails asks the owner to raise its window, and each such request
        // emits raiseRequested once.
        connect(&next, &SingleInstance::raiseRequested, this, [&raised] { ++raised; });
        SingleInstance again(name);
        QVERIFY(!again.Claim(5000));
        QTRY_COMPARE(raised, 1);
    }
}

// Registers child windows on a main frame and checks the open-windows menu, the refusal to exit
// while a child is open, and the cleanup of a child deleted without notice.
void FrameTest::openWindowsAndCloseGuard()
{
    ScriptedPrompter prompts;
    QMainWindow main;
    for (const char* title : {"文件", "编辑", "系统管理", ""})
        main.menuBar()->addMenu(QString::fromUtf8(title));
    // The hidden fourth menu is the one the frame fills with open windows, as the later checks
    // read it at the same index.
    main.menuBar()->actions().at(3)->setVisible(false);
    TKWMain frame(&main);
    frame.MainMenu = main.menuBar();
    main.show();

    auto* company = new QWidget;
    company->show();
    int clicks = 0;
    frame.AddChildWindow(
        QStringLiteral("CompanyForm"), company, [&clicks] { ++clicks; },
        QStringLiteral("发件人资料录入编辑"));
    QAction* open = main.menuBar()->actions().at(3);
    QCOMPARE(open->text(), QStringLiteral("打开的窗口"));
    QVERIFY(open->isVisible());
    // Triggering a window's menu entry calls the callback given at registration.
    open->menu()->actions().at(0)->trigger();
    QCOMPARE(clicks, 1);
    QVERIFY(frame.ShowChildWindow(QStringLiteral("CompanyForm")));
    QVERIFY(!frame.ShowChildWindow(QStringLiteral("UserForm")));

    // The program does not close while a child window is open.
    QVERIFY(!main.close());
    QCOMPARE(prompts.takeTexts(),
             QStringList{QStringLiteral("请先关闭打开的全部子程序后,才能退出系统")});
    // ChildClosed removes the window from the list and hides the menu once no window is left.
    frame.ChildClosed(company);
    QVERIFY(!open->isVisible());
    QCOMPARE(frame.OpenWindowCount(), 0);

    // A window that went away without telling is dropped when asked for.
    auto* users = new QWidget;
    frame.AddChildWindow(QStringLiteral("UserForm"), users, {}, QStringLiteral("用户管理"));
    delete users;
    // A deleted window that was never reported is dropped when requested, so the menu stays
    // hidden.
    QVERIFY(!frame.ShowChildWindow(QStringLiteral("UserForm")));
    QVERIFY(!open->isVisible());
    // company was created without a parent, so it is deleted here before the frame lets the
    // program close.
    delete company;
    QVERIFY(main.close());
}

// Checks TKWChild's keys: Return and Down move to the next control and Up to the previous one,
// while a memo keeps Enter and a grid keeps its arrow keys. A control tagged 3 gets the label
// colour, OnFirstShow runs once, and a second TKWChild on the same window throws.
void FrameTest::childKeysMoveTheFocus()
{
    QWidget window;
    auto* layout = new QVBoxLayout(&window);
    auto* first = new QLineEdit;
    auto* memo = new QPlainTextEdit;
    auto* second = new QLineEdit;
    auto* grid = new QTableView;
    auto* shown = new QLineEdit;
    // Tag 3 marks the edit that StartChild colours with AppGlobals.LabelColor.
    SetControlTag(shown, 3);
    for (QWidget* w : std::initializer_list<QWidget*>{first, memo, second, grid, shown})
        layout->addWidget(w);
    TKWChild child(&window, nullptr);
    int firstShows = 0;
    child.OnFirstShow = [&firstShows] { ++firstShows; };
    child.StartChild();
    QVERIFY_THROWS_EXCEPTION(KWError, TKWChild(&window, nullptr));
    window.show();
    QVERIFY(QTest::qWaitForWindowActive(&window));
    first->setFocus();

    QTest::keyClick(first, Qt::Key_Return);
    QCOMPARE(QApplication::focusWidget(), memo);
    QTest::keyClick(memo, Qt::Key_Return); // a memo keeps Enter
    QCOMPARE(QApplication::focusWidget(), memo);
    QCOMPARE(memo->toPlainText(), QStringLiteral("\n"));
    second->setFocus();
    QTest::keyClick(second, Qt::Key_Up);
    QCOMPARE(QApplication::focusWidget(), memo);
    second->setFocus();
    QTest::keyClick(second, Qt::Key_Down);
    QCOMPARE(QApplication::focusWidget(), grid);
    QTest::keyClick(grid, Qt::Key_Down); // the grid moves within itself
    QCOMPARE(QApplication::focusWidget(), grid);
    QVERIFY(shown->styleSheet().contains(AppGlobals.LabelColor.name()));

    // Hiding and showing again does not count as a first show.
    window.hide();
    window.show();
    QCOMPARE(firstShows, 1);
}

// Places a child window against a 1000 by 800 main frame. A pending append blocks closing until it
// is cancelled, and closing then closes the query and clears the window id.
void FrameTest::childPlacementAndClosing()
{
    TestDatabase db;
    ScriptedPrompter prompts;
    QMainWindow main;
    main.setGeometry(0, 0, 1000, 800);
    TKWMain frame(&main);
    main.show();

    QWidget window;
    window.resize(400, 600);
    TKWQuery query(&window);
    query.SetTableName(QStringLiteral("SYS_USER_TABLE"));
    query.OpenData();
    TKWChild child(&window, &frame);
    child.StartChild();
    QCOMPARE(child.ShowChild(90), &window);
    frame.AddChildWindow(QStringLiteral("UserForm"), &window, {}, QStringLiteral("用户管理"));
    // 105 from the middle is capped at 90; left is centred.
    QCOMPARE(window.pos() - main.geometry().topLeft(), QPoint(299, 90));
    // A child narrower than the main frame is kept above it.
    QVERIFY(window.windowFlags() & Qt::WindowStaysOnTopHint);

    // Unsaved appended data makes close() refuse with a prompt, and the window stays registered.
    query.AppendData();
    QVERIFY(!window.close());
    QCOMPARE(prompts.takeTexts(),
             QStringList{QStringLiteral("必须先保存或取消新增的数据或修改后的数据")});
    QCOMPARE(frame.OpenWindowCount(), 1);
    query.CancelData();
    QVERIFY(window.close());
    // QTRY_COMPARE waits because the frame drops the window after the close has been handled.
    QTRY_COMPARE(frame.OpenWindowCount(), 0);
    QVERIFY(!query.Active());
    QCOMPARE(child.WindowID(), nullptr);

    // A child wider than the main frame goes 2 pixels from its left edge and is not kept on top.
    QWidget wide;
    wide.resize(1200, 300);
    TKWChild wideChild(&wide, &frame);
    wideChild.ShowChild(1);
    QCOMPARE(wide.pos().x() - main.geometry().x(), 2);
    QVERIFY(!(wide.windowFlags() & Qt::WindowStaysOnTopHint));
}

QTEST_MAIN(FrameTest)
#include "tst_frame.moc"
