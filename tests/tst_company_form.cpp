/*
 * Qt Test cases drive the sender form TCompanyForm with simulated function keys, then check its
 * widgets and the SYS_COMPANY_TABLE row in a temporary database: F5 adds, F6 edits, F8 saves, F9
 * cancels and F12 closes. Each case first builds a TestDatabase and a ScriptedPrompter, then seeds
 * the right row with grantCompanyRight and, where needed, the sender row with insertSender, and
 * only then opens the form or TMainForm. The prompter collects every message text, so the cases
 * compare prompts exactly and check that none were shown otherwise. The last two cases go through
 * the main window's menu to check the program right and the title change after a save.
 */
#include "app/main_form.h"
#include "buttons.h"
#include "controls/edits.h"
#include "data/connection.h"
#include "data/helpers.h"
#include "data/record_set.h"
#include "frame/main_frame.h"
#include "model/database_session.h"
#include "platform/clock.h"
#include "scripted_prompter.h"
#include "seam_guards.h"
#include "session/app_globals.h"
#include "test_database.h"
#include "test_main.h"
#include "typing.h"
#include "waybill/company_form.h"

#include <QAbstractButton>
#include <QClipboard>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QtTest>
#include <memory>

// Each private slot is one QtTest case; a slot with a _data twin runs once for each row that the
// twin adds.
class CompanyFormTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void fieldsShowAndSaveTheRow();
    void addingIsRefusedWhileTheRowExists();
    void addingTheFirstRow();
    void spacingMustBeANumber_data();
    void spacingMustBeANumber();
    void toolBarOffersNoDeleteFindOrPrint();
    void savingRenamesTheMainWindow();
    void menuNeedsTheProgramRight_data();
    void menuNeedsTheProgramRight();
};

namespace {

// The exact prompt menuNeedsTheProgramRight expects when the menu entry is refused; it is compared
// verbatim, so any change to the shown text must be made here too.
const char* const kNoRight = "您没有在程序\"发件人资料录入编辑\"中的权限";

// Seeds the single sender row that the editing cases start from; its values are the stored column
// of fieldsShowAndSaveTheRow, and its spacing of 3 is what a refused save must leave in place.
void insertSender()
{
    // QVERIFY returns only from this helper on failure, so the calling case records the failure
    // but keeps running.
    QVERIFY(RunSQL(kDatabaseName,
                   QStringLiteral("INSERT INTO SYS_COMPANY_TABLE(COMPANY_ID,COMPANY_NAME,"
                                  "COMPANY_EMPLOYEE_NAME,COMPANY_ADDRESS,COMPANY_POSTCODE,"
                                  "COMPANY_PHONE,COMPANY_HANDSET_PHONE,COMPANY_CITY,"
                                  "COMPANY_PROVINCE,COMPANY_POSTCODE_WIDTH,NOTE) VALUES("
                                  "'000001','凯维','李四','解放路1号','310000','0571-1234',"
                                  "'13900001111','杭州','浙江',3,'早班')")));
}

// User A01 logs on with the add right on a program of 快递单据管理 (3 is
// 发件人资料录入编辑) and the given browse right.
void grantCompanyRight(int program, const QString& browse)
{
    // UserID must equal the USE_ID in the inserted right row; COMPOSE_ID and ADD_RIGHT are fixed,
    // and only PROGRAM_ID and BROWSE_RIGHT vary between cases.
    AppGlobals.UserID = QStringLiteral("A01");
    QVERIFY(RunSQL(kDatabaseName,
                   QStringLiteral("INSERT INTO SYS_RIGHT_TABLE(USE_ID,COMPOSE_ID,PROGRAM_ID,"
                                  "ADD_RIGHT,BROWSE_RIGHT) VALUES('A01',1,%1,'是','%2')")
                       .arg(program)
                       .arg(browse)));
}

// Accepts any SQL expression, such as a concatenation or COUNT(*), and queries with no WHERE
// clause, which suits a table the cases keep to at most one row.
QString senderValue(const QString& column)
{
    return GetSQLValue(kDatabaseName,
                       QStringLiteral("SELECT %1 FROM SYS_COMPANY_TABLE").arg(column));
}

// The form has no parent and the unique_ptr is its only owner; if it never becomes active, only a
// warning is logged and the later checks of the case fail instead.
std::unique_ptr<TCompanyForm> openForm()
{
    auto form = std::make_unique<TCompanyForm>(nullptr);
    // Keeps a close (F12) from deleting the widget while the unique_ptr still holds it.
    form->setAttribute(Qt::WA_DeleteOnClose, false);
    form->show();
    if (!QTest::qWaitForWindowActive(form.get()))
        qWarning("the sender window did not become active");
    return form;
}

// Focusing and selecting everything first makes TypeText replace the field's whole content instead
// of adding to it.
void retype(TKWDBEdit* edit, const QString& text)
{
    edit->setFocus();
    edit->selectAll();
    TypeText(edit, text);
}

} // namespace

void CompanyFormTest::fieldsShowAndSaveTheRow()
{
    TestDatabase db;
    ScriptedPrompter prompts;
    // Pins the clock so that the saved EDIT_DATE can be compared with a known date.
    FixedClock clock(QDateTime(QDate(2024, 3, 13), QTime(9, 0)));
    grantCompanyRight(3, QStringLiteral("是"));
    AppGlobals.UserName = QStringLiteral("王五");
    insertSender();
    // Each entry links a label caption, the column its buddy edit is bound to, the value
    // insertSender stored and the value typed in edit mode.
    const struct
    {
        const char* caption;
        const char* column;
        const char* stored;
        const char* typed;
    } fields[] = {
        {"发件单位", "COMPANY_NAME", "凯维", "维达物流"},
        {"默认发件人", "COMPANY_EMPLOYEE_NAME", "李四", "赵六"},
        {"发件地址", "COMPANY_ADDRESS", "解放路1号", "中山路8号"},
        {"发件邮编", "COMPANY_POSTCODE", "310000", "200001"},
        {"发件电话", "COMPANY_PHONE", "0571-1234", "021-5678"},
        {"发件手机", "COMPANY_HANDSET_PHONE", "13900001111", "13800002222"},
        {"发件城市", "COMPANY_CITY", "杭州", "上海"},
        {"发件省份", "COMPANY_PROVINCE", "浙江", "上海市"},
        {"邮编间距", "COMPANY_POSTCODE_WIDTH", "3", "4.5"},
        {"备注", "NOTE", "早班", "晚班"},
    };
    auto form = openForm();
    QCOMPARE(form->windowTitle(), QStringLiteral("发件人资料编辑窗口"));
    QList<QLabel*> labels = form->findChildren<QLabel*>();
    for (const auto& f : fields) {
        const QString caption = QString::fromUtf8(f.caption);
        // Fields are found through their labels' buddies, so the check also covers the
        // label-to-field link.
        auto label = std::find_if(labels.cbegin(), labels.cend(),
                                  [&caption](const QLabel* l) { return l->text() == caption; });
        QVERIFY2(label != labels.cend(), f.caption);
        auto* edit = qobject_cast<TKWDBEdit*>((*label)->buddy());
        QVERIFY2(edit, f.caption);
        QCOMPARE(edit->DataField(), QString::fromLatin1(f.column));
        QCOMPARE(edit->text(), QString::fromUtf8(f.stored));
        // The form opens in browse mode, so every field stays read only until F6.
        QVERIFY(edit->isReadOnly()); // browsing
        // Beside its field, on the same line.
        QVERIFY((*label)->geometry().right() < edit->geometry().left());
        // Label and field centres within 4 pixels of each other count as the same line.
        QVERIFY(qAbs((*label)->geometry().center().y() - edit->geometry().center().y()) < 4);
    }
    // The float edit type is why "4.5" is accepted for the spacing and the trailing letter typed
    // below is dropped.
    QCOMPARE(form->Field(QStringLiteral("COMPANY_POSTCODE_WIDTH"))->EditType(),
             TEditTypes::etFloat);

    QTest::keyClick(form.get(), Qt::Key_F6);
    QCOMPARE(form->Query()->State(), TDataSetState::dsEdit);
    for (const auto& f : fields)
        retype(form->Field(QString::fromLatin1(f.column)), QString::fromUtf8(f.typed));
    // The spacing is a number of millimetres: letters do not go in.
    TypeText(form->Field(QStringLiteral("COMPANY_POSTCODE_WIDTH")), QStringLiteral("x"));
    QTest::keyClick(form.get(), Qt::Key_F8);
    QCOMPARE(form->Query()->State(), TDataSetState::dsBrowse);
    // Every column now holds its typed value; for the spacing that is 4.5, which shows the typed
    // "x" never reached the field.
    for (const auto& f : fields)
        QCOMPARE(senderValue(QString::fromLatin1(f.column)), QString::fromUtf8(f.typed));
    // A save stamps EDIT_NAME from AppGlobals.UserName and EDIT_DATE from the clock; the
    // concatenation checks both with one query.
    QCOMPARE(senderValue(QStringLiteral("EDIT_NAME || EDIT_DATE")),
             QStringLiteral("王五2024-03-13"));
    QVERIFY(prompts.shown.isEmpty());
}

// With the row already present, F5 gives one prompt and must not start an insert.
void CompanyFormTest::addingIsRefusedWhileTheRowExists()
{
    TestDatabase db;
    ScriptedPrompter prompts;
    grantCompanyRight(3, QStringLiteral("是"));
    insertSender();
    auto form = openForm();
    QTest::keyClick(form.get(), Qt::Key_F5);
    QCOMPARE(prompts.takeTexts(), QStringList{QStringLiteral("公司名称只能有一个")});
    QCOMPARE(form->Query()->State(), TDataSetState::dsBrowse);
    // The count stays at 1 and the field still shows the stored name, so no blank row was
    // appended.
    QCOMPARE(form->Query()->RecordCount(), 1);
    QCOMPARE(form->Field(QStringLiteral("COMPANY_NAME"))->text(), QStringLiteral("凯维"));
}

// Starts from an empty table, so F5 opens an insert.
void CompanyFormTest::addingTheFirstRow()
{
    TestDatabase db;
    ScriptedPrompter prompts;
    FixedClock clock(QDateTime(QDate(2024, 3, 13), QTime(9, 0)));
    grantCompanyRight(3, QStringLiteral("是"));
    AppGlobals.UserName = QStringLiteral("王五");
    auto form = openForm();
    QTest::keyClick(form.get(), Qt::Key_F5);
    QCOMPARE(form->Query()->State(), TDataSetState::dsInsert);
    retype(form->Field(QStringLiteral("COMPANY_NAME")), QStringLiteral("维达物流"));
    QTest::keyClick(form.get(), Qt::Key_F8);
    // A first row gets COMPANY_ID 000001, and its creator and date are stamped from the session
    // user and the fixed clock.
    QCOMPARE(senderValue(QStringLiteral("COMPANY_ID || COMPANY_NAME || CREATE_NAME || "
                                        "CREATE_DATE")),
             QStringLiteral("000001维达物流王五2024-03-13"));
    // The save also copies the new name into AppGlobals.CompanyName.
    QCOMPARE(AppGlobals.CompanyName, QStringLiteral("维达物流"));
    // The spacing is never typed here but is saved as 3.
    QCOMPARE(senderValue(QStringLiteral("COMPANY_POSTCODE_WIDTH")), QStringLiteral("3"));
    QTest::keyClick(form.get(), Qt::Key_F5); // now there is one
    QCOMPARE(prompts.takeTexts(), QStringList{QStringLiteral("公司名称只能有一个")});
}

// Covers a cleared spacing field and non-numeric text, each with its own refusal prompt.
void CompanyFormTest::spacingMustBeANumber_data()
{
    QTest::addColumn<QString>("pasted");
    QTest::addColumn<QString>("message");
    QTest::newRow("emptied") << ""
                             << "邮编间距必须有一个值";
    QTest::newRow("not a number") << "3毫米"
                                  << "邮编间距是错误的数据";
}

void CompanyFormTest::spacingMustBeANumber()
{
    QFETCH(QString, pasted);
    QFETCH(QString, message);
    TestDatabase db;
    ScriptedPrompter prompts;
    grantCompanyRight(3, QStringLiteral("是"));
    insertSender();
    auto form = openForm();
    QTest::keyClick(form.get(), Qt::Key_F6);
    TKWDBEdit* spacing = form->Field(QStringLiteral("COMPANY_POSTCODE_WIDTH"));
    spacing->setFocus();
    spacing->selectAll();
    // Delete clears the field; pasting instead of typing gets text past the key filter that drops
    // letters, so the check on save is what refuses it.
    QTest::keyClick(spacing, Qt::Key_Delete);
    QApplication::clipboard()->setText(pasted);
    spacing->paste();
    // Focus leaves the field before F8, so the check on the focus widget shows the refusal puts
    // focus back on the spacing field.
    form->Field(QStringLiteral("NOTE"))->setFocus();
    QTest::keyClick(form.get(), Qt::Key_F8);
    QCOMPARE(prompts.takeTexts(), QStringList{message});
    QCOMPARE(QApplication::focusWidget(), spacing);
    QCOMPARE(form->Query()->State(), TDataSetState::dsEdit);
    // The refused save leaves the form in edit mode and the stored spacing at 3.
    QCOMPARE(senderValue(QStringLiteral("COMPANY_POSTCODE_WIDTH")), QStringLiteral("3"));
}

void CompanyFormTest::toolBarOffersNoDeleteFindOrPrint()
{
    TestDatabase db;
    ScriptedPrompter prompts;
    grantCompanyRight(3, QStringLiteral("是"));
    insertSender();
    auto form = openForm();
    // Captions must match exactly, including the trailing space in the second navigation caption;
    // the flag says whether the button is expected to be visible.
    const std::pair<const char*, bool> buttons[] = {
        {"增加F5", true},  {"编辑F6", true},   {"删除F7", false},  {"保存F8", true},
        {"取消F9", true},  {"查找F10", false}, {"打印F11", false}, {"确认", false},
        {"头一条", true},  {"前一条 ", true},  {"下一条", true},   {"末一条", true},
        {"关闭F12", true},
    };
    for (const auto& [caption, shown] : buttons)
        QVERIFY2(ButtonOf(form.get(), QString::fromUtf8(caption))->isVisible() == shown, caption);
    // Their keys do nothing either: the row stays.
    for (Qt::Key key : {Qt::Key_F7, Qt::Key_F10, Qt::Key_F11})
        QTest::keyClick(form.get(), key);
    // Pressing the hidden buttons' keys must leave the form browsing and the row in place.
    QCOMPARE(form->Query()->State(), TDataSetState::dsBrowse);
    QCOMPARE(senderValue(QStringLiteral("COUNT(*)")), QStringLiteral("1"));
    QVERIFY(prompts.shown.isEmpty());
    // With one row the next-record button cannot move and shows a prompt instead.
    QTest::mouseClick(ButtonOf(form.get(), QStringLiteral("下一条")), Qt::LeftButton);
    QCOMPARE(prompts.takeTexts(), QStringList{QStringLiteral("已到最后一个纪录")});
}

// Runs through the real main window to check that a save renames it and that the menu opens only
// one copy of the form.
void CompanyFormTest::savingRenamesTheMainWindow()
{
    TestDatabase db;
    ScriptedPrompter prompts;
    insertSender();
    grantCompanyRight(3, QStringLiteral("是"));
    OpenSession(); // as start-up does, after the settings above
    TMainForm main;
    main.show();
    // The main title is the company name followed by a fixed suffix.
    QCOMPARE(main.windowTitle(), QStringLiteral("凯维快递单打印系统"));
    QAction* entry = MenuEntry(main, QStringLiteral("发件人资料录入编辑"));
    QVERIFY(entry);
    entry->trigger();
    entry->trigger(); // the open window comes to the front, no second copy
    const QList<TCompanyForm*> forms = main.findChildren<TCompanyForm*>();
    QCOMPARE(forms.size(), 1);
    // The frame counts one open window after the two triggers.
    QCOMPARE(main.Frame()->OpenWindowCount(), 1);
    TCompanyForm* form = forms.first();
    QVERIFY(QTest::qWaitForWindowActive(form));
    TKWDBEdit* name = form->Field(QStringLiteral("COMPANY_NAME"));

    // Cancelled and refused changes leave the name alone.
    QTest::keyClick(form, Qt::Key_F6);
    retype(name, QStringLiteral("维达物流"));
    QTest::keyClick(form, Qt::Key_F9);
    // F9 cancels the edit and restores the stored name.
    QCOMPARE(name->text(), QStringLiteral("凯维"));
    QTest::keyClick(form, Qt::Key_F6);
    retype(name, QString(21, QChar(u'长'))); // 42 bytes, the column holds 40
    // Typing stops at 20 characters, 40 bytes at 2 bytes each, one short of the 21 typed.
    QCOMPARE(name->text(), QString(20, QChar(u'长')));
    // Too long a value that comes without keys is refused by the save.
    name->setText(QString(21, QChar(u'长')));
    QTest::keyClick(form, Qt::Key_F8);
    // The refusal names the field by its caption, and the form stays in edit mode.
    QCOMPARE(prompts.takeTexts(), QStringList{QStringLiteral("数据太大,不能保存数据: 发件单位")});
    QCOMPARE(form->Query()->State(), TDataSetState::dsEdit);
    QCOMPARE(main.windowTitle(), QStringLiteral("凯维快递单打印系统"));
    // Neither the title nor the global name changes until a save succeeds.
    QCOMPARE(AppGlobals.CompanyName, QStringLiteral("凯维"));

    retype(name, QStringLiteral("维达物流"));
    QTest::keyClick(form, Qt::Key_F8);
    QCOMPARE(AppGlobals.CompanyName, QStringLiteral("维达物流"));
    // A successful save updates the global name and rebuilds the main title from it.
    QCOMPARE(main.windowTitle(), QStringLiteral("维达物流快递单打印系统"));
    QCOMPARE(senderValue(QStringLiteral("COMPANY_NAME")), QStringLiteral("维达物流"));

    QTest::keyClick(form, Qt::Key_F12);
    // QTRY_COMPARE polls because the count may drop only after the close has been handled by the
    // event loop.
    QTRY_COMPARE(main.Frame()->OpenWindowCount(), 0);
    QVERIFY(prompts.shown.isEmpty());
}

// Three ways of lacking the right: no right row at all, browse set to no on program 3, and a right
// on program 1 only.
void CompanyFormTest::menuNeedsTheProgramRight_data()
{
    QTest::addColumn<int>("program");
    QTest::addColumn<QString>("browse");
    QTest::newRow("no rights row") << 0 << "";
    QTest::newRow("browse right off") << 3 << "否";
    QTest::newRow("only another program's right") << 1 << "是";
}

void CompanyFormTest::menuNeedsTheProgramRight()
{
    QFETCH(int, program);
    QFETCH(QString, browse);
    TestDatabase db;
    ScriptedPrompter prompts;
    // Set here because the no-rights-row case skips grantCompanyRight, which would otherwise set
    // it.
    AppGlobals.UserID = QStringLiteral("A01");
    insertSender();
    // Program 0 means no right row is inserted.
    if (program)
        grantCompanyRight(program, browse);
    TMainForm main;
    main.show();
    MenuEntry(main, QStringLiteral("发件人资料录入编辑"))->trigger();
    QCOMPARE(prompts.takeTexts(), QStringList{QString::fromUtf8(kNoRight)});
    // A refused entry creates no form and the frame counts no open window.
    QVERIFY(main.findChildren<TCompanyForm*>().isEmpty());
    QCOMPARE(main.Frame()->OpenWindowCount(), 0);
}

// A refused save aborts the key's handler; the program's application catches that.
KWFAST_TEST_MAIN(CompanyFormTest)
#include "tst_company_form.moc"
