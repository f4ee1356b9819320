/*
 * Drives start-up against a test database: the data module's reaction to missing connection
 * settings, the administrator count, the enrolment window's checks, keys and writes, and the logon
 * window's admission, back-off, failure log and forced passcode change. Helpers in the anonymous
 * namespace insert users with raw SQL, read single values and the failure log, and fill form
 * fields directly. Scripted prompts are drained with takeTexts after each step, so each comparison
 * sees only that step's messages. OnNextModal answers the modal windows that a confirmation opens.
 * Session state is read back through AppGlobals after each logon or enrolment.
 */
#include "app/data_module.h"
#include "app/enrol_form.h"
#include "app/logon_failures.h"
#include "app/logon_form.h"
#include "app/startup.h"
#include "app/translations.h"
#include "data/connection.h"
#include "data/helpers.h"
#include "data/passcodes.h"
#include "frame/password_form.h"
#include "frame/set_auto_id_form.h"
#include "modal.h"
#include "model/settings.h"
#include "scripted_prompter.h"
#include "seam_guards.h"
#include "session/app_globals.h"
#include "sql_text.h"
#include "test_database.h"
#include "typing.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QSysInfo>
#include <QTemporaryDir>
#include <QtTest>

class StartupTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void missingAliasEndsStartup();
    void firstRunNeedsAnAdministrator();
    void enrolmentChecks_data();
    void enrolmentChecks();
    void enrolmentWritesSenderUserAndRights();
    void enrolmentUpdatesExistingSenderAndReplacesUser();
    void enrolmentKeys();
    void logonAdmitsAnActiveUser();
    void fourthFailedLogonEnds();
    void defaultPasscodeMustBeChanged_data();
    void defaultPasscodeMustBeChanged();
    void disabledUserCannotLogOn();
    void standardDialogsSpeakChinese();
};

namespace {

void insertUser(const QString& id, const QString& name, const QString& password,
                const QString& sysUser, const QString& state)
{
    // Each value is wrapped by QuotedStr before it goes into the statement; the passcode is
    // written exactly as passed, unhashed, as an older database would hold it.
    QVERIFY(
        RunSQL(kDatabaseName,
               QStringLiteral("INSERT INTO SYS_USER_TABLE(USE_ID,USE_NAME,USE_PASSWORD,SYS_USER,"
                              "STOP_RIGHT) VALUES(%1,%2,%3,%4,%5)")
                   .arg(QuotedStr(id), QuotedStr(name), QuotedStr(password), QuotedStr(sysUser),
                        QuotedStr(state))));
}

QString value(const QString& sql)
{
    // Runs the query on the test database and returns its result as text; callers build queries
    // that yield one value, such as COUNT(*) or concatenated columns.
    return GetSQLValue(kDatabaseName, sql);
}

QString storedPasscode(const QString& id)
{
    return value(QStringLiteral("SELECT USE_PASSWORD FROM SYS_USER_TABLE WHERE USE_ID = %1")
                     .arg(QuotedStr(id)));
}

QStringList logonFailureLog()
{
    QFile log(LogonFailureLogPath());
    // A missing or unreadable log counts as no failures, so a clean run compares equal to an empty
    // list.
    if (!log.open(QIODevice::ReadOnly | QIODevice::Text))
        return {};
    // One entry per line; SkipEmptyParts drops the empty piece after the final newline.
    return QString::fromUtf8(log.readAll()).split(u'\n', Qt::SkipEmptyParts);
}

// Shows the logon window and types an ID and a passcode into it.
void typeLogon(TLogonForm& form, const QString& id, const QString& passcode)
{
    // Text is set directly rather than typed, so no key handling or focus change runs before the
    // test presses a key.
    form.UserIDBox->setEditText(id);
    form.PasswordEdit->setText(passcode);
}

// Fills every field of the enrolment window.
void fillEnrolment(TEnrolForm& form, const QString& password, const QString& confirmation)
{
    // The apostrophe must reach the database as data; later queries match it with a doubled quote.
    form.CompanyEdit->setText(QStringLiteral("凯维贸易's"));
    form.SenderEdit->setText(QStringLiteral("李四"));
    form.PostcodeEdit->setText(QStringLiteral("200000"));
    form.PhoneEdit->setText(QStringLiteral("021-12345678"));
    form.MobileEdit->setText(QStringLiteral("13900000000"));
    form.AddressEdit->setText(QStringLiteral("上海市中山路1号"));
    form.CityEdit->setText(QStringLiteral("浦东"));
    form.ProvinceEdit->setText(QStringLiteral("上海"));
    // Typed in lower case; the edit turns it into upper case.
    form.UserIDEdit->setText(QStringLiteral("a01"));
    // Spaces on both sides, so the tests can see where the name is trimmed and where it is kept.
    form.UserNameEdit->setText(QStringLiteral(" 王五 "));
    form.PasswordEdit->setText(password);
    form.ConfirmEdit->setText(confirmation);
}

// Confirms the enrolment and answers the numbering window that follows it.
void confirmEnrolment(TEnrolForm& form)
{
    // The hook is registered before the click because the numbering window opens modally inside
    // the click and would otherwise hold the test there.
    OnNextModal("TSetAutoIDForm", [](QWidget* w) { static_cast<QDialog*>(w)->accept(); });
    QTest::mouseClick(form.ButtonOK, Qt::LeftButton);
}

} // namespace

void StartupTest::missingAliasEndsStartup()
{
    QTemporaryDir home;
    // An empty temporary home directory leaves no saved connection settings to be found.
    qputenv("KWFAST_HOME", home.path().toUtf8());
    ScriptedPrompter prompts;
    // Cleared first, so the check below proves that DataModuleCreate set it.
    AppGlobals.DBConnectFailed = false;
    DataModuleCreate();
    QVERIFY(AppGlobals.DBConnectFailed);
    const QStringList shown = prompts.takeTexts();
    // Exactly one message: both numbered hints arrive in a single prompt, joined by "\n\r".
    QCOMPARE(shown.size(), 1);
    QVERIFY(shown[0].startsWith(QStringLiteral("1.没有找到软件设置的数据库连接参数")));
    QVERIFY(shown[0].contains(QStringLiteral("重新打开软件。\n\r2.如果打勾后")));
}

void StartupTest::firstRunNeedsAnAdministrator()
{
    TestDatabase db;
    // AdministratorCount returns a double, hence 0.0 and 1.0.
    QCOMPARE(AdministratorCount(), 0.0);
    insertUser(QStringLiteral("U1"), QStringLiteral("甲"), QStringLiteral("1"),
               QStringLiteral("否"), QStringLiteral("有效"));
    // A user whose SYS_USER flag is 否 does not count.
    QCOMPARE(AdministratorCount(), 0.0);
    insertUser(QStringLiteral("U2"), QStringLiteral("乙"), QStringLiteral("1"),
               QStringLiteral("是"), QStringLiteral("停用"));
    // The stop state does not exclude a user: U2 is 停用 yet counts because its flag is 是.
    QCOMPARE(AdministratorCount(), 1.0);
}

void StartupTest::enrolmentChecks_data()
{
    // emptied is the accessible name of the field blanked, message the single prompt expected,
    // focused the accessible name of the widget that must hold focus afterwards.
    QTest::addColumn<QString>("emptied");
    QTest::addColumn<QString>("message");
    QTest::addColumn<QString>("focused");
    QTest::newRow("company") << "发件单位"
                             << "必须输入发件单位，如果没发件单位可以输入发件人"
                             << "发件单位";
    QTest::newRow("sender") << "默认发件人"
                            << "必须输入默认发件人"
                            << "默认发件人";
    QTest::newRow("postcode") << "发件邮编"
                              << "必须输入发件邮编"
                              << "发件邮编";
    QTest::newRow("address") << "发件地址"
                             << "必须输入发件地址"
                             << "发件地址";
    QTest::newRow("user id") << "用户编号"
                             << "必须输入用户编号"
                             << "用户编号";
    QTest::newRow("user name") << "用户姓名"
                               << "必须输入用户姓名"
                               << "用户姓名";
    QTest::newRow("passcode") << "口令"
                              << "必须输入用户口令"
                              << "口令";
    QTest::newRow("confirmation") << "口令确认"
                                  << "必须确认用户口令"
                                  << "口令确认";
    // This row blanks nothing, so the filled abc/abd pair fails, and focus goes to the passcode
    // field, not to the confirmation.
    QTest::newRow("mismatch") << ""
                              << "口令确认错误"
                              << "口令";
}

void StartupTest::enrolmentChecks()
{
    QFETCH(QString, emptied);
    QFETCH(QString, message);
    QFETCH(QString, focused);
    TestDatabase db;
    ScriptedPrompter prompts;
    TEnrolForm form;
    form.show();
    QVERIFY(QTest::qWaitForWindowActive(&form));
    // Passcode and confirmation differ on purpose; rows that blank a field first make them match,
    // so only the blanked field fails.
    fillEnrolment(form, QStringLiteral("abc"), QStringLiteral("abd"));
    if (!emptied.isEmpty()) {
        form.ConfirmEdit->setText(QStringLiteral("abc"));
        for (QLineEdit* edit : form.findChildren<QLineEdit*>())
            if (edit->accessibleName() == emptied)
                edit->setText(QStringLiteral("   "));
    }
    // Telephone, mobile, city and province may stay empty.
    form.PhoneEdit->clear();
    form.CityEdit->clear();
    // One message per click: the first failing check is the only one reported.
    QTest::mouseClick(form.ButtonOK, Qt::LeftButton);
    QCOMPARE(prompts.takeTexts(), QStringList{message});
    QCOMPARE(QApplication::focusWidget()->accessibleName(), focused);
    QVERIFY(form.isVisible());
    // A refused enrolment writes no administrator.
    QCOMPARE(AdministratorCount(), 0.0);
}

void StartupTest::enrolmentWritesSenderUserAndRights()
{
    TestDatabase db;
    ScriptedPrompter prompts;
    insertUser(QStringLiteral("OLD"), QStringLiteral("旧"), QStringLiteral("1"),
               QStringLiteral("否"), QStringLiteral("有效"));
    // An existing user with one right row shows that enrolment removes other users' rights but
    // keeps the users.
    QVERIFY(RunSQL(kDatabaseName, QStringLiteral("INSERT INTO SYS_RIGHT_TABLE(USE_ID,COMPOSE_ID,"
                                                 "PROGRAM_ID,ADD_RIGHT) VALUES('OLD',1,1,'是')")));
    TEnrolForm form;
    form.show();
    // The passcode has spaces and the confirmation has none; they still match, and the login check
    // below shows pw1 is what is stored.
    fillEnrolment(form, QStringLiteral(" pw1 "), QStringLiteral("pw1"));
    QCOMPARE(form.UserIDEdit->text(), QStringLiteral("A01")); // forced to upper case
    confirmEnrolment(form);

    // Accepted only after the numbering window was accepted by the hook.
    QCOMPARE(form.result(), int(QDialog::Accepted));
    // The confirmation stays on screen: it does not show the passcode.
    QCOMPARE(prompts.takeTexts(),
             QStringList{QStringLiteral("您的用户名称是： 王五 \n\r    用户编号是：A01\n\r    "
                                        "请记住您的口令       ")});
    // The new sender row gets ID 000001 and keeps the apostrophe.
    QCOMPARE(RowText(QStringLiteral("SELECT COMPANY_ID, COMPANY_NAME, COMPANY_EMPLOYEE_NAME, "
                                    "COMPANY_POSTCODE_WIDTH, COMPANY_CITY, COMPANY_PROVINCE FROM "
                                    "SYS_COMPANY_TABLE")),
             QStringLiteral("000001|凯维贸易's|李四|3|浦东|上海"));
    // The name is stored trimmed although the confirmation above showed it with its spaces; the
    // creator is the new user.
    QCOMPARE(value(QStringLiteral("SELECT USE_NAME || '|' || SYS_USER || '|' || STOP_RIGHT || "
                                  "'|' || CREATE_NAME || '|' || CREATE_DATE FROM "
                                  "SYS_USER_TABLE WHERE USE_ID = 'A01'")),
             QStringLiteral("王五|是|有效|王五|2024-03-05"));
    // Only the hashed form is kept, never the plain passcode.
    QVERIFY(storedPasscode(QStringLiteral("A01")).startsWith(QStringLiteral("$argon2id$")));
    QVERIFY(PasscodeMatches(QStringLiteral("A01"), QStringLiteral("pw1")));
    // Each right is encoded as COMPOSE_ID * 10 + PROGRAM_ID, so 11 is COMPOSE_ID 1 with PROGRAM_ID
    // 1 and 22 is COMPOSE_ID 2 with PROGRAM_ID 2: six rows, all with delete and currency rights.
    QCOMPARE(ColumnText(QStringLiteral("SELECT COMPOSE_ID * 10 + PROGRAM_ID FROM SYS_RIGHT_TABLE "
                                       "WHERE USE_ID = 'A01' AND DElETE_RIGHT = '是' AND "
                                       "CURRENCY_RIGHT = '是' ORDER BY COMPOSE_ID, PROGRAM_ID"))
                 .join(QLatin1Char(',')),
             QStringLiteral("11,12,13,14,21,22"));
    // The rights of every other user are gone; the other user stays.
    QCOMPARE(value(QStringLiteral("SELECT COUNT(*) FROM SYS_RIGHT_TABLE")), QStringLiteral("6"));
    // 6 is the six new rights alone, and 2 is OLD plus A01.
    QCOMPARE(value(QStringLiteral("SELECT COUNT(*) FROM SYS_USER_TABLE")), QStringLiteral("2"));

    // Enrolment also logs the new user in: the session globals hold the enrolled user and company.
    QVERIFY(AppGlobals.IsSysUser);
    QCOMPARE(AppGlobals.UserID, QStringLiteral("A01"));
    QCOMPARE(AppGlobals.UserName, QStringLiteral("王五"));
    QCOMPARE(AppGlobals.CompanyName, QStringLiteral("凯维贸易's"));
    // The session's input method matches the saved setting.
    QCOMPARE(ReadRegString(QStringLiteral("KWfastImes")), AppGlobals.ImeName);
    QCOMPARE(AdministratorCount(), 1.0);
}

void StartupTest::enrolmentUpdatesExistingSenderAndReplacesUser()
{
    TestDatabase db;
    ScriptedPrompter prompts;
    // Two sender rows already exist, both with postcode width 5.
    for (const char* id : {"000001", "000002"})
        QVERIFY(RunSQL(kDatabaseName,
                       QStringLiteral("INSERT INTO SYS_COMPANY_TABLE(COMPANY_ID,COMPANY_NAME,"
                                      "COMPANY_POSTCODE_WIDTH) VALUES('%1','旧公司',5)")
                           .arg(QString::fromLatin1(id))));
    // A01 already exists, disabled and not an administrator.
    insertUser(QStringLiteral("A01"), QStringLiteral("旧名"), QStringLiteral("old"),
               QStringLiteral("否"), QStringLiteral("停用"));
    TEnrolForm form;
    form.show();
    fillEnrolment(form, QStringLiteral("pw"), QStringLiteral("pw"));
    confirmEnrolment(form);
    QCOMPARE(form.result(), int(QDialog::Accepted));
    // The confirmation's wording is checked in the previous test, so it is only drained here.
    prompts.takeTexts();
    // Both existing rows are updated in place and keep width 5 instead of getting 3; the quote is
    // doubled inside the SQL literal.
    QCOMPARE(value(QStringLiteral("SELECT COUNT(*) FROM SYS_COMPANY_TABLE WHERE COMPANY_NAME = "
                                  "'凯维贸易''s' AND COMPANY_CITY = '浦东' AND "
                                  "COMPANY_POSTCODE_WIDTH = 5")),
             QStringLiteral("2"));
    // The old name, state and flag are replaced by those of the enrolment.
    QCOMPARE(value(QStringLiteral("SELECT USE_NAME || STOP_RIGHT || SYS_USER FROM SYS_USER_TABLE")),
             QStringLiteral("王五有效是"));
}

void StartupTest::enrolmentKeys()
{
    TestDatabase db;
    ScriptedPrompter prompts;
    TEnrolForm form;
    form.show();
    QVERIFY(QTest::qWaitForWindowActive(&form));
    // Focus starts on the company field.
    QCOMPARE(QApplication::focusWidget(), form.CompanyEdit);
    QTest::keyClicks(form.CompanyEdit, QStringLiteral("Kaiwei"));
    // Return moves focus to the next field instead of confirming.
    QTest::keyClick(form.CompanyEdit, Qt::Key_Return);
    QCOMPARE(QApplication::focusWidget(), form.SenderEdit);
    QVERIFY(form.isVisible()); // Enter never confirms
    // F3 confirms like OK; with only the company filled in, the sender check is the one reported.
    QTest::keyClick(form.SenderEdit, Qt::Key_F3);
    QCOMPARE(prompts.takeTexts(), QStringList{QStringLiteral("必须输入默认发件人")});
    // Nothing longer than the column is taken: 40 bytes are 20 Chinese characters.
    TypeText(form.AddressEdit, QString(25, QChar(0x8DEF)));
    QCOMPARE(form.AddressEdit->text().size(), 20);
    // Esc neither closes the window nor ends the program; only 关闭F4 does.
    for (QWidget* w : std::initializer_list<QWidget*>{form.AddressEdit, form.ButtonOK, &form})
        QTest::keyClick(w, Qt::Key_Escape);
    QVERIFY(form.isVisible());
    // Esc leaves the typed text untouched as well.
    QCOMPARE(form.AddressEdit->text().size(), 20);
    // F4 closes from any field with Rejected.
    QTest::keyClick(form.SenderEdit, Qt::Key_F4);
    QCOMPARE(form.result(), int(QDialog::Rejected));
    QVERIFY(!form.isVisible());
}

void StartupTest::logonAdmitsAnActiveUser()
{
    TestDatabase db;
    ScriptedPrompter prompts;
    insertUser(QStringLiteral("A01"), QStringLiteral("王五"), QStringLiteral("pw"),
               QStringLiteral("是"), QStringLiteral("有效"));
    insertUser(QStringLiteral("B02"), QStringLiteral("赵六"), QStringLiteral("x"),
               QStringLiteral("否"), QStringLiteral("停用"));
    // The saved input method that the logon must copy into the session.
    WriteRegString(QStringLiteral("KWfastImes"), QStringLiteral("fcitx5"));

    TLogonForm form;
    // B02 is disabled, so the ID list holds A01 alone.
    QCOMPARE(form.UserIDBox->count(), 1); // only active users are offered
    form.show();
    QVERIFY(QTest::qWaitForWindowActive(&form));
    QCOMPARE(QApplication::focusWidget(), form.UserIDBox);
    // The ID is typed with spaces around it and still admits A01.
    QTest::keyClicks(form.UserIDBox, QStringLiteral(" A01 "));
    // Return on the ID box moves focus to the passcode.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    QCOMPARE(QApplication::focusWidget(), form.PasswordEdit);
    QTest::keyClicks(form.PasswordEdit, QStringLiteral("pw"));
    QTest::keyClick(form.PasswordEdit, Qt::Key_F3);

    QCOMPARE(form.result(), int(QDialog::Accepted));
    QCOMPARE(AppGlobals.UserID, QStringLiteral("A01"));
    QCOMPARE(AppGlobals.UserName, QStringLiteral("王五"));
    QVERIFY(AppGlobals.IsSysUser);
    QCOMPARE(AppGlobals.ImeName, QStringLiteral("fcitx5"));
    // A successful logon shows no prompt at all.
    QVERIFY(prompts.shown.isEmpty());

    // The plain passcode of an older database logged on once; only its hash
    // is kept now, and it still admits him.
    QVERIFY(storedPasscode(QStringLiteral("A01")).startsWith(QStringLiteral("$argon2id$")));
    // The second logon is checked against the hash stored by the first one.
    TLogonForm again;
    again.show();
    QVERIFY(QTest::qWaitForWindowActive(&again));
    typeLogon(again, QStringLiteral("A01"), QStringLiteral("pw"));
    QTest::keyClick(again.PasswordEdit, Qt::Key_F3);
    QCOMPARE(again.result(), int(QDialog::Accepted));
    QVERIFY(prompts.shown.isEmpty());
    // Successful logons add nothing to the failure log.
    QVERIFY(logonFailureLog().isEmpty());
}

void StartupTest::fourthFailedLogonEnds()
{
    TestDatabase db;
    ScriptedPrompter prompts;
    insertUser(QStringLiteral("A01"), QStringLiteral("王五"), QStringLiteral("pw"),
               QStringLiteral("是"), QStringLiteral("有效"));
    const QDateTime start(QDate(2024, 3, 5), QTime(9, 0));
    // The fixed clock supplies the times the logon uses and is moved by hand between tries, so the
    // back-off is checked without waiting.
    FixedClock clock(start);
    TLogonForm form;
    form.show();
    QVERIFY(QTest::qWaitForWindowActive(&form));
    // An injection-shaped passcode must fail like any wrong one and never appear in the log.
    typeLogon(form, QStringLiteral("A01"), QStringLiteral("' OR '1'='1"));
    // Each failure makes the next try wait longer: none after the first,
    // 1 s after the second, 2 s after the third.
    QDateTime now = start;
    // Clock trace: first failure at 09:00:00, no wait; second failure at 09:00:00, early try
    // refused, clock to 09:00:01; third failure there, early try refused, clock to 09:00:03, where
    // the fourth failure ends the logon.
    for (const int wait : {0, 1, 2}) {
        QTest::keyClick(form.PasswordEdit, Qt::Key_F3);
        QCOMPARE(prompts.takeTexts(), QStringList{QStringLiteral("错误的用户编号或错误的口令")});
        QVERIFY(form.isVisible());
        // After each failure focus returns to the ID box.
        QCOMPARE(QApplication::focusWidget(), form.UserIDBox);
        if (wait > 0) {
            // Too early: refused without a try, even with the right passcode.
            form.PasswordEdit->setText(QStringLiteral("pw"));
            QTest::keyClick(form.PasswordEdit, Qt::Key_F3);
            QCOMPARE(prompts.takeTexts(),
                     QStringList{QStringLiteral("登陆失败次数过多,请%1秒后再试").arg(wait)});
            QVERIFY(form.isVisible());
            // Back to the wrong passcode, so the next real try fails.
            form.PasswordEdit->setText(QStringLiteral("' OR '1'='1"));
        }
        now = now.addSecs(wait);
        // The clock moves only after the early try, so that try always falls inside the wait.
        clock.set(now);
    }
    // The fourth failure closes the window with Rejected instead of prompting for another try.
    QTest::keyClick(form.PasswordEdit, Qt::Key_F3);
    QCOMPARE(prompts.takeTexts(), QStringList{QStringLiteral("您可能是非法的用户,不能登陆系统")});
    QCOMPARE(form.result(), int(QDialog::Rejected));
    QVERIFY(!form.isVisible());

    // Every failure is logged with time, desk and the ID typed, never the
    // passcode.
    const QStringList log = logonFailureLog();
    // Four lines are the three loop failures plus the last one; the two refused early tries are
    // not logged.
    QCOMPARE(log.size(), 4);
    // Tab-separated fields: time, host name, then the ID typed.
    QCOMPARE(log.first(),
             QStringLiteral("2024-03-05 09:00:00\t%1\tA01").arg(QSysInfo::machineHostName()));
    QCOMPARE(log.last(),
             QStringLiteral("2024-03-05 09:00:03\t%1\tA01").arg(QSysInfo::machineHostName()));
    // The passcode typed contains OR, so its absence shows the passcode was not written.
    for (const QString& line : log)
        QVERIFY(!line.contains(QStringLiteral("OR")));
}

void StartupTest::defaultPasscodeMustBeChanged_data()
{
    QTest::addColumn<bool>("changes");
    QTest::newRow("chooses his own") << true;
    QTest::newRow("closes the window") << false;
}

void StartupTest::defaultPasscodeMustBeChanged()
{
    QFETCH(bool, changes);
    TestDatabase db;
    ScriptedPrompter prompts;
    // As the user window makes a new user.
    insertUser(QStringLiteral("C01"), QStringLiteral("李四"), QString(), QStringLiteral("否"),
               QStringLiteral("有效"));
    // Storing the default passcode leaves the account flagged for a change, as the next check
    // confirms.
    QVERIFY(StorePasscode(QStringLiteral("C01"), QLatin1String(kDefaultPasscode)));
    QVERIFY(MustChangePasscode(QStringLiteral("C01")));

    TLogonForm form;
    form.show();
    QVERIFY(QTest::qWaitForWindowActive(&form));
    typeLogon(form, QStringLiteral("C01"), QLatin1String(kDefaultPasscode));
    bool opened = false;
    QPoint offCentre; // of the passcode window from the logon window's centre
    // The hook runs when the passcode window opens inside the logon's F3 handling; it records the
    // offset, then either fills and confirms with F3 or closes with F4.
    OnNextModal("TPasswordChangeForm", [&](QWidget* w) {
        opened = true;
        auto* change = static_cast<TPasswordChangeForm*>(w);
        offCentre = change->frameGeometry().center() - form.frameGeometry().center();
        if (!changes) {
            QTest::keyClick(change, Qt::Key_F4);
            return;
        }
        change->OldPassword->setText(QLatin1String(kDefaultPasscode));
        change->NewPassword->setText(QStringLiteral("mine1"));
        change->ConfirmPassword->setText(QStringLiteral("mine1"));
        QTest::keyClick(change, Qt::Key_F3);
    });
    QTest::keyClick(form.PasswordEdit, Qt::Key_F3);
    QVERIFY(opened);
    // Over the logon window, where the operator looks.
    QVERIFY2(offCentre.manhattanLength() <= 10,
             qPrintable(QStringLiteral("%1,%2").arg(offCentre.x()).arg(offCentre.y())));
    // Polls until the logon window has hidden.
    QTRY_VERIFY(!form.isVisible());
    const QString first = QStringLiteral("您的口令是初始口令,请先修改口令");
    if (changes) {
        // Two prompts in order: the forced-change notice, then the outcome.
        QCOMPARE(prompts.takeTexts(), (QStringList{first, QStringLiteral("口令改变成功")}));
        QCOMPARE(form.result(), int(QDialog::Accepted));
        QCOMPARE(AppGlobals.UserID, QStringLiteral("C01"));
        QVERIFY(!MustChangePasscode(QStringLiteral("C01")));
        // The new passcode replaces the default and clears the change flag.
        QVERIFY(PasscodeMatches(QStringLiteral("C01"), QStringLiteral("mine1")));
    } else {
        QCOMPARE(prompts.takeTexts(),
                 (QStringList{first, QStringLiteral("没有修改初始口令,不能登陆系统")}));
        QCOMPARE(form.result(), int(QDialog::Rejected));
        // Refusal leaves no user in the session and the flag still set.
        QVERIFY(AppGlobals.UserID.isEmpty());
        QVERIFY(MustChangePasscode(QStringLiteral("C01")));
    }
}

void StartupTest::disabledUserCannotLogOn()
{
    TestDatabase db;
    ScriptedPrompter prompts;
    insertUser(QStringLiteral("B02"), QStringLiteral("赵六"), QStringLiteral("x"),
               QStringLiteral("是"), QStringLiteral("停用"));
    TLogonForm form;
    form.show();
    form.UserIDBox->setEditText(QStringLiteral("B02"));
    form.PasswordEdit->setText(QStringLiteral("x"));
    // A disabled user with the right passcode gets the same message as a wrong passcode, so the
    // reply does not tell the two apart.
    QTest::mouseClick(form.ButtonOK, Qt::LeftButton);
    QCOMPARE(prompts.takeTexts(), QStringList{QStringLiteral("错误的用户编号或错误的口令")});
    // Cancel then closes the window with Rejected.
    QTest::mouseClick(form.ButtonCancel, Qt::LeftButton);
    QCOMPARE(form.result(), int(QDialog::Rejected));
}

void StartupTest::standardDialogsSpeakChinese()
{
    // Last here: Qt's texts stay Chinese for the rest of the run.
    QVERIFY(InstallQtTranslations());
    // Qt's own widget dialog is forced, so its labels exist as child widgets that can be found by
    // object name.
    QFileDialog files(nullptr, QString(), QDir::tempPath());
    files.setOption(QFileDialog::DontUseNativeDialog);
    QCOMPARE(files.findChild<QLabel*>(QStringLiteral("lookInLabel"))->text(),
             QStringLiteral("查找范围："));
    QCOMPARE(files.findChild<QLabel*>(QStringLiteral("fileNameLabel"))->text(),
             QStringLiteral("文件名称(&N)："));
    QCOMPARE(files.findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Open)->text(),
             QStringLiteral("打开(&O)"));
    // A string from another Qt context shows that the translation covers more than the dialog's
    // own texts.
    QCOMPARE(QCoreApplication::translate("QAbstractFileIconProvider", "Folder"),
             QStringLiteral("文件夹"));
    QLineEdit field;
    // createStandardContextMenu passes ownership of the menu to the caller, hence the unique_ptr.
    const std::unique_ptr<QMenu> menu(field.createStandardContextMenu());
    QStringList items;
    for (const QAction* action : menu->actions())
        items << action->text();
    // Only the copy action's presence is checked; on failure the message lists every item's text.
    QVERIFY2(items.join(u' ').contains(QStringLiteral("复制(&C)")), qPrintable(items.join(u' ')));
}

QTEST_MAIN(StartupTest)
#include "tst_startup.moc"
