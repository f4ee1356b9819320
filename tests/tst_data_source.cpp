/*
 * Tests that a TKWDataSource ties a form's bound line edits, grid and role buttons to the state of
 * its TKWQuery. Each test builds a UserWindow, which opens the query over SYS_USER_TABLE, binds
 * four fields, registers four buttons by role and calls StartSource last, so the source starts
 * from the opened browse state. The tests then drive the query through append, save and cancel, by
 * clicks or direct calls, and check read-only flags, style-sheet colours, enabled states, prompts
 * and focus. Each test creates its TestDatabase before the window, so the database outlives the
 * window's query.
 */
#include "controls/data_source.h"
#include "data/connection.h"
#include "data/helpers.h"
#include "data/record_model.h"
#include "scripted_prompter.h"
#include "test_database.h"

#include <QLineEdit>
#include <QPushButton>
#include <QTableView>
#include <QVBoxLayout>
#include <QtTest>

class DataSourceTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void followsTheRecordSetState();
    void rightsAreAppliedAfterTheStateRule();
    void displayOnlyAndDetailGroups();
    void refusalTakesTheCaretToItsField();
};

namespace {

// A small editing window over SYS_USER_TABLE.
struct UserWindow
{
    // Members are built in declaration order: the form exists before the children parented to it,
    // and the query exists before the source and model that take its address; the source and model
    // are destroyed before the query.
    QWidget form;
    TKWQuery query;
    QTableView* grid = new QTableView(&form);
    QLineEdit* id = new QLineEdit(&form);
    QLineEdit* name = new QLineEdit(&form);
    QLineEdit* note = new QLineEdit(&form);
    QLineEdit* created = new QLineEdit(&form);
    QPushButton* add = new QPushButton(QStringLiteral("增加F5"), &form);
    QPushButton* edit = new QPushButton(QStringLiteral("编辑F6"), &form);
    QPushButton* save = new QPushButton(QStringLiteral("保存F8"), &form);
    QPushButton* cancel = new QPushButton(QStringLiteral("取消F9"), &form);
    TKWDataSource source{&form, &query};
    TKWQueryModel model{&query};

    UserWindow()
    {
        auto* layout = new QVBoxLayout(&form);
        for (QWidget* w : std::initializer_list<QWidget*>{grid, id, name, note, created, add, edit,
                                                          save, cancel})
            layout->addWidget(w);
        query.SetTableName(QStringLiteral("SYS_USER_TABLE"));
        grid->setModel(&model);
        source.SetPlainGrid(grid);
        BindLineEdit(id, &query, QStringLiteral("USE_ID"));
        BindLineEdit(name, &query, QStringLiteral("USE_NAME"));
        BindLineEdit(note, &query, QStringLiteral("NOTE"));
        BindLineEdit(created, &query, QStringLiteral("CREATE_NAME"));
        // The tags give the states checked later: the tag 2 field stays read-only after Add, and
        // the tag 3 field is read-only in every state and takes no focus.
        SetControlTag(note, 2);
        SetControlTag(created, 3);
        source.SetButton(TKWDataSource::Role::Add, add);
        source.SetButton(TKWDataSource::Role::Edit, edit);
        source.SetButton(TKWDataSource::Role::Save, save);
        source.SetButton(TKWDataSource::Role::Cancel, cancel);
        // Only Add, Save and Cancel get click handlers; Edit is checked only through the enabled
        // state its role gives it.
        QObject::connect(add, &QPushButton::clicked, &query, [this] { query.AppendData(); });
        QObject::connect(save, &QPushButton::clicked, &query, [this] { query.SaveData(); });
        QObject::connect(cancel, &QPushButton::clicked, &query, [this] { query.CancelData(); });
        // The query is opened and the colour switch is set before StartSource, and the first test
        // expects the fields to start read-only in BrowseColor.
        query.OpenData();
        source.SetActiveColor(true);
        source.StartSource();
        form.show();
    }
};

} // namespace

void DataSourceTest::followsTheRecordSetState()
{
    TestDatabase db;
    ScriptedPrompter prompts;
    UserWindow w;
    QVERIFY(w.id->isReadOnly());
    QVERIFY(w.id->styleSheet().contains(w.source.BrowseColor.name()));
    QVERIFY(w.grid->isEnabled());
    QVERIFY(w.add->isEnabled());
    QVERIFY(!w.save->isEnabled());

    QTest::mouseClick(w.add, Qt::LeftButton);
    QVERIFY(!w.id->isReadOnly());
    QVERIFY(w.id->styleSheet().contains(w.source.EditColor.name()));
    QVERIFY(w.note->isReadOnly()); // tag 2
    QVERIFY(!w.grid->isEnabled());
    QVERIFY(!w.add->isEnabled());
    QVERIFY(w.save->isEnabled() && w.cancel->isEnabled());

    QTest::keyClicks(w.id, "U1");
    QTest::keyClicks(w.name, "Li");
    QTest::mouseClick(w.save, Qt::LeftButton);
    // Reading the row back through its own SQL shows that Save reached the database, not only the
    // form.
    QCOMPARE(GetSQLValue(kDatabaseName, QStringLiteral("SELECT USE_NAME FROM SYS_USER_TABLE "
                                                       "WHERE USE_ID = 'U1'")),
             QStringLiteral("Li"));
    QVERIFY(w.id->isReadOnly());
    QVERIFY(w.grid->isEnabled());

    // A second Add clears the id field; Cancel must then return to the saved record, so the id
    // reads U1 again.
    QTest::mouseClick(w.add, Qt::LeftButton);
    QCOMPARE(w.id->text(), QString());
    QTest::mouseClick(w.cancel, Qt::LeftButton);
    QVERIFY(w.id->isReadOnly());
    QVERIFY(w.id->styleSheet().contains(w.source.BrowseColor.name()));
    QVERIFY(w.grid->isEnabled());
    QCOMPARE(w.id->text(), QStringLiteral("U1"));
    // No prompt may have been shown anywhere in the add, save and cancel sequence.
    QVERIFY(prompts.shown.isEmpty());
}

void DataSourceTest::rightsAreAppliedAfterTheStateRule()
{
    TestDatabase db;
    UserWindow w;
    // StartSource is called again so the changed right takes effect; Add then stays disabled in
    // browse, append and after cancel, while Edit and Save still follow the state.
    w.source.RightAdd = false;
    w.source.StartSource();
    QVERIFY(!w.add->isEnabled());
    QVERIFY(w.edit->isEnabled());
    w.query.AppendData();
    QVERIFY(!w.add->isEnabled());
    QVERIFY(w.save->isEnabled());
    w.query.CancelData();
    QVERIFY(!w.add->isEnabled());
    QVERIFY(w.edit->isEnabled());
}

void DataSourceTest::displayOnlyAndDetailGroups()
{
    TestDatabase db;
    UserWindow w;
    // A control with tag 500 added after the window is built; ApplyColors is called again so that
    // it is considered.
    auto* detailNote = new QLineEdit(&w.form);
    SetControlTag(detailNote, 500);
    w.source.ApplyColors();
    w.query.AppendData();
    // Display-only: read-only in every state and no Tab stop.
    QVERIFY(w.created->isReadOnly());
    QCOMPARE(w.created->focusPolicy(), Qt::NoFocus);
    w.name->setFocus();
    QTest::keyClick(w.name, Qt::Key_Tab);
    QVERIFY(QApplication::focusWidget() != w.created);
    QVERIFY(detailNote->styleSheet().isEmpty()); // the detail group is left alone
    w.query.CancelData();

    // With only detail changes allowed, the tag 500 control becomes read-only.
    w.source.IS_MASTER_CHANGE = false;
    w.source.IS_DETAIL_CHANGE = true;
    w.source.ApplyColors();
    QVERIFY(detailNote->isReadOnly());
}

// A refused value puts the caret into its field's control, through the
// source that follows the record set now; a borrowing source gives the
// record set back when it goes.
void DataSourceTest::refusalTakesTheCaretToItsField()
{
    TestDatabase db;
    ScriptedPrompter prompts;
    UserWindow w;
    w.query.SetCheckData({UniqueCheck(QStringLiteral("SYS_USER_TABLE"), QStringLiteral("USE_ID"),
                                      QStringLiteral("用户编号重复"))});
    // The field is registered in lower case while the check names USE_ID, so the caret only
    // reaches the id field if the names match regardless of case.
    w.source.SetFieldControl(QStringLiteral("use_id"), w.id);
    w.source.SetFirstControl(w.name);
    QApplication::setActiveWindow(&w.form);

    // The first save of U1 is accepted, which makes the second U1 a duplicate.
    w.query.AppendData();
    w.query.SetFieldText(QStringLiteral("USE_ID"), QStringLiteral("U1"));
    w.query.SaveData();
    w.id->setFocus();
    QTest::mouseClick(w.add, Qt::LeftButton);
    // QTRY_COMPARE waits for the focus move; after Add the caret goes to the first control, not to
    // the id field that held it.
    QTRY_COMPARE(QApplication::focusWidget(), w.name);
    w.query.SetFieldText(QStringLiteral("USE_ID"), QStringLiteral("U1"));
    QVERIFY_THROWS_EXCEPTION(SilentAbort, w.query.SaveData());
    QCOMPARE(prompts.takeTexts(), QStringList{QStringLiteral("用户编号重复")});
    QTRY_COMPARE(QApplication::focusWidget(), w.id);

    {
        // While the borrowing source exists, Current returns it for the query; its refusal must
        // not move focus in the lender's form.
        QWidget borrower;
        TKWDataSource borrowing(&borrower, &w.query);
        QCOMPARE(TKWDataSource::Current(&w.query), &borrowing);
        w.name->setFocus();
        QVERIFY_THROWS_EXCEPTION(SilentAbort, w.query.SaveData());
        QCOMPARE(QApplication::focusWidget(), w.name); // not the lender's to move
    }
    QCOMPARE(TKWDataSource::Current(&w.query), &w.source);
    w.query.CancelData();
}

QTEST_MAIN(DataSourceTest)
#include "tst_data_source.moc"
