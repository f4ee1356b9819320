/*
 * Drives the user-management window TUserForm through its buttons, fields and rights page, then
 * checks both the prompts and the rows left in the test database. Each test builds its own
 * TestDatabase and ScriptedPrompter. The prompter records every message shown and answers
 * confirmations from its queue. insertUsers seeds an administrator, an operator, their rights and
 * one stored grid layout, and it logs the administrator on through AppGlobals. init resets those
 * globals before each test, so no login carries over. Modal windows are handled by callbacks
 * registered with OnNextModal before the click that opens them.
 */
#include "app/main_form.h"
#include "buttons.h"
#include "controls/edits.h"
#include "controls/find_form.h"
#include "controls/find_input.h"
#include "controls/small_dialogs.h"
#include "data/connection.h"
#include "data/helpers.h"
#include "data/passcodes.h"
#include "data/record_set.h"
#include "frame/main_frame.h"
#include "frame/rights_page.h"
#include "frame/user_form.h"
#include "modal.h"
#include "refused_writes.h"
#include "scripted_prompter.h"
#include "session/app_globals.h"
#include "sql_text.h"
#include "test_database.h"
#include "test_main.h"
#include "typing.h"

#include <QAction>
#include <QCheckBox>
#include <QListWidget>
#include <QToolBar>
#include <QtTest>
#include <memory>

class UserFormTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    // QtTest runs init before every test function. It clears the user that insertUsers or
    // menuAndClosing left in AppGlobals.
    void init();
    void newUserLogsOnWithTheDefaultPasscode();
    void administratorsStay();
    void administratorResetsAPasscode();
    void deletingTakesRightsAndLayouts();
    void rightsAreWrittenAtOnce();
    void findNarrowsTheList();
    void menuAndClosing();
};

namespace {

// A01 is the administrator logged on; B01 an operator with a stored layout.
void insertUsers()
{
    // A01 is flagged as a system user and B01 is not, and both are active. administratorsStay
    // depends on this flag to protect A01.
    for (const char* row : {"('A01','管理员','是','有效')", "('B01','张三','否','有效')"})
        QVERIFY(RunSQL(kDatabaseName,
                       QStringLiteral("INSERT INTO SYS_USER_TABLE(USE_ID,USE_NAME,SYS_USER,"
                                      "STOP_RIGHT) VALUES ") +
                           QString::fromUtf8(row)));
    // A01 gets both the add and browse rights on program 1, which menuAndClosing later removes.
    // B01 only gets browse, so the delete test has a right row to see removed.
    QVERIFY(RunSQL(kDatabaseName,
                   QStringLiteral("INSERT INTO SYS_RIGHT_TABLE(USE_ID,COMPOSE_ID,PROGRAM_ID,"
                                  "ADD_RIGHT,BROWSE_RIGHT) VALUES('A01',1,1,'是','是')")));
    QVERIFY(RunSQL(kDatabaseName,
                   QStringLiteral("INSERT INTO SYS_RIGHT_TABLE(USE_ID,COMPOSE_ID,PROGRAM_ID,"
                                  "BROWSE_RIGHT) VALUES('B01',1,1,'是')")));
    // This layout row belongs only to B01, so deletingTakesRightsAndLayouts can check that
    // deleting the user also removes it.
    QVERIFY(RunSQL(
        kDatabaseName,
        QStringLiteral("INSERT INTO SYS_DBGRID_SET_TABLE(USE_ID,FORM_NAME,DBGRID_NAME,FIELD_NAME) "
                       "VALUES('B01','MainForm','DBGrid','CLIENT_NAME')")));
    // The form reads the current user from these globals. That is why a new user's CREATE_NAME
    // becomes 管理员, and why the reset button is disabled on A01's own row.
    AppGlobals.UserID = QStringLiteral("A01");
    AppGlobals.UserName = QStringLiteral("管理员");
    AppGlobals.IsSysUser = true;
}

std::unique_ptr<TUserForm> openForm()
{
    auto form = std::make_unique<TUserForm>(nullptr);
    // The unique_ptr owns the window. Without this attribute, closing the window would delete it
    // and the pointer would delete it a second time.
    form->setAttribute(Qt::WA_DeleteOnClose, false);
    form->show();
    // A window that fails to become active only logs a warning. Later steps that need focus, such
    // as TypeText, are then the ones that fail.
    if (!QTest::qWaitForWindowActive(form.get()))
        qWarning("the user window did not become active");
    return form;
}

void goTo(TUserForm& form, const QString& id)
{
    TKWQuery* users = form.Query();
    // Walks the form's own query from the first row until USE_ID matches or the query reaches its
    // end. The compare after the loop catches an ID that is not present.
    for (users->First(); users->FieldText(QStringLiteral("USE_ID")) != id && !users->Eof();)
        users->Next();
    QCOMPARE(users->FieldText(QStringLiteral("USE_ID")), id);
}

int count(const QString& sql)
{
    // GetSQLNumber's result is converted to int so that QCOMPARE can compare it with plain integer
    // literals.
    return int(GetSQLNumber(kDatabaseName, sql));
}

void choose(QListWidget* list, const QString& text)
{
    // Only an exact match counts. QVERIFY2 prints the text that was not found.
    const QList<QListWidgetItem*> items = list->findItems(text, Qt::MatchExactly);
    QVERIFY2(!items.isEmpty(), qPrintable(text));
    list->setCurrentItem(items.first());
}

} // namespace

void UserFormTest::init()
{
    AppGlobals.UserID.clear();
    AppGlobals.IsSysUser = false;
}

void UserFormTest::newUserLogsOnWithTheDefaultPasscode()
{
    TestDatabase db;
    ScriptedPrompter prompts;
    insertUsers();
    auto form = openForm();
    ButtonOf(form.get(), QStringLiteral("增加F5"))->click();
    TKWDBEdit* id = form->Field(QStringLiteral("USE_ID"));
    id->setFocus();
    TypeText(id, QStringLiteral("c01"));
    // Lowercase typing is turned into capitals as the user types.
    QCOMPARE(id->text(), QStringLiteral("C01")); // kept in capitals
    TypeText(form->Field(QStringLiteral("USE_NAME")), QStringLiteral("李四"));
    ButtonOf(form.get(), QStringLiteral("保存F8"))->click();
    // The saved user gets the default passcode, and the prompt shows it once. The stored value is
    // an Argon2id hash, checked with PasscodeMatches and the "$argon2id$" prefix, and the user is
    // marked to change it.
    QCOMPARE(prompts.takeTexts(), QStringList{QStringLiteral("新用户的口令是: qkzvbnty ")});
    QCOMPARE(RowText(QStringLiteral("SELECT USE_NAME, STOP_RIGHT, SYS_USER, CREATE_NAME FROM "
                                    "SYS_USER_TABLE WHERE USE_ID = 'C01'")),
             QStringLiteral("李四|有效|否|管理员"));
    QVERIFY(PasscodeMatches(QStringLiteral("C01"), QStringLiteral("qkzvbnty")));
    QVERIFY(MustChangePasscode(QStringLiteral("C01")));
    QVERIFY(RowText(QStringLiteral("SELECT USE_PASSWORD FROM SYS_USER_TABLE WHERE USE_ID = 'C01'"))
                .startsWith(QStringLiteral("$argon2id$")));

    // A second C01 is refused; while a user is edited his ID stays as it is.
    ButtonOf(form.get(), QStringLiteral("增加F5"))->click();
    form->Field(QStringLiteral("USE_ID"))->setText(QStringLiteral("C01"));
    form->Field(QStringLiteral("USE_NAME"))->setText(QStringLiteral("重复"));
    ButtonOf(form.get(), QStringLiteral("保存F8"))->click();
    QCOMPARE(prompts.takeTexts(), QStringList{QStringLiteral("用户编号重复")});
    ButtonOf(form.get(), QStringLiteral("取消F9"))->click();
    goTo(*form, QStringLiteral("B01"));
    ButtonOf(form.get(), QStringLiteral("编辑F6"))->click();
    // The `id` field fetched at the start is the same widget in edit mode, where it becomes
    // read-only.
    QVERIFY(id->isReadOnly());
    ButtonOf(form.get(), QStringLiteral("取消F9"))->click();
    QVERIFY(prompts.unexpected.isEmpty());
}

void UserFormTest::administratorsStay()
{
    TestDatabase db;
    ScriptedPrompter prompts;
    insertUsers();
    auto form = openForm();
    goTo(*form, QStringLiteral("A01"));
    ButtonOf(form.get(), QStringLiteral("编辑F6"))->click();
    // Stopping A01 is refused on save. The status combo goes back to active, and the query stays
    // in editing mode.
    form->StatusBox()->setCurrentText(QStringLiteral("停用"));
    ButtonOf(form.get(), QStringLiteral("保存F8"))->click();
    QCOMPARE(prompts.takeTexts(), QStringList{QStringLiteral("该用户是系统管理员,不能被停用")});
    QCOMPARE(form->StatusBox()->currentText(), QStringLiteral("有效"));
    QVERIFY(form->Query()->Editing());
    ButtonOf(form.get(), QStringLiteral("取消F9"))->click();

    // Deleting A01 is refused before any confirmation is asked, so no answer is queued. Only one
    // prompt appears, and the row remains.
    ButtonOf(form.get(), QStringLiteral("删除F7"))->click();
    QCOMPARE(prompts.takeTexts(), QStringList{QStringLiteral("该用户是系统管理员，不能被删除")});
    QCOMPARE(count(QStringLiteral("SELECT COUNT(*) FROM SYS_USER_TABLE WHERE USE_ID = 'A01'")), 1);
    // An operator can be stopped.
    goTo(*form, QStringLiteral("B01"));
    ButtonOf(form.get(), QStringLiteral("编辑F6"))->click();
    form->StatusBox()->setCurrentText(QStringLiteral("停用"));
    // Stopping the operator B01 saves without any prompt.
    ButtonOf(form.get(), QStringLiteral("保存F8"))->click();
    QCOMPARE(
        GetSQLValue(kDatabaseName,
                    QStringLiteral("SELECT STOP_RIGHT FROM SYS_USER_TABLE WHERE USE_ID='B01'")),
        QStringLiteral("停用"));
    QVERIFY(prompts.takeTexts().isEmpty());
}

void UserFormTest::administratorResetsAPasscode()
{
    TestDatabase db;
    ScriptedPrompter prompts;
    insertUsers();
    const QString b01 = QStringLiteral("B01");
    QVERIFY(StorePasscode(b01, QStringLiteral("mine1")));
    auto form = openForm();
    // The reset button is enabled only on a row other than the logged-on user's, and only while
    // the form is not editing.
    QAbstractButton* reset = ButtonOf(form.get(), QStringLiteral("重置口令"));
    // Not for oneself (that is the passcode window's job), nor while a row is typed in.
    goTo(*form, QStringLiteral("A01"));
    QVERIFY(!reset->isEnabled());
    goTo(*form, b01);
    QVERIFY(reset->isEnabled());
    ButtonOf(form.get(), QStringLiteral("编辑F6"))->click();
    QVERIFY(!reset->isEnabled());
    ButtonOf(form.get(), QStringLiteral("取消F9"))->click();
    QVERIFY(reset->isEnabled());

    const QString question = QStringLiteral("是否将用户 张三(B01) 的口令重置为初始口令 ?");
    // Answering no leaves B01's own passcode in place and sets no change flag.
    prompts.answers.enqueue(false);
    reset->click();
    QCOMPARE(prompts.takeTexts(), QStringList{question});
    QVERIFY(PasscodeMatches(b01, QStringLiteral("mine1")));
    QVERIFY(!MustChangePasscode(b01));

    // As for a new user: the default, hashed, to be changed at the next logon.
    prompts.answers.enqueue(true);
    reset->click();
    QCOMPARE(prompts.takeTexts(),
             (QStringList{question, QStringLiteral("用户 张三 的口令已重置为: qkzvbnty "
                                                   ",该用户下次登陆时必须修改口令")}));
    QVERIFY(!PasscodeMatches(b01, QStringLiteral("mine1")));
    QVERIFY(PasscodeMatches(b01, QStringLiteral("qkzvbnty")));
    QVERIFY(MustChangePasscode(b01));
    QVERIFY(RowText(QStringLiteral("SELECT USE_PASSWORD FROM SYS_USER_TABLE WHERE USE_ID = 'B01'"))
                .startsWith(QStringLiteral("$argon2id$")));

    // Deleted on another desk meanwhile: nothing was reset, and it says so.
    QVERIFY(
        RunSQL(kDatabaseName, QStringLiteral("DELETE FROM SYS_USER_TABLE WHERE USE_ID = 'B01'")));
    prompts.answers.enqueue(true);
    reset->click();
    QCOMPARE(prompts.takeTexts(),
             (QStringList{question,
                          QStringLiteral("口令没有重置:没有找到该用户,可能已被其它用户删除")}));
    QCOMPARE(count(QStringLiteral("SELECT COUNT(*) FROM SYS_USER_TABLE WHERE USE_ID = 'B01'")), 0);
    QVERIFY(prompts.unexpected.isEmpty());
}

void UserFormTest::deletingTakesRightsAndLayouts()
{
    TestDatabase db;
    ScriptedPrompter prompts;
    insertUsers();
    auto form = openForm();
    goTo(*form, QStringLiteral("B01"));
    const QString rightsOfB =
        QStringLiteral("SELECT COUNT(*) FROM SYS_RIGHT_TABLE WHERE USE_ID='B01'");
    const QString layoutsOfB =
        QStringLiteral("SELECT COUNT(*) FROM SYS_DBGRID_SET_TABLE WHERE USE_ID='B01'");
    // Declining the confirmation leaves B01's rights and layout untouched.
    prompts.answers.enqueue(false);
    ButtonOf(form.get(), QStringLiteral("删除F7"))->click();
    QCOMPARE(prompts.takeTexts(), QStringList{QStringLiteral("请确认是否删除 ?")});
    QCOMPARE(count(rightsOfB), 1);
    QCOMPARE(count(layoutsOfB), 1);

    // After accepting, B01's user row, rights and layouts are all gone. The form's list drops to
    // the single remaining user, and A01's right stays.
    prompts.answers.enqueue(true);
    ButtonOf(form.get(), QStringLiteral("删除F7"))->click();
    QCOMPARE(prompts.takeTexts(), QStringList{QStringLiteral("请确认是否删除 ?")});
    QCOMPARE(count(QStringLiteral("SELECT COUNT(*) FROM SYS_USER_TABLE WHERE USE_ID='B01'")), 0);
    QCOMPARE(count(rightsOfB), 0);
    QCOMPARE(count(layoutsOfB), 0);
    QCOMPARE(form->Query()->RecordCount(), 1);
    QCOMPARE(count(QStringLiteral("SELECT COUNT(*) FROM SYS_RIGHT_TABLE WHERE USE_ID='A01'")), 1);
}

void UserFormTest::rightsAreWrittenAtOnce()
{
    TestDatabase db;
    ScriptedPrompter prompts;
    insertUsers();
    auto form = openForm();
    // Page 1 is the rights page. While it is shown, the form's tool bar is disabled.
    form->Pages()->RequestPage(1);
    QVERIFY(!form->ToolBar()->isEnabled());
    TUserRightsPage* page = form->RightsPage();
    // Boxes 0 to 3 are, in order, the edit, browse, print and check rights. They stay disabled
    // until a program is chosen.
    QCheckBox* edit = page->Box(0);
    QCheckBox* browse = page->Box(1);
    QCheckBox* print = page->Box(2);
    QCheckBox* check = page->Box(3);
    choose(page->Users(), QStringLiteral("张三"));
    choose(page->Groups(), QStringLiteral("快递单据管理"));
    for (int i = 0; i < TUserRightsPage::kBoxCount; ++i)
        QVERIFY(!page->Box(i)->isEnabled()); // no program clicked yet
    choose(page->Programs(), QStringLiteral("快递名称录入编辑"));
    QVERIFY(edit->isEnabled() && browse->isEnabled() && print->isEnabled());
    QVERIFY(!check->isEnabled()); // the program offers no checking

    const QString row = QStringLiteral("SELECT ADD_RIGHT, BROWSE_RIGHT, PRINT_RIGHT, VERIFY_RIGHT "
                                       "FROM SYS_RIGHT_TABLE WHERE USE_ID='B01' AND PROGRAM_ID=2");
    // The first click inserts a row for B01 with print and browse set, while add and verify stay
    // empty.
    print->click(); // a user without a row for the program gets one
    QCOMPARE(RowText(row), QStringLiteral("|是|是|"));
    QVERIFY(browse->isChecked());
    browse->click(); // printing needs browsing
    QVERIFY(browse->isChecked());
    QCOMPARE(RowText(row), QStringLiteral("|是|是|"));
    // "Select all" sets the three enabled rights. "Invert" then writes 否 to those same three, and
    // the disabled check right stays empty.
    ButtonOf(form.get(), QStringLiteral("全选"))->click();
    QCOMPARE(RowText(row), QStringLiteral("是|是|是|"));
    ButtonOf(form.get(), QStringLiteral("反选"))->click();
    QCOMPARE(RowText(row), QStringLiteral("否|否|否|"));
    QVERIFY(!edit->isChecked() && !browse->isChecked() && !print->isChecked());
    // A right that could not be written is not shown as given.
    RefusedWrites noUpdates(QStringLiteral("SYS_RIGHT_TABLE"), QStringLiteral("UPDATE"));
    RefusedWrites noRows(QStringLiteral("SYS_RIGHT_TABLE"), QStringLiteral("INSERT"));
    print->click();
    QCOMPARE(prompts.takeTexts(), QStringList{QStringLiteral("用户权限保存过程发生错误")});
    QVERIFY(!print->isChecked() && !browse->isChecked());
    QCOMPARE(RowText(row), QStringLiteral("否|否|否|"));
    // Back to the list: the tool bar is there again.
    form->Pages()->RequestPage(0);
    QVERIFY(form->ToolBar()->isEnabled());
    QVERIFY(prompts.takeTexts().isEmpty());
}

void UserFormTest::findNarrowsTheList()
{
    TestDatabase db;
    ScriptedPrompter prompts;
    insertUsers();
    auto form = openForm();
    QCOMPARE(form->Query()->RecordCount(), 2);
    // The list never loads passcodes, neither at first nor after a find.
    auto holdsNoPasscode = [&form] {
        return !form->Query()->HasField(QStringLiteral("USE_PASSWORD")) &&
               !form->Query()->SQL.contains(QStringLiteral("USE_PASSWORD")) &&
               !form->Query()->SQL.contains(u'*');
    };
    QVERIFY(holdsNoPasscode());
    // This runs inside the find window that the find button opens. Choosing the 员工姓名 field with
    // the 相似 relation and the value 张 leaves one record, B01.
    OnNextModal("TKWFindSimpleForm", [](QWidget* w) {
        auto* find = static_cast<TKWFindSimpleForm*>(w);
        QCOMPARE(find->windowTitle(), QStringLiteral("用户查找窗口"));
        find->Input()->ChooseField(QStringLiteral("员工姓名"));
        find->Input()->ChooseRelation(QStringLiteral("相似"));
        find->Input()->SetValue(QStringLiteral("张"));
        ButtonOf(find, QStringLiteral("确定[F3]"))->click();
    });
    ButtonOf(form.get(), QStringLiteral("查找F10"))->click();
    QCOMPARE(prompts.takeTexts(), QStringList{QStringLiteral("共找到 1 个符合条件的纪录")});
    QCOMPARE(form->Query()->FieldText(QStringLiteral("USE_ID")), QStringLiteral("B01"));
    QVERIFY(holdsNoPasscode());
    // This second find starts from the field chosen the first time. Its "all data" button brings
    // the list back to both users.
    OnNextModal("TKWFindSimpleForm", [](QWidget* w) {
        // The window remembers the field chosen last time.
        auto* find = static_cast<TKWFindSimpleForm*>(w);
        QCOMPARE(find->Input()->FieldList()->currentItem()->text(), QStringLiteral("员工姓名"));
        ButtonOf(find, QStringLiteral("全部数据"))->click();
    });
    ButtonOf(form.get(), QStringLiteral("查找F10"))->click();
    QCOMPARE(prompts.takeTexts(), QStringList{QStringLiteral("共找到 2 个符合条件的纪录")});
    // Printing is the opener's: the main window hands the list to the report preview.
    bool printed = false;
    // The form calls PrintList instead of printing by itself, so this test only checks that the
    // hook is called.
    form->PrintList = [&printed] { printed = true; };
    ButtonOf(form.get(), QStringLiteral("打印F11"))->click();
    QVERIFY(printed);
}

void UserFormTest::menuAndClosing()
{
    TestDatabase db;
    ScriptedPrompter prompts;
    insertUsers();
    // Leftovers of a user removed elsewhere.
    QVERIFY(RunSQL(kDatabaseName,
                   QStringLiteral("INSERT INTO SYS_RIGHT_TABLE(USE_ID,COMPOSE_ID,PROGRAM_ID,"
                                  "BROWSE_RIGHT) VALUES('GONE',1,1,'是')")));
    // A non-system user who triggers the menu entry gets a no-right prompt, and no TUserForm is
    // created.
    AppGlobals.IsSysUser = false;
    TMainForm main;
    main.show();
    QAction* entry = MenuEntry(main, QStringLiteral("用户管理"));
    entry->trigger();
    QCOMPARE(prompts.takeTexts(), QStringList{QStringLiteral("您没有在程序\"用户管理\"中的权限")});
    QVERIFY(main.findChildren<TUserForm*>().isEmpty());

    AppGlobals.IsSysUser = true;
    // The Add tool is enabled before the change. This shows that its disabled state after closing
    // comes from the removed right.
    QVERIFY(main.ToolButton(TMainForm::Tool::Add)->isEnabled());
    entry->trigger();
    QCOMPARE(main.findChildren<TUserForm*>().size(), 1);
    TUserForm* form = main.findChildren<TUserForm*>().first();
    // The administrator takes away his own right to add records.
    form->Pages()->RequestPage(1);
    TUserRightsPage* page = form->RightsPage();
    choose(page->Users(), QStringLiteral("管理员"));
    choose(page->Groups(), QStringLiteral("快递单据管理"));
    // This is program 1, where A01's seeded row has the add right set, so box 0 starts checked.
    // Clicking it writes the change immediately.
    choose(page->Programs(), QStringLiteral("发件记录录入编辑"));
    QVERIFY(page->Box(0)->isChecked());
    page->Box(0)->click();
    form->close();
    // The form is deleted after close rather than at once, so QTRY_VERIFY polls until it is gone.
    // After that, the main window's Add, Edit and Delete tools are disabled.
    QTRY_VERIFY(main.findChildren<TUserForm*>().isEmpty());
    for (TMainForm::Tool tool :
         {TMainForm::Tool::Add, TMainForm::Tool::Edit, TMainForm::Tool::Delete})
        QVERIFY(!main.ToolButton(tool)->isEnabled());
    QCOMPARE(count(QStringLiteral("SELECT COUNT(*) FROM SYS_RIGHT_TABLE WHERE USE_ID='GONE'")), 0);
    QVERIFY(prompts.takeTexts().isEmpty());
}

KWFAST_TEST_MAIN(UserFormTest)
#include "tst_user_form.moc"
