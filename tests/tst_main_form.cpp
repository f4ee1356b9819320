#include "app/help_form.h"
#include "app/main_form.h"
#include "buttons.h"
#include "controls/choice_dialogs.h"
#include "controls/date_picker.h"
#include "controls/edits.h"
#include "controls/find_form.h"
#include "controls/grid.h"
#include "controls/tree.h"
#include "data/connection.h"
#include "data/helpers.h"
#include "data/record_model.h"
#include "data/record_set.h"
#include "modal.h"
#include "model/database_session.h"
#include "model/rights.h"
#include "model/settings.h"
#include "platform/clock.h"
#include "records/address_paste_box.h"
#include "records/record_editor.h"
#include "scripted_prompter.h"
#include "seam_guards.h"
#include "second_desk.h"
#include "session/app_globals.h"
#include "sql_text.h"
#include "test_database.h"
#include "test_main.h"
#include "typing.h"
#include "waybill_fixture.h"

#include <QAbstractButton>
#include <QAccessible>
#include <QButtonGroup>
#include <QCalendarWidget>
#include <QClipboard>
#include <QComboBox>
#include <QLabel>
#include <QMenuBar>
#include <QPushButton>
#include <QTableView>
#include <QTextBrowser>
#include <QtTest>

class MainFormTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void listsTheChosenDateRange();
    void menusAsTheOperatorKnowsThem();
    void numberingIsForAdministrators();
    void dateNodeFieldChooser();
    void closingTheDateNodeChooserChangesNothing_data();
    void closingTheDateNodeChooserChangesNothing();
    void choiceDialogAndDatePicker();
    void addingARecordInTheEditor();
    void recognisingAPastedAddress();
    void pastingOverAReceiverAsksFirst();
    void pastingIsBoundedAndTooLongNamesItsField();
    void helpShowsTheOperatorsGuide();
    void refusedSaveKeepsTheCaret_data();
    void refusedSaveKeepsTheCaret();
    void viewingAPrintedRecord();
    void tabReachesThePrintButtons();
    void longFindConditionKeepsTheWindowsWidth();
    void deletingKeepsAnotherDesksChange_data();
    void deletingKeepsAnotherDesksChange();
};

namespace {

// What the record editor shows in `fields`, in their order.
QStringList shownTexts(TEditClientForm* editor, const QStringList& fields)
{
    QStringList texts;
    for (const QString& f : fields)
        texts << editor->Control(f)->text();
    return texts;
}

// The clerk A01, who may add, browse and print records, at 9:00 on 2024-03-13.
struct ClerkDesk
{
    TestDatabase db;
    ScriptedPrompter prompts;
    FixedClock clock{QDateTime(QDate(2024, 3, 13), QTime(9, 0))};

    ClerkDesk()
    {
        AppGlobals.UserID = QStringLiteral("A01");
        GrantRights(QStringLiteral("A01"), 1, {"ADD_RIGHT", "BROWSE_RIGHT", "PRINT_RIGHT"});
    }
};

} // namespace

void MainFormTest::listsTheChosenDateRange()
{
    TestDatabase db;
    ScriptedPrompter prompts;
    FixedClock clock(QDateTime(QDate(2024, 3, 13), QTime(9, 0)));
    QVERIFY(RunSQL(
        kDatabaseName,
        QStringLiteral(
            "INSERT INTO KW_CLIENT_TABLE(CLIENT_RECORD_ID,CLIENT_NAME,STATUS,CREATE_DATE) VALUES "
            "('1','甲','已打单','2024-02-29'),('2','乙','未打单','2024-03-13'),"
            "('3','丙','已打单','2024-03-12')")));
    QVERIFY(RunSQL(
        kDatabaseName,
        QStringLiteral(
            "INSERT INTO SYS_COMPANY_TABLE(COMPANY_ID,COMPANY_NAME) VALUES('000001','凯维')")));
    AppGlobals.UserID = QStringLiteral("A01");
    OpenSession(); // as start-up does, after the settings above
    TMainForm main;
    QCOMPARE(main.windowTitle(), QStringLiteral("凯维快递单打印系统"));
    main.show();
    QCOMPARE(main.Records()->RecordCount(), 3);
    // The default catalogue was made and gives the list its columns.
    QCOMPARE(
        GetSQLNumber(kDatabaseName, QStringLiteral("SELECT COUNT(*) FROM SYS_CLIENT_FIELD_TABLE")),
        14.0);
    QVERIFY(main.Grid()->model()->columnOfField(QStringLiteral("CLIENT_NAME")) >= 0);
    QCOMPARE(main.Grid()->model()->columnOfField(QStringLiteral("CLIENT_RECORD_ID")), -1);

    main.Tree()->setCurrentItem(main.Tree()->topLevelItem(8)); // 今日快递
    QCOMPARE(main.Records()->RecordCount(), 1);
    QCOMPARE(main.Records()->FieldText(QStringLiteral("CLIENT_NAME")), QStringLiteral("乙"));
    main.Tree()->setCurrentItem(main.Tree()->topLevelItem(3)); // 前月快递
    QCOMPARE(main.Records()->FieldText(QStringLiteral("CLIENT_NAME")), QStringLiteral("甲"));
    // A record written again keeps its place in the list, on every engine.
    RunSQL(kDatabaseName,
           QStringLiteral(
               "UPDATE KW_CLIENT_TABLE SET STATUS = '未打单' WHERE CLIENT_RECORD_ID = '1'"));
    main.Tree()->setCurrentItem(main.Tree()->topLevelItem(0)); // 全部快递
    QStringList names;
    for (int row = 0; row < main.Records()->RecordCount(); ++row)
        names << main.Records()->CellText(
            row, main.Records()->FieldIndex(QStringLiteral("CLIENT_NAME")));
    QCOMPARE(names,
             (QStringList{QStringLiteral("甲"), QStringLiteral("乙"), QStringLiteral("丙")}));
    // Clicked again, the chosen range is read afresh: another desk's record shows.
    QVERIFY(RunSQL(kDatabaseName, QStringLiteral("INSERT INTO KW_CLIENT_TABLE(CLIENT_RECORD_ID,"
                                                 "CLIENT_NAME) VALUES('4','丁')")));
    QTreeWidgetItem* all = main.Tree()->topLevelItem(0);
    QTest::mouseClick(main.Tree()->viewport(), Qt::LeftButton, {},
                      main.Tree()->visualItemRect(all).center());
    QCOMPARE(main.Tree()->currentItem(), all);
    QCOMPARE(main.Records()->RecordCount(), 4);

    // Without the add right the editing buttons stay off.
    QVERIFY(!ButtonOf(&main, QStringLiteral("增加F5"))->isEnabled());
    QVERIFY(ButtonOf(&main, QStringLiteral("关闭"))->isEnabled());
    QVERIFY(prompts.shown.isEmpty());
}

void MainFormTest::menusAsTheOperatorKnowsThem()
{
    TestDatabase db;
    ScriptedPrompter prompts;
    TMainForm main;
    QStringList menus;
    for (QAction* menu : main.menuBar()->actions()) {
        if (!menu->isVisible())
            continue;
        QStringList entries;
        for (QAction* entry : menu->menu()->actions())
            entries << entry->text();
        menus << menu->text() + QStringLiteral(": ") + entries.join(QStringLiteral(", "));
    }
    QCOMPARE(menus, (QStringList{
                        QStringLiteral("基本数据录入编辑: 发件人资料录入编辑, 用户管理, 打印记录"),
                        QStringLiteral("系统管理: 用户口令修改, 数据备份, 数据恢复, 数据修复, "
                                       "编号方式设置, 标签打印机, 退出[T]"),
                        QStringLiteral("帮助[F1]: 帮助"),
                    }));
}

void MainFormTest::numberingIsForAdministrators()
{
    TestDatabase db;
    ScriptedPrompter prompts;
    AppGlobals.IsSysUser = false;
    TMainForm main;
    main.show();
    MenuEntry(main, QStringLiteral("编号方式设置"))->trigger();
    QCOMPARE(prompts.takeTexts(),
             QStringList{QStringLiteral("只有系统管理员才能有设置修改编号方式的权限")});
}

void MainFormTest::dateNodeFieldChooser()
{
    TestDatabase db;
    ScriptedPrompter prompts;
    FixedClock clock(QDateTime(QDate(2024, 3, 13), QTime(9, 0)));
    TMainForm main;
    main.show();
    QVERIFY(
        RunSQL(kDatabaseName,
               QStringLiteral(
                   "INSERT INTO "
                   "SYS_CLIENT_FIELD_TABLE(FIELD_NAME,FIELD_DISPLAY_NAME,FIELD_TYPE,FIELD_ORDER) "
                   "VALUES('DATE_FIELD1','发货日期','Date',13)")));
    QVERIFY(
        RunSQL(kDatabaseName,
               QStringLiteral(
                   "INSERT INTO KW_CLIENT_TABLE(CLIENT_RECORD_ID,DATE_FIELD1,CREATE_DATE) VALUES "
                   "('1','2024-03-13','2020-01-01'),('2','2023-01-01','2024-03-13')")));
    QCOMPARE(main.DateNodeButton()->text(), QStringLiteral("日期范围节点按建挡日期"));
    OnNextModal("TSetClientForm", [](QWidget* w) {
        auto* chooser = static_cast<TSetClientForm*>(w);
        // The catalogue's dates (订单日期, 发货日期), then 建挡日期 and one empty line.
        QCOMPARE(chooser->Choice->count(), 4);
        chooser->Choice->setCurrentText(QStringLiteral("发货日期"));
        chooser->accept();
    });
    main.DateNodeButton()->click();
    QCOMPARE(main.DateNodeField, QStringLiteral("DATE_FIELD1"));
    QCOMPARE(main.DateNodeButton()->text(), QStringLiteral("日期范围节点按发货日期"));
    QCOMPARE(GetSQLValue(kDatabaseName, QStringLiteral("SELECT AUTO_ID FROM SYS_ID_TABLE WHERE "
                                                       "NAME_ID = '日期范围节点字段'")),
             QStringLiteral("DATE_FIELD1"));
    main.Tree()->setCurrentItem(main.Tree()->topLevelItem(8)); // today, on the new field
    QCOMPARE(main.Records()->RecordCount(), 1);
    QCOMPARE(main.Records()->FieldText(QStringLiteral("CLIENT_RECORD_ID")), QStringLiteral("1"));
    QVERIFY(prompts.shown.isEmpty());
}

void MainFormTest::closingTheDateNodeChooserChangesNothing_data()
{
    QTest::addColumn<bool>("fromSettings");
    QTest::addColumn<QString>("shown");
    QTest::newRow("tree button") << false << QStringLiteral("建挡日期");
    // "建挡日期" is not offered there: nothing is shown as chosen.
    QTest::newRow("设置日期范围节点字段") << true << QString();
}

void MainFormTest::closingTheDateNodeChooserChangesNothing()
{
    QFETCH(bool, fromSettings);
    QFETCH(QString, shown);
    TestDatabase db;
    ScriptedPrompter prompts;
    AppGlobals.IsSysUser = true;
    TMainForm main;
    main.show();
    if (fromSettings)
        OnNextModal("TSelectItemQueryForm", [](QWidget* w) {
            auto* form = static_cast<TSelectItemQueryForm*>(w);
            form->Group()->button(2)->click();
            form->accept();
        });
    QString offered = QStringLiteral("-");
    OnNextModal("TSetClientForm", [&offered](QWidget* w) {
        offered = static_cast<TSetClientForm*>(w)->Choice->currentText();
        w->close(); // the close box
    });
    if (fromSettings)
        ButtonOf(&main, QStringLiteral("设置"))->click();
    else
        main.DateNodeButton()->click();
    QCOMPARE(offered, shown);
    QCOMPARE(main.DateNodeField, QStringLiteral("CREATE_DATE"));
    QCOMPARE(main.DateNodeButton()->text(), QStringLiteral("日期范围节点按建挡日期"));
    QCOMPARE(GetSysValue(QStringLiteral("日期范围节点字段")), QString());
    QCOMPARE(GetSysValue(QStringLiteral("日期范围节点名称")), QString());
    QVERIFY(prompts.shown.isEmpty());
    AppGlobals.IsSysUser = false;
}

void MainFormTest::choiceDialogAndDatePicker()
{
    OnNextModal("TSelectItemQueryForm", [](QWidget* w) {
        auto* form = static_cast<TSelectItemQueryForm*>(w);
        QCOMPARE(form->windowTitle(), QStringLiteral("操作选择"));
        QCOMPARE(form->Chosen(), 1); // the first is chosen when nothing is
        form->Group()->button(2)->click();
        form->findChildren<QPushButton*>().first()->click();
    });
    QCOMPARE(AskItem(QStringLiteral("设置快递资料字段"), QStringLiteral("设置日期范围节点字段"),
                     QStringLiteral("操作选择")),
             2);
    OnNextModal("TSelectItemQueryForm", [](QWidget* w) { static_cast<QDialog*>(w)->reject(); });
    QCOMPARE(AskItemPreselected(1, QStringLiteral("a"), QStringLiteral("b"), QString()), 0);

    FixedClock clock(QDateTime(QDate(2024, 3, 13), QTime(9, 0)));
    QCOMPARE(DatePickerStart(QStringLiteral("2024-03-05 10:20:30"), QString()), QDate(2024, 3, 5));
    QCOMPARE(DatePickerStart(QStringLiteral("不是日期"), QStringLiteral("2024-01-02")),
             QDate(2024, 3, 13));
    QCOMPARE(DatePickerStart(QString(), QStringLiteral("2024-01-02")), QDate(2024, 1, 2));
    OnNextModal("TDateForm", [](QWidget* w) {
        auto* form = static_cast<TDateForm*>(w);
        form->Calendar->setSelectedDate(QDate(2024, 2, 29));
        QCOMPARE(form->windowTitle(), QStringLiteral("2024-02-29"));
        QTest::keyClick(form, Qt::Key_F3);
    });
    QCOMPARE(PickDate(QStringLiteral("2024-03-05"), QString()), QStringLiteral("2024-02-29"));
    OnNextModal("TDateForm", [](QWidget* w) { QTest::keyClick(w, Qt::Key_F4); });
    QCOMPARE(PickDate(QString(), QStringLiteral("2024-03-05")), QString());
}

void MainFormTest::addingARecordInTheEditor()
{
    ClerkDesk desk;
    AppGlobals.UserName = QStringLiteral("王五");
    SetSysValue(QStringLiteral("发件编号"), QStringLiteral("否"));
    OpenSession(); // as start-up does, after the settings above
    TMainForm main;
    main.show();
    QVERIFY(ButtonOf(&main, QStringLiteral("增加F5"))->isEnabled());

    OnNextModal("TEditClientForm", [](QWidget* w) {
        auto* editor = static_cast<TEditClientForm*>(w);
        QCOMPARE(editor->windowTitle(), QStringLiteral("发件记录录入编辑窗口"));
        // The default catalogue: the address moved up into row 4.
        QCOMPARE(editor->Control(QStringLiteral("CLIENT_ADD"))->geometry().top(), 70);
        QTRY_COMPARE(QApplication::focusWidget(),
                     editor->Control(QStringLiteral("CLIENT_ORDER_ID")));
        QTest::keyClick(editor, Qt::Key_F8); // no sender number yet
        editor->Control(QStringLiteral("CLIENT_NAME"))->setFocus();
        TypeText(editor->Control(QStringLiteral("CLIENT_NAME")), QStringLiteral("张三"));
        TypeText(editor->Control(QStringLiteral("CLIENT_ORDER_ID")), QStringLiteral("A-1"));
        // Alt+Down opens the calendar of a date field, as in a field alone.
        OnNextModal("TDateForm", [](QWidget* w) {
            static_cast<TDateForm*>(w)->Calendar->setSelectedDate(QDate(2024, 3, 1));
            QTest::keyClick(w, Qt::Key_F3);
        });
        TKWEdit* date = editor->Control(QStringLiteral("CLIENT_ORDER_DATE"));
        date->setFocus();
        QTest::keyClick(date, Qt::Key_Down, Qt::AltModifier);
        QCOMPARE(editor->focusWidget(), date);
        QApplication::setActiveWindow(editor); // the offscreen platform does not give it back
        // A screen reader or an on-screen keyboard fills a field without keys.
        QAccessible::queryAccessibleInterface(editor->Control(QStringLiteral("TEXT_NOTE")))
            ->setText(QAccessible::Value, QStringLiteral("易碎"));
        QTest::keyClick(editor, Qt::Key_F8);
        QTest::keyClick(editor, Qt::Key_F12);
    });
    QTest::mouseClick(ButtonOf(&main, QStringLiteral("增加F5")), Qt::LeftButton);
    QCOMPARE(desk.prompts.takeTexts(), QStringList{QStringLiteral("必须输入订单编号")});
    QCOMPARE(GetSQLValue(kDatabaseName, QStringLiteral("SELECT CLIENT_NAME || CLIENT_ORDER_ID || "
                                                       "STATUS || CREATE_NAME || CREATE_DATE || "
                                                       "TEXT_NOTE || CLIENT_ORDER_DATE FROM "
                                                       "KW_CLIENT_TABLE")),
             QStringLiteral("张三A-1未打单王五2024-03-13易碎2024-03-01"));
    QCOMPARE(main.Records()->RecordCount(), 1);
    QCOMPARE(main.Records()->State(), TDataSetState::dsBrowse);

    // F7 deletes the current record after the question; No keeps it.
    QApplication::setActiveWindow(&main);
    desk.prompts.answers.enqueue(false);
    QTest::keyClick(&main, Qt::Key_F7);
    QCOMPARE(main.Records()->RecordCount(), 1);
    desk.prompts.answers.enqueue(true);
    QTest::keyClick(&main, Qt::Key_F7);
    QCOMPARE(desk.prompts.takeTexts(), QStringList(2, QStringLiteral("请确认是否删除 ?")));
    QCOMPARE(main.Records()->RecordCount(), 0);
    QCOMPARE(GetSQLValue(kDatabaseName, QStringLiteral("SELECT COUNT(*) FROM KW_CLIENT_TABLE")),
             QStringLiteral("0"));
}

// A receiver's block pasted into "识别地址" fills the record's fields as one
// change: "撤销识别" puts back what was there, a field typed over since
// keeps the operator's value, and only "保存" writes the row.
void MainFormTest::recognisingAPastedAddress()
{
    ClerkDesk desk;
    SetSysValue(QStringLiteral("发件编号"), QStringLiteral("是"));
    OpenSession();
    TMainForm main;
    main.show();
    const QString block = QStringLiteral("收件人：李娜\n手机号码：139 1234 5678\n"
                                         "详细地址：广东省广州市天河区天河路385号 邮编510620");
    const QStringList fields{"CLIENT_NAME", "CLIENT_HANDSET_PHONE", "CLIENT_PHONE", "CLIENT_ADD",
                             "CLIENT_POSTCODE"};
    bool ran = false;
    OnNextModal("TEditClientForm", [&](QWidget* w) {
        auto* editor = static_cast<TEditClientForm*>(w);
        auto shown = [&] { return shownTexts(editor, fields); };
        QTRY_VERIFY(QApplication::focusWidget() != nullptr);
        TKWEdit* name = editor->Control(QStringLiteral("CLIENT_NAME"));
        name->setFocus();
        TypeText(name, QStringLiteral("王五"));
        QTest::keyClick(name, Qt::Key_Tab); // hands the typed name to the record

        // F2 reaches the box wherever the caret is; the block is pasted, Enter reads it.
        QTest::keyClick(editor, Qt::Key_F2);
        AddressPasteEdit* box = editor->PasteBox()->Edit();
        QCOMPARE(QApplication::focusWidget(), box);
        QGuiApplication::clipboard()->setText(block);
        QTest::keyClick(box, Qt::Key_V, Qt::ControlModifier);
        QCOMPARE(box->toPlainText(), block);
        // The typed name would change: the operator sees it and agrees.
        desk.prompts.answers.enqueue(true);
        QTest::keyClick(box, Qt::Key_Return);
        QCOMPARE(desk.prompts.takeTexts(),
                 QStringList{"识别出的收件人将替换记录中已有的内容：\n"
                             "收件人：王五 → 李娜\n"
                             "收件手机：（空） → 13912345678\n"
                             "收件省份：（空） → 广东省\n"
                             "收件城市：（空） → 广州市\n"
                             "收件地址：（空） → 广东省广州市天河区天河路385号\n"
                             "收件邮编：（空） → 510620\n"
                             "是否替换？"});
        const QStringList filled{"李娜", "13912345678", "", "广东省广州市天河区天河路385号",
                                 "510620"};
        QCOMPARE(shown(), filled);
        QCOMPARE(GetSQLValue(kDatabaseName, QStringLiteral("SELECT COUNT(*) FROM KW_CLIENT_TABLE")),
                 QStringLiteral("0"));

        // The operator corrects the postcode, then takes the fill back.
        TKWEdit* postcode = editor->Control(QStringLiteral("CLIENT_POSTCODE"));
        postcode->setFocus();
        postcode->selectAll();
        TypeText(postcode, QStringLiteral("510000"));
        QTest::keyClick(postcode, Qt::Key_Tab);
        QTest::mouseClick(editor->PasteBox()->UndoButton(), Qt::LeftButton);
        QCOMPARE(shown(), (QStringList{"王五", "", "", "", "510000"}));
        QVERIFY(!editor->PasteBox()->UndoButton()->isEnabled());

        // Read again and saved: the row holds the recognised values.
        box->setFocus();
        desk.prompts.answers.enqueue(true);
        QTest::keyClick(box, Qt::Key_Return);
        QCOMPARE(desk.prompts.takeTexts().size(), 1);
        QCOMPARE(shown(), filled);
        QTest::keyClick(editor, Qt::Key_F8);
        QVERIFY(!editor->PasteBox()->RecogniseButton()->isEnabled());
        QVERIFY(box->toPlainText().isEmpty());
        QTest::keyClick(editor, Qt::Key_F12);
        ran = true;
    });
    QTest::mouseClick(ButtonOf(&main, QStringLiteral("增加F5")), Qt::LeftButton);
    QVERIFY(ran);
    QCOMPARE(desk.prompts.takeTexts(), QStringList());
    QCOMPARE(GetSQLValue(kDatabaseName,
                         QStringLiteral("SELECT CLIENT_NAME || '|' || CLIENT_HANDSET_PHONE || '|' "
                                        "|| CLIENT_ADD || '|' || CLIENT_POSTCODE FROM "
                                        "KW_CLIENT_TABLE")),
             QStringLiteral("李娜|13912345678|广东省广州市天河区天河路385号|510620"));
}

// A record for a receiver in Beijing, edited: the pasted block of one in
// Guangzhou replaces every receiver field shown, clearing those it does not
// give, and only after the operator has seen the values it replaces.
void MainFormTest::pastingOverAReceiverAsksFirst()
{
    ClerkDesk desk;
    QVERIFY(RunSQL(kDatabaseName,
                   QStringLiteral("INSERT INTO KW_CLIENT_TABLE(CLIENT_RECORD_ID,CLIENT_ORDER_ID,"
                                  "CLIENT_NAME,CLIENT_HANDSET_PHONE,CLIENT_PHONE,TEXT_FIELD1,"
                                  "TEXT_FIELD2,TEXT_FIELD3,CLIENT_ADD,STATUS,CREATE_DATE) VALUES("
                                  "'240313080000','2024030001','王五','13900000000',"
                                  "'010-62751234','凯维物流','北京市','北京',"
                                  "'北京市海淀区中关村大街27号','未打单','2024-03-13')")));
    TMainForm main;
    main.show();
    const QStringList fields{"CLIENT_NAME", "CLIENT_HANDSET_PHONE", "CLIENT_PHONE",
                             "TEXT_FIELD1", "TEXT_FIELD2",          "TEXT_FIELD3",
                             "CLIENT_ADD",  "CLIENT_POSTCODE"};
    const QStringList before{"王五",
                             "13900000000",
                             "010-62751234",
                             "凯维物流",
                             "北京市",
                             "北京",
                             "北京市海淀区中关村大街27号",
                             ""};
    const QStringList after{
        "李娜",  "13912345678-1234", "", "", "广东省", "广州市", "广东省广州市天河区天河路385号",
        "510620"};
    bool ran = false;
    OnNextModal("TEditClientForm", [&](QWidget* w) {
        auto* editor = static_cast<TEditClientForm*>(w);
        auto shown = [&] { return shownTexts(editor, fields); };
        QTRY_VERIFY(QApplication::focusWidget() != nullptr);
        QCOMPARE(shown(), before);
        QTest::keyClick(editor, Qt::Key_F2);
        AddressPasteEdit* box = editor->PasteBox()->Edit();
        QGuiApplication::clipboard()->setText(
            QStringLiteral("李娜 13912345678转1234 广东省广州市天河区天河路385号 510620"));
        QTest::keyClick(box, Qt::Key_V, Qt::ControlModifier);

        // No: nothing changes.
        desk.prompts.answers.enqueue(false);
        QTest::keyClick(box, Qt::Key_Return);
        QCOMPARE(
            desk.prompts.takeTexts(),
            QStringList{"识别出的收件人将替换记录中已有的内容：\n"
                        "收件人：王五 → 李娜\n"
                        "收件手机：13900000000 → 13912345678-1234\n"
                        "收件电话：010-62751234 → （清空）\n"
                        "收件单位：凯维物流 → （清空）\n"
                        "收件省份：北京市 → 广东省\n"
                        "收件城市：北京 → 广州市\n"
                        "收件地址：北京市海淀区中关村大街27号 → 广东省广州市天河区天河路385号\n"
                        "收件邮编：（空） → 510620\n"
                        "是否替换？"});
        QCOMPARE(shown(), before);
        QCOMPARE(editor->PasteBox()->Message()->text(),
                 QStringLiteral("没有替换：记录中的收件人没有改变"));

        // Yes: the whole receiver changes, and is saved so.
        desk.prompts.answers.enqueue(true);
        QTest::keyClick(box, Qt::Key_Return);
        QCOMPARE(desk.prompts.takeTexts().size(), 1);
        QCOMPARE(shown(), after);
        QCOMPARE(editor->PasteBox()->Message()->text(),
                 QStringLiteral("已填入：收件人、收件手机、收件省份、收件城市、收件地址、收件邮编；"
                                "已清空：收件电话、收件单位"));
        // 撤销识别 brings back the cleared values too; read again, it is saved.
        QTest::mouseClick(editor->PasteBox()->UndoButton(), Qt::LeftButton);
        QCOMPARE(shown(), before);
        box->setFocus();
        desk.prompts.answers.enqueue(true);
        QTest::keyClick(box, Qt::Key_Return);
        QCOMPARE(desk.prompts.takeTexts().size(), 1);
        QCOMPARE(shown(), after);
        QTest::keyClick(editor, Qt::Key_F8);
        QTest::keyClick(editor, Qt::Key_F12);
        ran = true;
    });
    QTest::mouseClick(ButtonOf(&main, QStringLiteral("编辑F6")), Qt::LeftButton);
    QVERIFY(ran);
    QCOMPARE(desk.prompts.takeTexts(), QStringList());
    QCOMPARE(
        GetSQLValue(kDatabaseName,
                    QStringLiteral("SELECT CLIENT_NAME || '|' || CLIENT_HANDSET_PHONE || '|' "
                                   "|| COALESCE(CLIENT_PHONE, '') || '|' || "
                                   "COALESCE(TEXT_FIELD1, '') || '|' || TEXT_FIELD2 || '|' || "
                                   "TEXT_FIELD3 || '|' || CLIENT_ADD || '|' || CLIENT_POSTCODE "
                                   "FROM KW_CLIENT_TABLE")),
        after.join(QLatin1Char('|')));
}

// A page pasted by mistake is refused at once and says so; an address too
// long for its column is told at the fill and refused by the save by its
// caption, the record kept as typed.
void MainFormTest::pastingIsBoundedAndTooLongNamesItsField()
{
    ClerkDesk desk;
    SetSysValue(QStringLiteral("发件编号"), QStringLiteral("是"));
    OpenSession();
    TMainForm main;
    main.show();
    const QString block = QStringLiteral("张三 13800138000 广东省深圳市南山区科技园南路18号 ");
    QString page;
    while (page.size() < 10000)
        page += block;
    page.truncate(10000);
    const QString longAddress =
        QStringLiteral("广东省深圳市南山区") + QString(90, QChar(u'长')) + QStringLiteral("路1号");
    bool ran = false;
    OnNextModal("TEditClientForm", [&](QWidget* w) {
        auto* editor = static_cast<TEditClientForm*>(w);
        QTRY_VERIFY(QApplication::focusWidget() != nullptr);
        QTest::keyClick(editor, Qt::Key_F2);
        AddressPasteEdit* box = editor->PasteBox()->Edit();
        QLabel* message = editor->PasteBox()->Message();
        QGuiApplication::clipboard()->setText(page);
        QTest::keyClick(box, Qt::Key_V, Qt::ControlModifier);
        QCOMPARE(box->toPlainText(), QString());
        QCOMPARE(message->text(), QStringLiteral("粘贴的文字有10000个字符，识别框最多放1000个，"
                                                 "没有粘贴；请只复制收件人的姓名、电话和地址"));

        QGuiApplication::clipboard()->setText(QStringLiteral("张三 13800138000 ") + longAddress);
        QTest::keyClick(box, Qt::Key_V, Qt::ControlModifier);
        QTest::keyClick(box, Qt::Key_Return);
        QCOMPARE(editor->Control(QStringLiteral("CLIENT_ADD"))->text(), longAddress);
        QVERIFY2(message->text().endsWith(
                     QStringLiteral("收件地址太长：203字节，最多180字节，保存前请删减")),
                 qPrintable(message->text()));
        QTest::keyClick(editor, Qt::Key_F8);
        QCOMPARE(desk.prompts.takeTexts(), QStringList{"数据太大,不能保存数据: 收件地址"});
        QCOMPARE(QApplication::focusWidget(), editor->Control(QStringLiteral("CLIENT_ADD")));
        QCOMPARE(editor->Control(QStringLiteral("CLIENT_ADD"))->text(), longAddress);
        QTest::keyClick(editor, Qt::Key_F9);
        QTest::keyClick(editor, Qt::Key_F12);
        ran = true;
    });
    QTest::mouseClick(ButtonOf(&main, QStringLiteral("增加F5")), Qt::LeftButton);
    QVERIFY(ran);
    QCOMPARE(GetSQLValue(kDatabaseName, QStringLiteral("SELECT COUNT(*) FROM KW_CLIENT_TABLE")),
             QStringLiteral("0"));
}

void MainFormTest::helpShowsTheOperatorsGuide()
{
    TestDatabase db;
    ScriptedPrompter prompts;
    TMainForm main;
    main.show();
    QVERIFY(QTest::qWaitForWindowActive(&main));
    // F1 wherever the focus is in the main window; a second F1 brings the same window.
    for (QWidget* focus :
         {static_cast<QWidget*>(main.Grid()->view()), static_cast<QWidget*>(main.Tree())}) {
        focus->setFocus();
        QTest::keyClick(focus, Qt::Key_F1);
        QCOMPARE(main.findChildren<THelpForm*>().size(), 1);
        THelpForm* help = main.findChild<THelpForm*>();
        // It takes the keyboard: F12 closes it, not the main window.
        QTRY_COMPARE(QApplication::activeWindow(), help);
        const QString shown = help->Browser()->toPlainText();
        for (const char* heading : {"首次启动", "发件记录", "打印快递单", "校准打印位置",
                                    "快递单打印设置（设计）", "各窗口按键"})
            QVERIFY2(shown.contains(QString::fromUtf8(heading)), heading);
        QTest::keyClick(help, Qt::Key_F12);
        QVERIFY(!help->isVisible());
        QVERIFY(main.isVisible());
        main.activateWindow();
        QTRY_COMPARE(QApplication::activeWindow(), &main);
    }
    QVERIFY(prompts.shown.isEmpty());
}

void MainFormTest::refusedSaveKeepsTheCaret_data()
{
    QTest::addColumn<QString>("field");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("message");
    // The generated number is 2024030002; the operator types one that exists.
    QTest::newRow("sender number that exists") << "CLIENT_ORDER_ID"
                                               << "2024030001"
                                               << "订单编号重复";
    QTest::newRow("bad date") << "CLIENT_ORDER_DATE"
                              << "2024-13-45"
                              << "请按格式YYYY-MM-DD 输入日期";
}

void MainFormTest::refusedSaveKeepsTheCaret()
{
    QFETCH(QString, field);
    QFETCH(QString, typed);
    QFETCH(QString, message);
    ClerkDesk desk;
    QVERIFY(RunSQL(kDatabaseName, QStringLiteral("INSERT INTO KW_CLIENT_TABLE(CLIENT_RECORD_ID,"
                                                 "CLIENT_ORDER_ID,CLIENT_NAME,CREATE_DATE) "
                                                 "VALUES('240313080000','2024030001','甲',"
                                                 "'2024-03-13')")));
    SetSysValue(QStringLiteral("发件编号"), QStringLiteral("是"));
    SetSysValue(QStringLiteral("检查发件编号重复"), QStringLiteral("是"));
    TMainForm main;
    main.show();

    OnNextModal("TEditClientForm", [&](QWidget* w) {
        auto* editor = static_cast<TEditClientForm*>(w);
        TKWEdit* control = editor->Control(field);
        QTRY_VERIFY(QApplication::focusWidget() != nullptr);
        QCOMPARE(editor->Control(QStringLiteral("CLIENT_ORDER_ID"))->text(),
                 QStringLiteral("2024030002"));
        editor->Control(QStringLiteral("CLIENT_NAME"))->setFocus();
        TypeText(editor->Control(QStringLiteral("CLIENT_NAME")), QStringLiteral("乙"));
        control->setFocus();
        control->selectAll();
        TypeText(control, typed);
        editor->Control(QStringLiteral("CLIENT_NAME"))->setFocus();
        QTest::keyClick(editor, Qt::Key_F8);
        QCOMPARE(desk.prompts.takeTexts(), QStringList{message});
        QCOMPARE(QApplication::focusWidget(), control);
        QCOMPARE(control->text(), typed);
        QTest::keyClick(editor, Qt::Key_F9);
        QTest::keyClick(editor, Qt::Key_F12);
    });
    QTest::mouseClick(ButtonOf(&main, QStringLiteral("增加F5")), Qt::LeftButton);
    QCOMPARE(GetSQLValue(kDatabaseName, QStringLiteral("SELECT COUNT(*) FROM KW_CLIENT_TABLE")),
             QStringLiteral("1"));
}

void MainFormTest::viewingAPrintedRecord()
{
    TestDatabase db;
    ScriptedPrompter prompts;
    QVERIFY(RunSQL(kDatabaseName, QStringLiteral("INSERT INTO KW_CLIENT_TABLE(CLIENT_RECORD_ID,"
                                                 "CLIENT_NAME,STATUS) VALUES('1','甲','已打单')")));
    TMainForm main;
    main.show();
    QString shown;
    OnNextModal("TEditClientForm", [&shown](QWidget* w) {
        for (QComboBox* box : w->findChildren<QComboBox*>())
            if (box->accessibleName() == QStringLiteral("打单状态"))
                shown = box->currentText();
        QTest::keyClick(w, Qt::Key_F12);
    });
    QTableView* list = main.Grid()->view();
    const QRect cell = list->visualRect(list->model()->index(
        0, main.Grid()->model()->columnOfField(QStringLiteral("CLIENT_NAME"))));
    // A real double-click starts with a press; the test's double-click alone has none.
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, cell.center());
    QTest::mouseDClick(list->viewport(), Qt::LeftButton, {}, cell.center());
    QCOMPARE(shown, QStringLiteral("已打单"));
    QCOMPARE(main.Records()->State(), TDataSetState::dsBrowse);
    QCOMPARE(GetSQLValue(kDatabaseName, QStringLiteral("SELECT STATUS FROM KW_CLIENT_TABLE")),
             QStringLiteral("已打单"));
}

void MainFormTest::tabReachesThePrintButtons()
{
    TestDatabase db;
    ScriptedPrompter prompts;
    QVERIFY(RunSQL(kDatabaseName, QStringLiteral("INSERT INTO KW_CLIENT_TABLE(CLIENT_RECORD_ID,"
                                                 "CLIENT_NAME) VALUES('1','甲'),('2','乙')")));
    TMainForm main;
    main.show();
    QVERIFY(QTest::qWaitForWindowActive(&main));
    QPushButton* design = nullptr;
    for (QPushButton* b : main.findChildren<QPushButton*>())
        if (b->text() == QStringLiteral("快递单打印设置"))
            design = b;
    QVERIFY(design);
    const QList<QWidget*> expected{main.Tree(), main.DateNodeButton(), main.Grid()->view(), design,
                                   main.PrintButton()};
    main.Tree()->setFocus();
    for (int i = 1; i < expected.size(); ++i) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget(), expected[i]);
    }
    for (int i = expected.size() - 2; i >= 0; --i) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab, Qt::ShiftModifier);
        QCOMPARE(QApplication::focusWidget(), expected[i]);
    }
    // Enter on a reached button presses it.
    main.PrintButton()->setFocus();
    QTest::keyClick(main.PrintButton(), Qt::Key_Return);
    QCOMPARE(prompts.takeTexts(), QStringList{QStringLiteral("您没有浏览快递名称资料的权限")});
}

// A refused delete aborts the key's handler; the program's application catches that.
namespace {

// The layouts pass their new sizes up one level per round of events.
void settleLayouts()
{
    for (int round = 0; round < 5; ++round)
        QCoreApplication::processEvents();
}

} // namespace

void MainFormTest::longFindConditionKeepsTheWindowsWidth()
{
    TestDatabase db;
    ScriptedPrompter prompts;
    TMainForm main;
    main.show();
    QVERIFY(QTest::qWaitForWindowExposed(&main));
    const int width = main.width();
    const QString value = QString(60, QChar(u'长')) + QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZ");
    OnNextModal("TKWFindForm", [&](QWidget* w) {
        auto* find = static_cast<TKWFindForm*>(w);
        find->ChooseField(QStringLiteral("收件地址"));
        find->ChooseRelation(QStringLiteral("相似"));
        for (int i = 0; i < 3; ++i) {
            find->SetValue(value + QString::number(i));
            if (i > 0)
                find->ChooseOr(true);
            QVERIFY(find->AddCondition());
        }
        ButtonOf(find, QStringLiteral("确定[F3]"))->click();
    });
    ButtonOf(&main, QStringLiteral("查找F10"))->click();
    settleLayouts();
    FindConditionLabel* label = main.FindLabel();
    QVERIFY(label->condition().contains(value + QStringLiteral("2")));
    QCOMPARE(label->toolTip(), label->condition());
    QCOMPARE(main.width(), width);
    QVERIFY(label->text().endsWith(QChar(u'…')));

    OnNextModal("TKWFindForm",
                [](QWidget* w) { ButtonOf(w, QStringLiteral("全部数据"))->click(); });
    ButtonOf(&main, QStringLiteral("查找F10"))->click();
    settleLayouts();
    QCOMPARE(label->text(), QStringLiteral("查找条件："));
    QCOMPARE(main.width(), width);
    QVERIFY(prompts.shown.isEmpty());
}

void MainFormTest::deletingKeepsAnotherDesksChange_data()
{
    QTest::addColumn<QString>("otherDesk"); // what the second desk did first
    QTest::addColumn<QStringList>("messages");
    QTest::addColumn<QStringList>("stored");
    const QString ask = QStringLiteral("请确认是否删除 ?");
    QTest::newRow("nothing: deleted") << "" << QStringList{ask} << QStringList{"2"};
    QTest::newRow("changed it: kept")
        << "UPDATE KW_CLIENT_TABLE SET FAST_MONEY = 12 WHERE CLIENT_RECORD_ID = '1'"
        << QStringList{ask, QStringLiteral("该记录已被其它用户修改,请重新读取数据后再修改")}
        << QStringList{"1", "2"};
    QTest::newRow("deleted it: gone") << "DELETE FROM KW_CLIENT_TABLE WHERE CLIENT_RECORD_ID = '1'"
                                      << QStringList{ask} << QStringList{"2"};
}

// "删除F7" deletes the record only as the list read it.
void MainFormTest::deletingKeepsAnotherDesksChange()
{
    QFETCH(QString, otherDesk);
    QFETCH(QStringList, messages);
    QFETCH(QStringList, stored);
    TestDatabase db;
    ScriptedPrompter prompts;
    SecondDesk desk;
    AppGlobals.UserID = QStringLiteral("A01");
    WriteRight(QStringLiteral("A01"), 1, 1, 0, QStringLiteral("是")); // add, on the records
    for (const char* id : {"1", "2"})
        QVERIFY(RunSQL(kDatabaseName, QStringLiteral("INSERT INTO KW_CLIENT_TABLE(CLIENT_RECORD_ID,"
                                                     "FAST_MONEY,STATUS) VALUES('%1',10,'未打单')")
                                          .arg(QLatin1String(id))));
    TMainForm main;
    main.show();
    main.Records()->First();
    QCOMPARE(main.Records()->FieldText(QStringLiteral("CLIENT_RECORD_ID")), QStringLiteral("1"));
    if (!otherDesk.isEmpty())
        QVERIFY(RunSQL(SecondDesk::connection(), otherDesk));
    prompts.answers.enqueue(true);
    ButtonOf(&main, QStringLiteral("删除F7"))->click();
    QCOMPARE(prompts.takeTexts(), messages);
    QCOMPARE(ColumnText(QStringLiteral("SELECT CLIENT_RECORD_ID FROM KW_CLIENT_TABLE ORDER BY 1")),
             stored);
    QCOMPARE(main.Records()->RecordCount(), int(stored.size()));
}

KWFAST_TEST_MAIN(MainFormTest)
#include "tst_main_form.moc"
