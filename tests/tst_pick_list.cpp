/*
 * Drives the pick-list dialog TSelectEditForm against a fresh test database, with every prompt
 * captured by ScriptedPrompter so its text can be read back. One test walks a whole session by
 * keys: F5 adds a row, F8 saves it, F9 cancels it, F3 chooses the current row, and the search box
 * and the 全部数据 button filter and unfilter the list. A data-driven test opens the list for several
 * fields through PickValue, and a third checks that the search box takes real typing. Each test
 * builds its own database and prompter, so no state crosses tests.
 */
#include "buttons.h"
#include "controls/edits.h"
#include "controls/grid.h"
#include "data/connection.h"
#include "data/helpers.h"
#include "data/record_set.h"
#include "modal.h"
#include "records/pick_list.h"
#include "scripted_prompter.h"
#include "session/app_globals.h"
#include "sql_text.h"
#include "test_database.h"
#include "test_main.h"
#include "typing.h"

#include <QPushButton>
#include <QtTest>

class PickListTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void addSearchAndChoose();
    void everyFieldOpensItsList_data();
    void everyFieldOpensItsList();
    void searchBoxTakesTyping();
};

void PickListTest::addSearchAndChoose()
{
    TestDatabase db;
    ScriptedPrompter prompts;
    // Each row added below must carry this name in CREATE_NAME, checked after the saves.
    AppGlobals.UserName = QStringLiteral("王五");
    TSelectEditForm form;
    form.Prepare(QStringLiteral("TEXT_FIELD2"), QStringLiteral("收件省份"),
                 QStringLiteral("KW_CLIENT_TEXT_FIELD2_TABLE"));
    // The title is the caption passed to Prepare followed by a fixed suffix.
    QCOMPARE(form.windowTitle(), QStringLiteral("收件省份数据选择编辑窗口"));
    form.Query()->OpenData();
    form.show();
    QVERIFY(QTest::qWaitForWindowActive(&form));

    // F3 on an empty list is refused, because choosing needs a current record.
    QTest::keyClick(&form, Qt::Key_F3);
    QCOMPARE(prompts.takeTexts(), QStringList{QStringLiteral("必须选择一个记录")});

    // Four adds with 北京 twice, so three rows are stored and the fourth save meets the duplicate
    // check.
    for (const QString& province : {QStringLiteral("北京"), QStringLiteral("湖北"),
                                    QStringLiteral("上海"), QStringLiteral("北京")}) {
        QTest::keyClick(&form, Qt::Key_F5);
        // While a row is being added, the choose button is disabled and the value editor is shown
        // to take the typing.
        QVERIFY(!ButtonOf(&form, QStringLiteral("确定[F3]"))->isEnabled());
        QVERIFY(form.ValueEdit()->isVisible());
        TypeText(form.ValueEdit(), province);
        QTest::keyClick(&form, Qt::Key_F8);
    }
    // The second 北京 is refused and stays being added until cancelled.
    QCOMPARE(prompts.takeTexts(), QStringList{QStringLiteral("收件省份重复")});
    // The refused save leaves the dataset in insert state, so Escape cannot close the form; F9
    // cancels the pending row.
    QCOMPARE(form.Query()->State(), TDataSetState::dsInsert);
    QTest::keyClick(&form, Qt::Key_Escape);
    QCOMPARE(prompts.takeTexts(), QStringList{QStringLiteral("必须保存或取消新增、修改的数据")});
    QTest::keyClick(&form, Qt::Key_F9);
    QCOMPARE(ColumnText(QStringLiteral("SELECT DISTINCT CREATE_NAME FROM "
                                       "KW_CLIENT_TEXT_FIELD2_TABLE")),
             QStringList{QStringLiteral("王五")});
    // Three rows remain: 北京, 湖北 and 上海, with the duplicate never stored.
    QCOMPARE(GetSQLNumber(kDatabaseName,
                          QStringLiteral("SELECT COUNT(*) FROM KW_CLIENT_TEXT_FIELD2_TABLE")),
             3.0);

    // Searching one character lists every value containing it, in order.
    form.SearchBox()->setFocus();
    // "北" matches both 北京 and 湖北, and 北京 comes first.
    form.SearchBox()->setText(QStringLiteral("北"));
    QTest::keyClick(form.SearchBox(), Qt::Key_Return);
    QCOMPARE(form.Query()->RecordCount(), 2);
    QCOMPARE(form.Query()->FieldText(QStringLiteral("TEXT_FIELD2")), QStringLiteral("北京"));
    ButtonOf(&form, QStringLiteral("全部数据"))->click();
    QCOMPARE(form.Query()->RecordCount(), 3);
    // In the list's order the last of the three rows is 湖北, so F3 accepts the dialog with that
    // value.
    form.Query()->Last();
    QTest::keyClick(&form, Qt::Key_F3);
    QCOMPARE(form.result(), int(QDialog::Accepted));
    QCOMPARE(form.Value(), QStringLiteral("湖北"));
}

// Each row names a field and the table that holds its pick list; TEXT_FIELD1 and TEXT_FIELD9 are
// the ends of the numbered range.
void PickListTest::everyFieldOpensItsList_data()
{
    QTest::addColumn<QString>("field");
    QTest::addColumn<QString>("table");
    QTest::newRow("发货人") << "CLIENT_EMPLOYEE_NAME"
                            << "KW_CLIENT_EMPLOYEE_NAME_TABLE";
    QTest::newRow("first text field") << "TEXT_FIELD1"
                                      << "KW_CLIENT_TEXT_FIELD1_TABLE";
    QTest::newRow("last text field") << "TEXT_FIELD9"
                                     << "KW_CLIENT_TEXT_FIELD9_TABLE";
}

void PickListTest::everyFieldOpensItsList()
{
    QFETCH(QString, field);
    QFETCH(QString, table);
    TestDatabase db;
    ScriptedPrompter prompts;
    // A single row 李四, so the list opened for the field has exactly one value to choose.
    QVERIFY(RunSQL(kDatabaseName,
                   QStringLiteral("INSERT INTO %1(%2) VALUES('李四')").arg(table, field)));
    // The handler runs on the next TSelectEditForm shown modally and presses F3 to accept its
    // current row; PickValue opens that form and returns the chosen value.
    OnNextModal("TSelectEditForm", [](QWidget* w) { QTest::keyClick(w, Qt::Key_F3); });
    QCOMPARE(PickValue(field, QStringLiteral("发货人")), QStringLiteral("李四"));
    // Accepting a row of a non-empty list raises no prompt at all.
    QCOMPARE(prompts.takeTexts(), QStringList());
}

void PickListTest::searchBoxTakesTyping()
{
    TestDatabase db;
    ScriptedPrompter prompts;
    QVERIFY(RunSQL(kDatabaseName,
                   QStringLiteral("INSERT INTO KW_CLIENT_TEXT_FIELD2_TABLE(TEXT_FIELD2) VALUES "
                                  "('北京'),('湖北'),('上海')")));
    TSelectEditForm form;
    form.Prepare(QStringLiteral("TEXT_FIELD2"), QStringLiteral("收件省份"),
                 QStringLiteral("KW_CLIENT_TEXT_FIELD2_TABLE"));
    form.Query()->OpenData();
    form.show();
    QVERIFY(QTest::qWaitForWindowActive(&form));
    TKWEdit* search = form.SearchBox();
    QVERIFY(search->isVisible());
    QVERIFY(!search->isReadOnly());
    search->setFocus();
    search->selectAll();
    // The text is typed key by key rather than set, so the edit really receives the input;
    // selectAll first makes the typing replace any earlier text.
    TypeText(search, QStringLiteral("北"));
    QCOMPARE(search->text(), QStringLiteral("北"));
    QTest::keyClick(search, Qt::Key_Return);
    QCOMPARE(form.Query()->RecordCount(), 2);
    // Focus stays in the search box after Return.
    QCOMPARE(QApplication::focusWidget(), search);
    // Adding and cancelling leave it typeable.
    QTest::keyClick(&form, Qt::Key_F5);
    QTest::keyClick(&form, Qt::Key_F9);
    QVERIFY(!search->isReadOnly());
    QVERIFY(prompts.shown.isEmpty());
}

// Refusals abort the key's handler; the program's application catches that.
KWFAST_TEST_MAIN(PickListTest)
#include "tst_pick_list.moc"
