/*
 * Qt Test cases for the courier dialogs: the pick list TSelectFastNameForm, the editor
 * TSelectFastNameEditForm working on a TKWQuery that its owner hands in, and the number and
 * paper-size dialogs. Courier rows go into KW_FAST_NAME_TABLE through addTwoCouriers, the query is
 * set up by ConfigureCourierQuery and opened, and then the editor is shown and driven with
 * function keys while results are read back from the query, grid, files and database. Cases that
 * touch pictures set AppGlobals.DBPath first, because picture file paths are built from it. The
 * ScriptedPrompter records every prompt and supplies queued answers and file paths.
 */
#include "buttons.h"
#include "controls/edits.h"
#include "controls/grid.h"
#include "data/connection.h"
#include "data/helpers.h"
#include "data/record_model.h"
#include "data/record_set.h"
#include "model/courier.h"
#include "scripted_prompter.h"
#include "session/app_globals.h"
#include "test_database.h"
#include "test_main.h"
#include "typing.h"
#include "waybill/courier_forms.h"
#include "waybill/courier_widgets.h"

#include <QDir>
#include <QFile>
#include <QHeaderView>
#include <QImage>
#include <QPushButton>
#include <QTableView>
#include <QTemporaryDir>
#include <QtTest>

// Each private slot is one QtTest case; a slot with a _data twin runs once for each row that the
// twin adds.
class CourierFormsTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void pickListOnlyPicks();
    void editorKeepsOneDefaultCourier();
    void editorStartsNewCouriersAtTheWaybillSize_data();
    void editorStartsNewCouriersAtTheWaybillSize();
    void editorDeletesTheCourierWithItsLayoutAndPicture_data();
    void editorDeletesTheCourierWithItsLayoutAndPicture();
    void editorLoadsThePicture_data();
    void editorLoadsThePicture();
    void editorHandsTheListBackAsItWas();
    void listsKeepTheirColumnOrder_data();
    void listsKeepTheirColumnOrder();
    void charactersPerLine_data();
    void charactersPerLine();
    void paperSize_data();
    void paperSize();
};

namespace {

// The two values stored in FAST_DEFAULT and offered by the editor's default box.
const QString kYes = QStringLiteral("是");
const QString kNo = QStringLiteral("否");

// Two couriers; the list orders them 圆通 (row 0), 顺丰 (row 1, the default).
void addTwoCouriers()
{
    // FAST_ID 1 is the default courier with size 230 by 127; FAST_ID 2 is not the default and has
    // size 220 by 120.
    QVERIFY(RunSQL(kDatabaseName, QStringLiteral("INSERT INTO KW_FAST_NAME_TABLE(FAST_ID,FAST_NAME,"
                                                 "FAST_STANDARD_MONEY,FAST_DEFAULT,FAST_NAME_WIDTH,"
                                                 "FAST_NAME_HEIGHT) VALUES"
                                                 "('1','顺丰速运',12,'是',230,127),"
                                                 "('2','圆通速递',8.5,'否',220,120)")));
}

// The designer's courier list, as the designer hands it over.
void openCourierList(TKWQuery& couriers)
{
    // Every case that uses this helper configures the query the same way; callers move the cursor
    // after it opens, as it starts on row 0.
    ConfigureCourierQuery(couriers, QStringLiteral("王五"), QStringLiteral("2024-03-05"));
    couriers.OpenData();
}

QString columnOf(const QString& fastId, const char* column)
{
    // The id is quoted with QuotedStr, while the column name is inserted as given.
    return GetSQLValue(kDatabaseName, QStringLiteral("SELECT %1 FROM KW_FAST_NAME_TABLE WHERE "
                                                     "FAST_ID = %2")
                                          .arg(QString::fromLatin1(column), QuotedStr(fastId)));
}

// QVERIFY failing returns only from this helper, so the caller records the failure and continues.
void showAndWait(QWidget* window)
{
    window->show();
    QVERIFY(QTest::qWaitForWindowActive(window));
}

} // namespace

void CourierFormsTest::pickListOnlyPicks()
{
    TestDatabase db;
    ScriptedPrompter prompts;
    addTwoCouriers();
    // The pick list gets no query from outside, unlike the editor.
    TSelectFastNameForm list(nullptr);
    QCOMPARE(list.windowTitle(), QStringLiteral("快递名称录入编辑窗口"));
    // Driven without exec(): keys sent before the window is active would leave it open for good.
    list.open();
    QVERIFY(QTest::qWaitForWindowActive(&list));
    // The record keys are dead: their buttons are hidden.
    for (Qt::Key key : {Qt::Key_F5, Qt::Key_F6, Qt::Key_F7, Qt::Key_F8, Qt::Key_F9})
        QTest::keyClick(&list, key);
    // After the record keys the list is still browsing and both rows are still there.
    QCOMPARE(list.Query()->State(), TDataSetState::dsBrowse);
    QCOMPARE(list.Query()->RecordCount(), 2);
    // The list has the keys: Down moves the choice.
    QCOMPARE(list.Query()->RecNo(), 0);
    // The key goes to the focused widget, the grid, which owns the arrow keys.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Down);
    QCOMPARE(list.Query()->RecNo(), 1);
    // F3 accepts the dialog and takes the name and price from the current row.
    QTest::keyClick(&list, Qt::Key_F3);
    QCOMPARE(list.result(), int(QDialog::Accepted));
    QCOMPARE(list.ChosenName(), QStringLiteral("顺丰速运")); // ordered by name: 圆通 < 顺丰
    // The stored price of 12 comes back as the text "12".
    QCOMPARE(list.ChosenStandardMoney(), QStringLiteral("12"));
    QVERIFY(prompts.shown.isEmpty());
}

void CourierFormsTest::editorKeepsOneDefaultCourier()
{
    TestDatabase db;
    ScriptedPrompter prompts;
    addTwoCouriers();
    TKWQuery couriers;
    openCourierList(couriers);
    // The editor works on the caller's query, so its cursor and state are read straight from
    // couriers.
    TSelectFastNameEditForm editor(&couriers);
    showAndWait(&editor);
    QCOMPARE(editor.windowTitle(), QStringLiteral("快递名称录入编辑窗口"));
    // These four captions exist on the editor but must stay hidden.
    for (const char* hidden : {"确定[F3]", "打印[F11]", "首条", "末条"})
        QVERIFY(!ButtonOf(&editor, QString::fromUtf8(hidden))->isVisible());

    // The default courier's row stands out.
    auto colours = [&](int row) {
        // The grid's cell hook gets white and black and may replace them; the returned background
        // shows whether the row is drawn as the default.
        QColor background(Qt::white), text(Qt::black);
        editor.Grid()->OnApplyCellAttr(row, QStringLiteral("FAST_NAME"), background, text);
        return background;
    };
    // Row 1 holds FAST_ID 1, the default courier.
    QCOMPARE(colours(1), kDefaultCourierBackground);
    QVERIFY(colours(0) != kDefaultCourierBackground);

    // The cursor starts on row 0, the non-default courier with FAST_ID 2.
    QCOMPARE(couriers.FieldText(QStringLiteral("FAST_NAME")), QStringLiteral("圆通速递"));
    QTest::keyClick(&editor, Qt::Key_F6);
    QCOMPARE(QApplication::focusWidget(), editor.NameEdit());
    // Making it the default while FAST_ID 1 still is gets refused on save, and the row stays in
    // edit.
    editor.DefaultBox()->setCurrentText(kYes);
    QTest::keyClick(&editor, Qt::Key_F8);
    QCOMPARE(prompts.takeTexts(), QStringList{QStringLiteral("只能有一个默认的快递")});
    QCOMPARE(couriers.State(), TDataSetState::dsEdit);
    // Cancelling leaves both stored flags as they were.
    QTest::keyClick(&editor, Qt::Key_F9);
    QCOMPARE(columnOf(QStringLiteral("1"), "FAST_DEFAULT"), kYes);
    QCOMPARE(columnOf(QStringLiteral("2"), "FAST_DEFAULT"), kNo);

    // Once the first is no longer the default, the other may become it.
    couriers.Last();
    // First clears the flag on the default row (row 1, reached by Last), so the next save passes
    // the one-default check.
    QTest::keyClick(&editor, Qt::Key_F6);
    editor.DefaultBox()->setCurrentText(kNo);
    QTest::keyClick(&editor, Qt::Key_F8);
    // Back on row 0, which may now become the default.
    couriers.First();
    QTest::keyClick(&editor, Qt::Key_F6);
    editor.DefaultBox()->setCurrentText(kYes);
    QTest::keyClick(&editor, Qt::Key_F8);
    QCOMPARE(DefaultCourierName(), QStringLiteral("圆通速递"));
    // The highlight has followed the default to row 0.
    QCOMPARE(colours(0), kDefaultCourierBackground);
    QVERIFY(prompts.shown.isEmpty());
}

void CourierFormsTest::editorStartsNewCouriersAtTheWaybillSize_data()
{
    // Both rows must give the same starting size, whichever insert rules the query carries.
    QTest::addColumn<bool>("ownerSetsTheSize");
    // The designer's own insert rules name no size; the shared courier rules do.
    QTest::newRow("designer's rules") << false;
    QTest::newRow("courier rules") << true;
}

void CourierFormsTest::editorStartsNewCouriersAtTheWaybillSize()
{
    QFETCH(bool, ownerSetsTheSize);
    TestDatabase db;
    ScriptedPrompter prompts;
    TKWQuery couriers;
    ConfigureCourierQuery(couriers, QStringLiteral("王五"), QStringLiteral("2024-03-05"));
    // Replaces the insert rules with two that name no size and installs the one-default check as
    // BeforePost.
    if (!ownerSetsTheSize) {
        couriers.SetInsertData(
            {InsertRule(QStringLiteral("FAST_ID"), QStringLiteral("T")),
             InsertRule(QStringLiteral("FAST_DEFAULT"), QStringLiteral("A"), kNo)});
        couriers.BeforePost = [&couriers] { CheckSingleDefaultCourier(couriers); };
    }
    couriers.OpenData();
    TSelectFastNameEditForm editor(&couriers);
    showAndWait(&editor);

    // No courier rows exist here, so the size checked below cannot come from another row.
    QTest::keyClick(&editor, Qt::Key_F5);
    QCOMPARE(couriers.State(), TDataSetState::dsInsert);
    QCOMPARE(QApplication::focusWidget(), editor.NameEdit());
    // Both data rows expect 120 high and 220 wide on insert, the same as FAST_ID 2 in
    // addTwoCouriers.
    QCOMPARE(couriers.FieldText(QStringLiteral("FAST_NAME_HEIGHT")), QStringLiteral("120"));
    QCOMPARE(couriers.FieldText(QStringLiteral("FAST_NAME_WIDTH")), QStringLiteral("220"));
    QCOMPARE(editor.DefaultBox()->currentText(), kNo);
    TypeText(editor.NameEdit(), QStringLiteral("韵达快递"));
    QTest::keyClick(&editor, Qt::Key_F8);
    QCOMPARE(couriers.State(), TDataSetState::dsBrowse);
    // The new id is read from the saved row so that its columns can be looked up.
    const QString fastId = couriers.FieldText(QStringLiteral("FAST_ID"));
    QCOMPARE(columnOf(fastId, "FAST_NAME"), QStringLiteral("韵达快递"));
    // ParseNumber compares the stored sizes as numbers, not as text.
    QCOMPARE(ParseNumber(columnOf(fastId, "FAST_NAME_HEIGHT")), 120.0);
    QCOMPARE(ParseNumber(columnOf(fastId, "FAST_NAME_WIDTH")), 220.0);
    QCOMPARE(columnOf(fastId, "FAST_DEFAULT"), kNo);
    QVERIFY(prompts.shown.isEmpty());
}

void CourierFormsTest::editorDeletesTheCourierWithItsLayoutAndPicture_data()
{
    // confirmed is the queued answer, records is how many client records name the courier, and
    // question is the expected prompt.
    QTest::addColumn<bool>("confirmed");
    QTest::addColumn<int>("records");
    QTest::addColumn<QString>("question");
    const QString plain = QStringLiteral("请确认是否删除 ?");
    // The count in this question, 2, matches the records column of the two rows that use it.
    const QString used = QStringLiteral("有2条快件记录使用该快递名称，是否删除 ?");
    QTest::newRow("confirmed") << true << 0 << plain;
    QTest::newRow("declined") << false << 0 << plain;
    QTest::newRow("used by records, confirmed") << true << 2 << used;
    QTest::newRow("used by records, declined") << false << 2 << used;
}

void CourierFormsTest::editorDeletesTheCourierWithItsLayoutAndPicture()
{
    QFETCH(bool, confirmed);
    QFETCH(int, records);
    QFETCH(QString, question);
    TestDatabase db;
    ScriptedPrompter prompts;
    // Picture files are placed under the test database's path.
    AppGlobals.DBPath = db.dbPath();
    addTwoCouriers();
    // Client records point at FAST_ID 1 by its name, which makes the delete prompt change to the
    // counted question.
    for (int i = 0; i < records; ++i)
        QVERIFY(RunSQL(kDatabaseName, QStringLiteral("INSERT INTO KW_CLIENT_TABLE(CLIENT_RECORD_ID,"
                                                     "FAST_NAME) VALUES('%1','顺丰速运')")
                                          .arg(i)));
    // A record for the other courier must not be counted in the question.
    QVERIFY(RunSQL(kDatabaseName, QStringLiteral("INSERT INTO KW_CLIENT_TABLE(CLIENT_RECORD_ID,"
                                                 "FAST_NAME) VALUES('x','圆通速递')")));
    // Layout rows: two for FAST_ID 1 and one for FAST_ID 2.
    QVERIFY(RunSQL(kDatabaseName,
                   QStringLiteral("INSERT INTO KW_FAST_NAME_PRINT_TABLE(FIELD_RECORD_ID,FAST_ID,"
                                  "FIELD_NAME) VALUES('a1','1','CLIENT_NAME'),"
                                  "('a2','1','CLIENT_ADD'),('b1','2','CLIENT_NAME')")));
    // Both couriers get a picture file, so a delete that removes the wrong one would show.
    for (const char* fastId : {"1", "2"}) {
        QFile picture(CourierPicturePath(AppGlobals.DBPath, QString::fromLatin1(fastId)));
        QVERIFY(picture.open(QIODevice::WriteOnly));
        picture.write("picture");
    }
    // Counts the layout rows that belong to one courier.
    auto fieldsOf = [](const char* fastId) {
        return int(GetSQLNumber(kDatabaseName,
                                QStringLiteral("SELECT COUNT(*) FROM KW_FAST_NAME_PRINT_TABLE "
                                               "WHERE FAST_ID = '%1'")
                                    .arg(QString::fromLatin1(fastId))));
    };
    TKWQuery couriers;
    openCourierList(couriers);
    couriers.Last(); // 顺丰速运, FAST_ID 1
    TSelectFastNameEditForm editor(&couriers);
    showAndWait(&editor);

    // The answer is queued before F7, so the confirmation prompt takes it.
    prompts.answers.enqueue(confirmed);
    QTest::keyClick(&editor, Qt::Key_F7);
    QCOMPARE(prompts.takeTexts(), QStringList{question});
    // Confirming removes the row, its picture file and its two layout rows; declining leaves all
    // three.
    QCOMPARE(couriers.RecordCount(), confirmed ? 1 : 2);
    QCOMPARE(columnOf(QStringLiteral("1"), "FAST_NAME").isEmpty(), confirmed);
    QCOMPARE(QFileInfo::exists(CourierPicturePath(AppGlobals.DBPath, QStringLiteral("1"))),
             !confirmed);
    QCOMPARE(fieldsOf("1"), confirmed ? 0 : 2);
    // The other courier keeps everything.
    QVERIFY(QFileInfo::exists(CourierPicturePath(AppGlobals.DBPath, QStringLiteral("2"))));
    QCOMPARE(fieldsOf("2"), 1);
    QVERIFY(prompts.unexpected.isEmpty());
}

void CourierFormsTest::editorLoadsThePicture_data()
{
    QTest::addColumn<QString>("fileName");
    QTest::addColumn<QString>("stored");
    QTest::addColumn<QStringList>("messages");
    // The gif row holds JPEG data too (it is saved as JPEG below), so only the file name's
    // extension decides the refusal.
    QTest::newRow("jpeg") << QStringLiteral("form.jpg") << QStringLiteral(".JPG") << QStringList();
    QTest::newRow("not a picture format")
        << QStringLiteral("form.gif") << QString()
        << QStringList{QStringLiteral("图片格式必须是: BMP 、JPG 或 JPEG 格式")};
}

void CourierFormsTest::editorLoadsThePicture()
{
    QFETCH(QString, fileName);
    QFETCH(QString, stored);
    QFETCH(QStringList, messages);
    TestDatabase db;
    ScriptedPrompter prompts;
    AppGlobals.DBPath = db.dbPath();
    addTwoCouriers();
    // The source picture lives in a temporary folder that is removed with dir.
    QTemporaryDir dir;
    QImage blank(48, 24, QImage::Format_RGB32);
    blank.fill(Qt::white);
    const QString file = dir.filePath(fileName);
    // The image is always written in JPEG format, whatever the extension in fileName.
    QVERIFY(blank.save(file, "JPEG"));

    TKWQuery couriers;
    openCourierList(couriers);
    TSelectFastNameEditForm editor(&couriers);
    int loaded = 0;
    // Counts how many times the editor reports a loaded picture.
    editor.OnPictureLoaded = [&] { ++loaded; };
    showAndWait(&editor);
    QPushButton* load = editor.LoadPictureButton();
    QCOMPARE(load->text(), QStringLiteral("加载快递单图片"));
    QVERIFY(load->isVisible());

    // While a row is being edited the picture cannot be loaded.
    QTest::keyClick(&editor, Qt::Key_F6);
    // F6 puts the row in edit, which disables the load button; F9 below cancels and enables it
    // again.
    QVERIFY(!load->isEnabled());
    QTest::keyClick(&editor, Qt::Key_F9);

    // The queued path answers the file request in place of a dialog.
    prompts.paths.enqueue(file);
    QTest::mouseClick(load, Qt::LeftButton);
    QCOMPARE(prompts.takeTexts(), messages);
    QCOMPARE(loaded, stored.isEmpty() ? 0 : 1);
    QCOMPARE(couriers.FieldText(QStringLiteral("PICTURE_EXTNAME")), stored);
    // The cursor is on row 0, FAST_ID 2, so the stored extension is checked on that row.
    QCOMPARE(columnOf(QStringLiteral("2"), "PICTURE_EXTNAME"), stored);
    // A stored picture reads back at the saved size of 48 by 24; a refused one reads back null.
    const QImage picture = ReadCourierPicture(CourierFromRow(couriers), AppGlobals.DBPath);
    QCOMPARE(picture.isNull(), stored.isEmpty());
    if (!stored.isEmpty())
        QCOMPARE(picture.size(), QSize(48, 24));
}

void CourierFormsTest::editorHandsTheListBackAsItWas()
{
    TestDatabase db;
    ScriptedPrompter prompts;
    addTwoCouriers();
    // The designer's list: names only, and a name is required.
    TKWQuery couriers;
    ConfigureCourierQuery(couriers, QStringLiteral("王五"), QStringLiteral("2024-03-05"));
    // The owner's grid attached to the query, showing one column.
    TKWNDBGrid ownerGrid(&couriers);
    // One name field, made required, stands in the owner's field list for the whole case.
    TFieldsData name{.FieldName = QStringLiteral("FAST_NAME"),
                     .DisplayLabel = QStringLiteral("快递名称"),
                     .DisplayWidth = 20};
    name.Required = true;
    ownerGrid.SetFieldsData({name});
    couriers.OpenData();
    QCOMPARE(ownerGrid.model()->columnCount(), 1);
    // Last puts the cursor on row 1, which must still be current after the editor closes.
    couriers.Last();
    {
        // The editor lives in this block so that it is destroyed before the checks that follow.
        TSelectFastNameEditForm editor(&couriers);
        showAndWait(&editor);
        const TKWQueryModel* shown = editor.Grid()->model();
        // While open, the editor shows its own eight columns and headers over the same query.
        QCOMPARE(shown->columnCount(), 8);
        QCOMPARE(shown->headerData(2, Qt::Horizontal).toString(), QStringLiteral("默认快递"));
        QCOMPARE(shown->headerData(3, Qt::Horizontal).toString(), QStringLiteral("备注"));
        // The owner's rule still holds here.
        QTest::keyClick(&editor, Qt::Key_F5);
        QTest::keyClick(&editor, Qt::Key_F8);
        QCOMPARE(prompts.takeTexts(), QStringList{QStringLiteral("快递名称必须有一个值")});
        QTest::keyClick(&editor, Qt::Key_F9);
        QTest::keyClick(&editor, Qt::Key_F12);
        QVERIFY(!editor.isVisible());
    }
    // After the editor is gone, the query's list grid is the owner's grid again, still with one
    // column.
    QCOMPARE(TKWNDBGrid::ListGridOf(&couriers), &ownerGrid);
    QCOMPARE(ownerGrid.model()->columnCount(), 1);
    // Still on the courier it was on.
    QCOMPARE(couriers.RecNo(), 1);
    QCOMPARE(ownerGrid.view()->currentIndex().row(), 1);
    QCOMPARE(couriers.FieldsData().size(), 1);
    QVERIFY(couriers.FieldsData().first().Required);
    // Saving through the list still reaches its own grid.
    couriers.EditData();
    couriers.SetFieldText(QStringLiteral("NOTE"), QStringLiteral("次日达"));
    couriers.SaveData();
    QCOMPARE(columnOf(couriers.FieldText(QStringLiteral("FAST_ID")), "NOTE"),
             QStringLiteral("次日达"));
}

void CourierFormsTest::listsKeepTheirColumnOrder_data()
{
    // Runs the same column check for the pick list and for the editor.
    QTest::addColumn<bool>("editor");
    QTest::newRow("pick list") << false;
    QTest::newRow("courier editor") << true;
}

void CourierFormsTest::listsKeepTheirColumnOrder()
{
    QFETCH(bool, editor);
    TestDatabase db;
    ScriptedPrompter prompts;
    addTwoCouriers();
    TKWQuery couriers;
    openCourierList(couriers);
    // Moved to the front, closed, reopened.
    for (const bool reopened : {false, true}) {
        // Each pass builds a new window, so whatever keeps the order must outlive the window.
        std::unique_ptr<QDialog> window;
        TKWNDBGrid* grid = nullptr;
        if (editor) {
            // The editor shares the caller's query; the pick list works without one.
            auto* list = new TSelectFastNameEditForm(&couriers);
            grid = list->Grid();
            window.reset(list);
        } else {
            auto* list = new TSelectFastNameForm(nullptr);
            grid = list->DBGrid();
            window.reset(list);
        }
        window->open();
        QVERIFY(QTest::qWaitForWindowActive(window.get()));
        QHeaderView* header = grid->view()->horizontalHeader();
        // The header of the first visible column, found through the header's visual-to-logical
        // mapping.
        const QString first =
            grid->model()->headerData(header->logicalIndex(0), Qt::Horizontal).toString();
        // The first pass opens with the name column first; the second must open with the creator
        // column that the first pass moved to the front.
        QCOMPARE(first, reopened ? QStringLiteral("建档人员") : QStringLiteral("快递名称"));
        // Moves the CREATE_NAME column from wherever it is shown to the front.
        header->moveSection(
            header->visualIndex(grid->model()->columnOfField(QStringLiteral("CREATE_NAME"))), 0);
        // F12 closes the window before the next pass opens a new one.
        QTest::keyClick(window.get(), Qt::Key_F12);
        QVERIFY(!window->isVisible());
    }
    QVERIFY(prompts.shown.isEmpty());
}

void CourierFormsTest::charactersPerLine_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("message");
    // An empty field and a field with no number get the same message; 2 is under the minimum of 3.
    QTest::newRow("empty") << QString() << QStringLiteral("必须输入每行打印汉字数量");
    QTest::newRow("no number") << QStringLiteral("#") << QStringLiteral("必须输入每行打印汉字数量");
    QTest::newRow("2") << QStringLiteral("2") << QStringLiteral("每行打印汉字数量不能小于3");
    QTest::newRow("3") << QStringLiteral("3") << QString();
    // Six digits are accepted because the field keeps only four: "123456" becomes "1234".
    QTest::newRow("at most 4 characters") << QStringLiteral("123456") << QString();
}

void CourierFormsTest::charactersPerLine()
{
    QFETCH(QString, typed);
    QFETCH(QString, message);
    ScriptedPrompter prompts;
    TSelectFontNumberForm dialog;
    QCOMPARE(dialog.windowTitle(), QStringLiteral("没行打印汉字数量"));
    dialog.Number()->setText(QStringLiteral("25")); // the field's current value, selected on show
    dialog.open();
    QVERIFY(QTest::qWaitForWindowActive(&dialog));
    QCOMPARE(QApplication::focusWidget(), dialog.Number());
    // Backspace clears the selected starting value; otherwise the typed keys replace it.
    if (typed.isEmpty())
        QTest::keyClick(dialog.Number(), Qt::Key_Backspace);
    else
        QTest::keyClicks(dialog.Number(), typed);
    // F3 checks the number and accepts only when it is 3 or more.
    QTest::keyClick(&dialog, Qt::Key_F3);
    if (message.isEmpty()) {
        QCOMPARE(prompts.takeTexts(), QStringList());
        QCOMPARE(dialog.result(), int(QDialog::Accepted));
        // The accepted text is what was typed, cut to its first four characters.
        QCOMPARE(dialog.Number()->text(), typed.left(4));
        return;
    }
    QCOMPARE(prompts.takeTexts(), QStringList{message});
    QVERIFY(dialog.isVisible());
    // A refusal keeps the dialog open and puts focus back in the number field.
    QCOMPARE(QApplication::focusWidget(), dialog.Number());
    QTest::keyClick(&dialog, Qt::Key_F12);
    // F12 closes the dialog as rejected.
    QCOMPARE(dialog.result(), int(QDialog::Rejected));
}

void CourierFormsTest::paperSize_data()
{
    QTest::addColumn<QString>("width");
    QTest::addColumn<QString>("height");
    QTest::addColumn<QString>("message");
    // -1 in the accepted row, where no field is refused.
    QTest::addColumn<int>("refusedField"); // 0 width, 1 height
    QTest::newRow("no width") << QString() << QStringLiteral("297")
                              << QStringLiteral("必须输入纸张宽度") << 0;
    QTest::newRow("no height") << QStringLiteral("210") << QString()
                               << QStringLiteral("必须输入纸张高度") << 1;
    // A zero width is refused with the same message as an empty one.
    QTest::newRow("zero width") << QStringLiteral("0") << QStringLiteral("297")
                                << QStringLiteral("必须输入纸张宽度") << 0;
    // A seven-digit height is accepted and kept in full.
    QTest::newRow("both") << QStringLiteral("210") << QStringLiteral("1234567") << QString() << -1;
}

void CourierFormsTest::paperSize()
{
    QFETCH(QString, width);
    QFETCH(QString, height);
    QFETCH(QString, message);
    QFETCH(int, refusedField);
    ScriptedPrompter prompts;
    TSetPrintPaperForm dialog;
    QCOMPARE(dialog.windowTitle(), QStringLiteral("自定义纸张大小设置窗口"));
    dialog.open();
    QVERIFY(QTest::qWaitForWindowActive(&dialog));
    // Enter goes from field to field and on to "确定", which Enter then presses.
    QCOMPARE(QApplication::focusWidget(), dialog.PaperWidth());
    QTest::keyClicks(dialog.PaperWidth(), width);
    // Sent to whichever widget has focus, so the test follows the focus chain the dialog sets up.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    QCOMPARE(QApplication::focusWidget(), dialog.PaperHeight());
    QTest::keyClicks(dialog.PaperHeight(), height);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    // After the height, Return must land on a push button, checked below by its caption.
    auto* ok = qobject_cast<QPushButton*>(QApplication::focusWidget());
    QVERIFY(ok);
    QCOMPARE(ok->text(), QStringLiteral("确定"));
    // Return on the focused button presses it and runs the checks.
    QTest::keyClick(ok, Qt::Key_Return);
    if (message.isEmpty()) {
        QCOMPARE(prompts.takeTexts(), QStringList());
        QCOMPARE(dialog.result(), int(QDialog::Accepted));
        // An accepted dialog keeps both texts exactly as typed.
        QCOMPARE(dialog.PaperWidth()->text(), width);
        QCOMPARE(dialog.PaperHeight()->text(), height);
        return;
    }
    QCOMPARE(prompts.takeTexts(), QStringList{message});
    QVERIFY(dialog.isVisible());
    // Focus goes back to the field that was refused.
    QCOMPARE(QApplication::focusWidget(),
             refusedField == 0 ? dialog.PaperWidth() : dialog.PaperHeight());
    // Closes the refused dialog, which is still open, before the case ends.
    dialog.reject();
}

// Refusals abort the key's handler; the program's application catches that.
KWFAST_TEST_MAIN(CourierFormsTest)
#include "tst_courier_forms.moc"
