/*
 * Exercises the shared window classes over a test database. A tool-bar window, a pop-up list and a
 * pop-up record editor are driven by key and button clicks, and their record set's state, enabled
 * buttons and collected prompts are checked after each step. Rights rows decide which editing
 * buttons a window enables. The keys map to actions: F5 adds, F6 edits, F8 saves, F9 cancels and
 * F12 closes, and a window refuses to close while a row is being added or edited. The last case
 * shows that exceptions from clicks, keys, connected slots and timers are caught where they enter
 * and shown as prompts, while Abort stays silent.
 */
#include "buttons.h"
#include "controls/data_source.h"
#include "controls/grid.h"
#include "controls/slot_guard.h"
#include "data/connection.h"
#include "data/errors.h"
#include "data/helpers.h"
#include "data/record_set.h"
#include "frame/window_family.h"
#include "scripted_prompter.h"
#include "session/app_globals.h"
#include "test_database.h"

#include <QAbstractButton>
#include <QLineEdit>
#include <QPushButton>
#include <QTableView>
#include <QVBoxLayout>
#include <QtTest>

class WindowFamilyTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void editingButtonsFollowTheAddRight_data();
    void editingButtonsFollowTheAddRight();
    void keysDriveTheRecordSet();
    void movingThroughRows();
    void popUpList();
    void popUpEditor();
    void errorsStopWhereTheyEnter();
};

namespace {

// A small tool-bar window over the users, as a derived window would be.
TKWDForm* userWindow(const QString& group, const QString& program)
{
    auto* form = new TKWDForm(nullptr);
    // The caller owns the window; with DeleteOnClose off, closing it only hides it, and the
    // unique_ptr frees it later.
    form->setAttribute(Qt::WA_DeleteOnClose, false);
    // Group and Program select the rights row behind the editing buttons; leaving both empty keeps
    // every button on, as the data rows show.
    form->Group = group;
    form->Program = program;
    form->Query()->SetTableName(QStringLiteral("SYS_USER_TABLE"));
    auto* id = new QLineEdit(form->Body());
    id->setObjectName(QStringLiteral("id"));
    // The bound line edit shows USE_ID and becomes writable on insert, as keysDriveTheRecordSet
    // checks.
    BindLineEdit(id, form->Query(), QStringLiteral("USE_ID"));
    auto* layout = new QVBoxLayout(form->Body());
    layout->addWidget(id);
    form->Query()->OpenData();
    form->show();
    return form;
}

} // namespace

void WindowFamilyTest::editingButtonsFollowTheAddRight_data()
{
    QTest::addColumn<QString>("program");
    QTest::addColumn<QString>("add");
    QTest::addColumn<bool>("enabled");
    // The seeded row sets edit and delete rights to 否, yet all three buttons are expected to
    // follow ADD_RIGHT alone.
    QTest::newRow("add right, no edit right") << "发件人资料录入编辑"
                                              << "是" << true;
    QTest::newRow("no add right") << "发件人资料录入编辑"
                                  << "否" << false;
    // With no program the window gets no group either, and all three buttons stay enabled.
    QTest::newRow("no program: everything") << ""
                                            << "否" << true;
}

void WindowFamilyTest::editingButtonsFollowTheAddRight()
{
    QFETCH(QString, program);
    QFETCH(QString, add);
    QFETCH(bool, enabled);
    TestDatabase db;
    // The user and the rights row are in place before the window is built.
    AppGlobals.UserID = QStringLiteral("A01");
    QVERIFY(
        RunSQL(kDatabaseName, QStringLiteral("INSERT INTO SYS_RIGHT_TABLE(USE_ID,COMPOSE_ID,"
                                             "PROGRAM_ID,ADD_RIGHT,EDIT_RIGHT,DElETE_RIGHT,"
                                             "BROWSE_RIGHT) VALUES('A01',1,3,'%1','否','否','是')")
                                  .arg(add)));
    std::unique_ptr<TKWDForm> form(
        userWindow(program.isEmpty() ? QString() : QStringLiteral("快递单据管理"), program));
    for (const char* caption : {"增加F5", "编辑F6", "删除F7"})
        QCOMPARE(ButtonOf(form.get(), QString::fromUtf8(caption))->isEnabled(), enabled);
    // In browse state nothing is pending, so save is off while close is on.
    QVERIFY(!ButtonOf(form.get(), QStringLiteral("保存F8"))->isEnabled());
    QVERIFY(ButtonOf(form.get(), QStringLiteral("关闭F12"))->isEnabled());
}

void WindowFamilyTest::keysDriveTheRecordSet()
{
    TestDatabase db;
    ScriptedPrompter prompts;
    std::unique_ptr<TKWDForm> form(userWindow(QString(), QString()));
    // Key clicks are sent only once the window is active.
    QVERIFY(QTest::qWaitForWindowActive(form.get()));
    auto* id = form->findChild<QLineEdit*>(QStringLiteral("id"));
    QTest::keyClick(form.get(), Qt::Key_F5);
    QCOMPARE(form->Query()->State(), TDataSetState::dsInsert);
    QVERIFY(!id->isReadOnly());
    id->setFocus();
    QTest::keyClicks(id, "U1");
    // close() returns false and the prompter shows why, so the typed row survives.
    QVERIFY(!form->close()); // not while a row is being added
    QCOMPARE(prompts.takeTexts(),
             QStringList{QStringLiteral("必须先保存或取消新增的数据或修改后的数据")});
    // F8 pressed inside the edit saves the row; the table then holds U1.
    QTest::keyClick(id, Qt::Key_F8);
    QCOMPARE(form->Query()->State(), TDataSetState::dsBrowse);
    QCOMPARE(GetSQLValue(kDatabaseName, QStringLiteral("SELECT USE_ID FROM SYS_USER_TABLE")),
             QStringLiteral("U1"));
    QTest::keyClick(form.get(), Qt::Key_F6);
    QCOMPARE(form->Query()->State(), TDataSetState::dsEdit);
    QTest::keyClick(form.get(), Qt::Key_F9);
    QCOMPARE(form->Query()->State(), TDataSetState::dsBrowse);
    // F12 hides the window; with DeleteOnClose off, the unique_ptr still frees it.
    QTest::keyClick(form.get(), Qt::Key_F12);
    QVERIFY(!form->isVisible());
}

void WindowFamilyTest::movingThroughRows()
{
    TestDatabase db;
    ScriptedPrompter prompts;
    TKWQuery users;
    users.SetTableName(QStringLiteral("SYS_USER_TABLE"));
    users.OpenData();
    // On an empty set a move only prompts.
    MoveRecord(users, RecordMove::Next);
    QCOMPARE(prompts.takeTexts(), QStringList{QStringLiteral("没有数据记录")});
    QVERIFY(RunSQL(kDatabaseName,
                   QStringLiteral("INSERT INTO SYS_USER_TABLE(USE_ID) VALUES('A'),('B')")));
    // Reopening picks up the rows inserted through SQL.
    users.CloseData();
    users.OpenData();
    // RecNo counts from 0; moving before the first row prompts and leaves it at 0.
    MoveRecord(users, RecordMove::Prior);
    QCOMPARE(prompts.takeTexts(), QStringList{QStringLiteral("已到第一个纪录")});
    QCOMPARE(users.RecNo(), 0);
    MoveRecord(users, RecordMove::Last);
    // Past the last of two rows, the position stays at 1.
    MoveRecord(users, RecordMove::Next);
    QCOMPARE(prompts.takeTexts(), QStringList{QStringLiteral("已到最后一个纪录")});
    QCOMPARE(users.RecNo(), 1);
    MoveRecord(users, RecordMove::First);
    QCOMPARE(users.RecNo(), 0);
}

void WindowFamilyTest::popUpList()
{
    TestDatabase db;
    ScriptedPrompter prompts;
    TKWAppPopForm list(nullptr);
    list.Query()->SetTableName(QStringLiteral("KW_FAST_NAME_TABLE"));
    list.Query()->OpenData();
    list.show();
    QVERIFY(QTest::qWaitForWindowActive(&list));
    // The grid view takes focus when the list is shown, so keys act on it.
    QCOMPARE(QApplication::focusWidget(), list.DBGrid()->view());
    QTest::keyClick(&list, Qt::Key_F3);
    // F3 picks the current record; the table is empty, so there is nothing to pick.
    QCOMPARE(prompts.takeTexts(), QStringList{QStringLiteral("必须选择一个记录")});
    QTest::keyClick(&list, Qt::Key_F5);
    QCOMPARE(list.Query()->State(), TDataSetState::dsInsert);
    // While inserting, the add and close buttons are off, and Escape is refused with a prompt,
    // keeping the list open.
    QVERIFY(!ButtonOf(&list, QStringLiteral("新增[F5]"))->isEnabled());
    QVERIFY(!ButtonOf(&list, QStringLiteral("关闭[F12]"))->isEnabled()); // F12 does nothing now
    QTest::keyClick(&list, Qt::Key_Escape);
    QCOMPARE(prompts.takeTexts(),
             QStringList{QStringLiteral("必须先保存或取消新增的数据或修改后的数据")});
    QVERIFY(list.isVisible());
    list.Query()->SetFieldText(QStringLiteral("FAST_ID"), QStringLiteral("1"));
    list.Query()->SetFieldText(QStringLiteral("FAST_NAME"), QStringLiteral("顺丰"));
    // F8 saves the new courier row; F3 then has a record to pick and accepts the dialog.
    QTest::keyClick(&list, Qt::Key_F8);
    QTest::keyClick(&list, Qt::Key_F3);
    QCOMPARE(list.result(), int(QDialog::Accepted));
}

void WindowFamilyTest::popUpEditor()
{
    TestDatabase db;
    ScriptedPrompter prompts;
    QVERIFY(RunSQL(kDatabaseName,
                   QStringLiteral("INSERT INTO SYS_USER_TABLE(USE_ID) VALUES('A'),('B')")));
    TKWQuery users;
    users.SetTableName(QStringLiteral("SYS_USER_TABLE"));
    users.OpenData();
    // listSource is the data source attached to users before the editor opens.
    TKWDataSource listSource(nullptr, &users);
    {
        // The editor lives in this block, so it is destroyed before the check below.
        TKWBasePopEditShowForm editor(&users, nullptr);
        editor.show();
        QVERIFY(QTest::qWaitForWindowActive(&editor));
        // At row 0, stepping back only prompts; stepping forward then reaches row 1.
        QTest::mouseClick(ButtonOf(&editor, QStringLiteral("前条")), Qt::LeftButton);
        QCOMPARE(prompts.takeTexts(), QStringList{QStringLiteral("已到第一个纪录")});
        QTest::mouseClick(ButtonOf(&editor, QStringLiteral("下条")), Qt::LeftButton);
        QCOMPARE(users.RecNo(), 1);
        QTest::keyClick(&editor, Qt::Key_F6);
        QCOMPARE(users.State(), TDataSetState::dsEdit);
        // Escape during an edit is refused with a prompt, and the editor stays shown.
        QTest::keyClick(&editor, Qt::Key_Escape);
        QCOMPARE(prompts.takeTexts(),
                 QStringList{QStringLiteral("必须先按“保存”或“取消”按钮后才能关闭窗口")});
        QVERIFY(editor.isVisible());
        // F9 cancels the edit, after which F12 closes the editor.
        QTest::keyClick(&editor, Qt::Key_F9);
        QTest::keyClick(&editor, Qt::Key_F12);
        QVERIFY(!editor.isVisible());
    }
    QCOMPARE(TKWDataSource::Current(&users),
             &listSource); // the list's data source follows its records again
}

void WindowFamilyTest::errorsStopWhereTheyEnter()
{
    TestDatabase db;
    ScriptedPrompter prompts;
    // Nothing may unwind out of a click, a key or a timer: each error is
    // shown where our code was entered, and the window goes on.
    struct FailingWindow : TKWAppForm
    {
        using TKWAppForm::TKWAppForm;
        // Both the button click and the F10 key reach findClicked, so its message is expected
        // twice.
        void findClicked() override { throw KWError(QStringLiteral("查找失败")); }
    } window(nullptr);
    window.setAttribute(Qt::WA_DeleteOnClose, false);
    window.show();
    QVERIFY(QTest::qWaitForWindowActive(&window));
    ButtonOf(&window, QStringLiteral("查找F10"))->click();
    QTest::keyClick(&window, Qt::Key_F10);

    TKWQuery users;
    users.SetTableName(QStringLiteral("SYS_USER_TABLE"));
    users.OpenData();
    struct FailingEditor : TKWBasePopEditShowForm
    {
        using TKWBasePopEditShowForm::TKWBasePopEditShowForm;
        // A std::runtime_error is shown with an Exception: prefix and a KWError with KWError:, as
        // the expected list shows.
        void printClicked() override { throw std::runtime_error("no paper"); }
    } editor(&users, nullptr);
    editor.show();
    ButtonOf(&editor, QStringLiteral("打印[F11]"))->click();

    // A slot may take fewer of the signal's arguments, as with connect().
    QString received;
    // Guarded wraps the lambda so an exception thrown in it stops at the window.
    QObject::connect(&users, &TKWQuery::fieldChanged, &window,
                     Guarded(&window, [&received](const QString& field) {
                         received = field;
                         throw KWError(QStringLiteral("字段错误"));
                     }));
    // The emit runs the slot at once, so received is set before the comparison.
    Q_EMIT users.fieldChanged(QStringLiteral("USE_ID"));
    QCOMPARE(received, QStringLiteral("USE_ID"));
    bool timerRan = false;
    // The timer fires only from the event loop, so QTRY_VERIFY spins the loop until the flag is
    // set.
    QTimer::singleShot(0, &window, Guarded(&window, [&timerRan] {
                           timerRan = true;
                           Abort(); // silent
                       }));
    QTRY_VERIFY(timerRan);

    // Four texts: two find failures, the print failure and the slot failure; the timer's Abort
    // adds none.
    QCOMPARE(
        prompts.takeTexts(),
        (QStringList{QStringLiteral("KWError:查找失败"), QStringLiteral("KWError:查找失败"),
                     QStringLiteral("Exception:no paper"), QStringLiteral("KWError:字段错误")}));
    // Both windows are still shown after every failure.
    QVERIFY(window.isVisible() && editor.isVisible());
}

QTEST_MAIN(WindowFamilyTest)
#include "tst_window_family.moc"
