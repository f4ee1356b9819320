/*
 * Tests WaybillLayout, the editable model of one courier's form. It loads the form's label size
 * and items, edits them through a QUndoStack, crops items to the label, and saves back to the
 * database. init gives each test a fresh TestDatabase and ScriptedPrompter, seeded with a 230 ×
 * 127 courier holding a text field k1, a box k2 and a barcode k3. cleanup fails the test if any
 * message was shown, then deletes both. describe and sameItems turn layouts into comparable
 * values. The save tests check three things: a save writes exactly the model, a refused save
 * writes nothing, and picture files end up matching the stored rows.
 */
#include "data/connection.h"
#include "data/errors.h"
#include "data/helpers.h"
#include "model/courier.h"
#include "model/waybill_layout.h"
#include "platform/clock.h"
#include "scripted_prompter.h"
#include "seam_guards.h"
#include "session/app_globals.h"
#include "sql_text.h"
#include "test_database.h"

#include <QSqlDatabase>
#include <QtTest>

class WaybillLayoutTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void init();
    void cleanup();
    void everyEditUndoesAndRedoes_data();
    void everyEditUndoesAndRedoes();
    void nudgesOfOneItemAreOneStep();
    void croppedToTheLabel_data();
    void croppedToTheLabel();
    void saveWritesExactlyTheModel();
    void refusedSaveWritesNothing_data();
    void refusedSaveWritesNothing();
    void pictureFilesFollowTheStoredRows_data();
    void pictureFilesFollowTheStoredRows();

private:
    // Created in init and deleted in cleanup, so each test function starts from the fixture rows
    // alone.
    TestDatabase* m_db = nullptr;
    ScriptedPrompter* m_prompts = nullptr;
};

namespace {

// A 230 × 127 form with a field, a box and a barcode.
const char* const kFixture[] = {
    "INSERT INTO KW_FAST_NAME_TABLE(FAST_ID,FAST_NAME,FAST_DEFAULT,FAST_NAME_HEIGHT,"
    "FAST_NAME_WIDTH,FAST_TOP,FAST_LEFT,FAST_BOTTOM) VALUES('A','甲快递','是',127,230,0,0,0)",
    "INSERT INTO KW_FAST_NAME_PRINT_TABLE(FIELD_RECORD_ID,FAST_ID,FIELD_NAME,FIELD_DISPLAY_NAME,"
    "FIELD_FONT_NAME,FIELD_FONT_SIZE,FIELD_NAME_LEFT,FIELD_NAME_TOP,FIELD_FONT_NUMBER) VALUES "
    "('k1','A','CLIENT_NAME','收件人','宋体',10,30,20,25)",
    "INSERT INTO KW_FAST_NAME_PRINT_TABLE(FIELD_RECORD_ID,FAST_ID,FIELD_DISPLAY_NAME,"
    "FIELD_FONT_NAME,FIELD_FONT_SIZE,FIELD_NAME_LEFT,FIELD_NAME_TOP,FIELD_FONT_NUMBER,ITEM_KIND,"
    "ITEM_WIDTH,ITEM_HEIGHT,LINE_THICKNESS) VALUES "
    "('k2','A','方框','宋体',10,150,80,25,'BOX',60,30,0.3)",
    "INSERT INTO KW_FAST_NAME_PRINT_TABLE(FIELD_RECORD_ID,FAST_ID,FIELD_NAME,FIELD_DISPLAY_NAME,"
    "FIELD_FONT_NAME,FIELD_FONT_SIZE,FIELD_NAME_LEFT,FIELD_NAME_TOP,FIELD_FONT_NUMBER,ITEM_KIND,"
    "ITEM_WIDTH,ITEM_HEIGHT,BARCODE_TYPE) VALUES "
    "('k3','A','FAST_ID','快递单号','宋体',9,10,90,25,'BARCODE',60,15,'CODE128')",
};

// What a test compares: the label and each item's place, box, turn and font.
QString describe(const WaybillLayout& layout)
{
    // Writes the label size first, then each item in the model's order as key:left,top
    // width×height, r plus the turn and f plus the font size. QString::arg prints 150.2 as 150.2
    // and 30 as 30, so expected strings carry no trailing zeros.
    QStringList parts{
        QStringLiteral("%1×%2").arg(layout.labelSize().width()).arg(layout.labelSize().height())};
    for (const WaybillField& f : layout.items())
        parts << QStringLiteral("%1:%2,%3 %4×%5 r%6 f%7")
                     .arg(f.recordId)
                     .arg(f.leftMm)
                     .arg(f.topMm)
                     .arg(f.widthMm)
                     .arg(f.heightMm)
                     .arg(f.rotation)
                     .arg(f.fontSize);
    return parts.join(QStringLiteral("; "));
}

// The same items, in whatever order the table returns its rows.
bool sameItems(QList<WaybillField> a, QList<WaybillField> b)
{
    // Both copies are sorted by recordId because stored rows come back in table order. After a
    // size check they are compared pair by pair with SameItem.
    for (QList<WaybillField>* items : {&a, &b})
        std::sort(items->begin(), items->end(),
                  [](const auto& x, const auto& y) { return x.recordId < y.recordId; });
    return a.size() == b.size() &&
           std::equal(a.begin(), a.end(), b.begin(),
                      [](const auto& x, const auto& y) { return SameItem(x, y); });
}

// One value per kind of edit that everyEditUndoesAndRedoes applies.
enum class Edit { Move, Nudge, Rotate, Resize, Font, TypedSize, Preset, Add, Remove };

} // namespace

// Lets QTest columns and QFETCH carry Edit values.
Q_DECLARE_METATYPE(Edit)

void WaybillLayoutTest::init()
{
    m_db = new TestDatabase;
    m_prompts = new ScriptedPrompter;
    // Picture files and other data paths resolve to this test's own database folder.
    AppGlobals.DBPath = m_db->dbPath();
    // QVERIFY here fails the current test if a fixture row cannot be inserted.
    for (const char* sql : kFixture)
        QVERIFY(RunSQL(kDatabaseName, QString::fromUtf8(sql)));
}

void WaybillLayoutTest::cleanup()
{
    // Any message a test did not take fails it, so an edit or save that warns unexpectedly is
    // caught here.
    QCOMPARE(m_prompts->takeTexts(), QStringList());
    delete m_prompts;
    delete m_db;
}

void WaybillLayoutTest::everyEditUndoesAndRedoes_data()
{
    QTest::addColumn<Edit>("edit");
    QTest::addColumn<QString>("after"); // what differs from the fixture

    // The fixture items as describe prints them. k1 is a text field and has no stored size.
    const QString k1 = QStringLiteral("k1:30,20 0×0 r0 f10");
    const QString k2 = QStringLiteral("k2:150,80 60×30 r0 f10");
    const QString k3 = QStringLiteral("k3:10,90 60×15 r0 f9");
    auto layout = [&](const QString& size, const QString& a, const QString& b, const QString& c) {
        return QStringList{size, a, b, c}.join(QStringLiteral("; "));
    };
    QTest::newRow("move") << Edit::Move
                          << layout("230×127", k1, QStringLiteral("k2:12,34 60×30 r0 f10"), k3);
    // Two nudges of k2: 0.1 across, then 0.1 across and 1 down. The result is 150 + 0.2 and 80 +
    // 1, kept as one step.
    QTest::newRow("nudge") << Edit::Nudge
                           << layout("230×127", k1, QStringLiteral("k2:150.2,81 60×30 r0 f10"), k3);
    // A 450° turn is stored as 90.
    QTest::newRow("rotate") << Edit::Rotate
                            << layout("230×127", k1, k2, QStringLiteral("k3:10,90 60×15 r90 f9"));
    QTest::newRow("resize") << Edit::Resize
                            << layout("230×127", k1, QStringLiteral("k2:150,80 70×20 r0 f10"), k3);
    QTest::newRow("font") << Edit::Font
                          << layout("230×127", QStringLiteral("k1:30,20 0×0 r0 f14"), k2, k3);
    // Three setLabelSize calls made while typing end as one step at 200 wide. In the preset row
    // below, k2 moves to 100 − 60 = 40, while k3 at 10 + 60 = 70 already fits.
    QTest::newRow("typed size") << Edit::TypedSize << layout("200×127", k1, k2, k3);
    // Pulled inside 100 × 150: the box to the right edge, the barcode as it was.
    QTest::newRow("preset crops") << Edit::Preset
                                  << layout("100×150", k1, QStringLiteral("k2:40,80 60×30 r0 f10"),
                                            k3);
    // The added item's key is not known ahead, so the test replaces "new" with the key addItem
    // returns.
    QTest::newRow("add") << Edit::Add
                         << layout("230×127", k1, k2, k3) + QStringLiteral("; new:5,5 0×0 r0 f10");
    // Joining with an empty fourth part leaves a trailing "; ", which chopped(2) removes.
    QTest::newRow("remove") << Edit::Remove << layout("230×127", k1, k3, {}).chopped(2);
}

void WaybillLayoutTest::everyEditUndoesAndRedoes()
{
    QFETCH(Edit, edit);
    QFETCH(QString, after);
    WaybillLayout layout;
    layout.load(CourierByName(QStringLiteral("甲快递")));
    const QString before = describe(layout);
    // A freshly loaded layout is unmodified.
    QVERIFY(!layout.isModified());
    WaybillField field;
    switch (edit) {
    case Edit::Move:
        layout.moveItem(QStringLiteral("k2"), {12, 34});
        break;
    case Edit::Nudge:
        layout.nudgeItem(QStringLiteral("k2"), {0.1, 0});
        layout.nudgeItem(QStringLiteral("k2"), {0.1, 1});
        break;
    case Edit::Rotate:
        layout.rotateItem(QStringLiteral("k3"), 450);
        break;
    case Edit::Resize:
        layout.resizeItem(QStringLiteral("k2"), {70, 20});
        break;
    case Edit::Font:
        // changeItem takes a whole edited copy of the item and replaces the stored one.
        field = *layout.item(QStringLiteral("k1"));
        field.fontSize = 14;
        layout.changeItem(field);
        break;
    case Edit::TypedSize:
        // Typed digit by digit: "2", "20", "200".
        for (double width : {2, 20, 200})
            layout.setLabelSize({width, 127});
        break;
    case Edit::Preset:
        layout.applyLabelPreset({100, 150});
        break;
    case Edit::Add:
        field.fieldName = QStringLiteral("CLIENT_ADD");
        field.leftMm = field.topMm = 5;
        after.replace(QStringLiteral("new"), layout.addItem(field));
        break;
    case Edit::Remove:
        layout.removeItem(QStringLiteral("k2"));
        break;
    }
    QCOMPARE(describe(layout), after);
    QCOMPARE(layout.undoStack()->count(), 1); // one step, however many calls
    QVERIFY(layout.isModified());
    // isModified follows the undo stack: undoing back to the loaded state clears it, and redo
    // brings back the after-state.
    layout.undoStack()->undo();
    QCOMPARE(describe(layout), before);
    QVERIFY(!layout.isModified());
    layout.undoStack()->redo();
    QCOMPARE(describe(layout), after);
}

void WaybillLayoutTest::nudgesOfOneItemAreOneStep()
{
    WaybillLayout layout;
    layout.load(CourierByName(QStringLiteral("甲快递")));
    QSignalSpy changed(&layout, &WaybillLayout::itemChanged);
    // Never left of the form.
    for (int i = 0; i < 120; ++i)
        layout.nudgeItem(QStringLiteral("k3"), {-0.1, 0});
    // 120 × 0.1 = 12 mm would take k3 from 10 to −2, but it stops at 0.
    QCOMPARE(layout.item(QStringLiteral("k3"))->leftMm, 0.0);
    layout.nudgeItem(QStringLiteral("k1"), {0, 1});
    layout.nudgeItem(QStringLiteral("k3"), {1, 0});
    // Three steps: k3's run of nudges, k1's, then k3's again. A nudge of another item ends a run.
    QCOMPARE(layout.undoStack()->count(), 3);
    // The first itemChanged signal carries k3's key.
    QCOMPARE(changed.first().first().toString(), QStringLiteral("k3"));
    layout.undoStack()->undo();
    layout.undoStack()->undo();
    // Two undos take back k3's second step and k1's step, restoring k1's top of 20. k3 stays at 0
    // from its first run.
    QCOMPARE(layout.item(QStringLiteral("k1"))->topMm, 20.0);
    QCOMPARE(layout.item(QStringLiteral("k3"))->leftMm, 0.0);
    layout.undoStack()->undo();
    // The last undo takes back the whole 120-nudge run in one go.
    QCOMPARE(layout.item(QStringLiteral("k3"))->leftMm, 10.0);
    // Nudged there and back: no step at all.
    layout.undoStack()->clear();
    layout.nudgeItem(QStringLiteral("k1"), {1, 0});
    layout.nudgeItem(QStringLiteral("k1"), {-1, 0});
    // A run that returns to where it started leaves no step, and the layout is unmodified.
    QCOMPARE(layout.undoStack()->count(), 0);
    QVERIFY(!layout.isModified());
}

void WaybillLayoutTest::croppedToTheLabel_data()
{
    QTest::addColumn<int>("kind");
    QTest::addColumn<int>("rotation");
    QTest::addColumn<QRectF>("item"); // left, top, width, height
    QTest::addColumn<QRectF>("cropped");

    const int box = int(ItemKind::Box);
    const int line = int(ItemKind::Line);
    const int field = int(ItemKind::Field);
    // On a 100 × 150 label.
    QTest::newRow("inside stays") << box << 0 << QRectF(10, 10, 50, 50) << QRectF(10, 10, 50, 50);
    // 80 + 50 = 130 exceeds 100, so the box moves to 50 and keeps its size.
    QTest::newRow("past the right edge")
        << box << 0 << QRectF(80, 10, 50, 50) << QRectF(50, 10, 50, 50);
    // The width of 150 shrinks to the label's 100 at left 0. 140 + 20 = 160 pulls the top up to
    // 130.
    QTest::newRow("wider than the label")
        << box << 0 << QRectF(80, 140, 150, 20) << QRectF(0, 130, 100, 20);
    // Negative corners move to 0.
    QTest::newRow("off the top-left") << box << 0 << QRectF(-5, -3, 10, 10) << QRectF(0, 0, 10, 10);
    // Turned 90°, the box spans its height of 30 across, so 80 + 30 = 110 puts its left at 70.
    QTest::newRow("turned: its height runs across")
        << box << 90 << QRectF(80, 10, 60, 30) << QRectF(70, 10, 60, 30);
    // Turned, the 120 across shrinks to 100 and the 200 down to 150, stored back as height and
    // width.
    QTest::newRow("turned and too long")
        << box << 90 << QRectF(0, 0, 200, 120) << QRectF(0, 0, 150, 100);
    // A zero-width rule keeps its left of 99 and is shortened to the label's 150.
    QTest::newRow("vertical rule keeps its direction")
        << line << 0 << QRectF(99, 10, 0, 200) << QRectF(99, 0, 0, 150);
    // A text field has no size, so only its place is pulled in, to 99, 149, one millimetre short
    // of the far edges.
    QTest::newRow("text past the edge")
        << field << 0 << QRectF(180, 200, 0, 0) << QRectF(99, 149, 0, 0);
}

void WaybillLayoutTest::croppedToTheLabel()
{
    QFETCH(int, kind);
    QFETCH(int, rotation);
    QFETCH(QRectF, item);
    QFETCH(QRectF, cropped);
    WaybillField f;
    f.kind = ItemKind(kind);
    f.rotation = rotation;
    f.leftMm = item.left();
    f.topMm = item.top();
    f.widthMm = item.width();
    f.heightMm = item.height();
    // croppedTo is static and returns a cropped copy, leaving f as it was.
    const WaybillField c = WaybillLayout::croppedTo(f, {100, 150});
    QCOMPARE(QRectF(c.leftMm, c.topMm, c.widthMm, c.heightMm), cropped);
}

void WaybillLayoutTest::saveWritesExactlyTheModel()
{
    // A stored key of this very second: a new one moves past it.
    FixedClock clock(QDateTime(QDate(2024, 3, 5), QTime(9, 0)));
    // This stored key ends in 001, so the next key generated for the same clock second ends in
    // 002.
    QVERIFY(RunSQL(kDatabaseName, QStringLiteral("UPDATE KW_FAST_NAME_PRINT_TABLE SET "
                                                 "FIELD_RECORD_ID = '2403050900001' WHERE "
                                                 "FIELD_RECORD_ID = 'k1'")));
    // Another courier's rows are never touched.
    QVERIFY(RunSQL(kDatabaseName, QStringLiteral("INSERT INTO KW_FAST_NAME_PRINT_TABLE("
                                                 "FIELD_RECORD_ID,FAST_ID,FIELD_NAME) VALUES "
                                                 "('other','B','CLIENT_NAME')")));
    WaybillLayout layout;
    layout.load(CourierByName(QStringLiteral("甲快递")));
    QSignalSpy clean(layout.undoStack(), &QUndoStack::cleanChanged);
    WaybillField text;
    text.kind = ItemKind::StaticText;
    text.text = text.displayName = QStringLiteral("易碎");
    text.fontName = QStringLiteral("黑体");
    text.leftMm = 3.5;
    text.bold = true;
    const QString added = layout.addItem(text);
    QCOMPARE(added, QStringLiteral("2403050900002"));
    layout.rotateItem(QStringLiteral("k3"), 270);
    layout.removeItem(QStringLiteral("k2"));
    layout.setLabelSize({100, 150});
    // save writes through the given connection.
    layout.save(QSqlDatabase::database(kDatabaseName));
    QVERIFY(!layout.isModified());
    // save marks the undo stack clean, which cleanChanged reports with true.
    QCOMPARE(clean.last().first().toBool(), true);

    // Reloads from the table into a second layout and compares label size and items, in any row
    // order.
    auto storedMatches = [&layout] {
        WaybillLayout stored;
        stored.load(CourierByName(QStringLiteral("甲快递")));
        QCOMPARE(stored.labelSize(), layout.labelSize());
        QVERIFY(sameItems(stored.items(), layout.items()));
    };
    storedMatches();
    // Static text is stored with ITEM_KIND TEXT and bold written as 是.
    QCOMPARE(RowText(QStringLiteral("SELECT FIELD_DISPLAY_NAME, ITEM_KIND, FIELD_BOLD FROM "
                                    "KW_FAST_NAME_PRINT_TABLE WHERE FIELD_RECORD_ID = '%1'")
                         .arg(added)),
             QStringLiteral("易碎|TEXT|是"));
    // Undone past the save: the layout differs from the table again, and a
    // second save puts the removed box back.
    layout.undoStack()->undo();
    // These two undos take back setLabelSize, then removeItem.
    layout.undoStack()->undo();
    QVERIFY(layout.isModified());
    layout.save(QSqlDatabase::database(kDatabaseName));
    storedMatches();
    // The final keys are the renamed k1, the added text, the restored k2, k3 and courier B's row.
    // Stored keys keep their values and nothing is renumbered.
    QCOMPARE(ColumnText(QStringLiteral("SELECT FIELD_RECORD_ID FROM KW_FAST_NAME_PRINT_TABLE "
                                       "ORDER BY FIELD_RECORD_ID")),
             (QStringList{QStringLiteral("2403050900001"), added, QStringLiteral("k2"),
                          QStringLiteral("k3"), QStringLiteral("other")}));
}

void WaybillLayoutTest::refusedSaveWritesNothing_data()
{
    QTest::addColumn<QString>("elsewhere"); // another desk's statement first
    QTest::addColumn<int>("textLength");    // of a static text added
    QTest::addColumn<QString>("message");

    // Each of the first three rows changes the stored layout after it was loaded. save detects the
    // change and refuses with this message.
    const QString changed = QStringLiteral("该快递单格式已被其它用户修改,请重新读取数据后再修改");
    QTest::newRow("row moved elsewhere")
        << "UPDATE KW_FAST_NAME_PRINT_TABLE SET FIELD_NAME_LEFT = 99 WHERE FIELD_RECORD_ID = 'k2'"
        << 4 << changed;
    QTest::newRow("row deleted elsewhere")
        << "DELETE FROM KW_FAST_NAME_PRINT_TABLE WHERE FIELD_RECORD_ID = 'k2'" << 4 << changed;
    QTest::newRow("size changed elsewhere")
        << "UPDATE KW_FAST_NAME_TABLE SET FAST_NAME_WIDTH = 150" << 4 << changed;
    // A 121-character static text is refused, and the message names its display name.
    QTest::newRow("text too long") << "" << 121 << QStringLiteral("数据太大,不能保存数据: 文字");
}

void WaybillLayoutTest::refusedSaveWritesNothing()
{
    QFETCH(QString, elsewhere);
    QFETCH(int, textLength);
    QFETCH(QString, message);
    WaybillLayout layout;
    layout.load(CourierByName(QStringLiteral("甲快递")));
    layout.moveItem(QStringLiteral("k2"), {5, 5});
    layout.setLabelSize({100, 150});
    WaybillField text;
    text.kind = ItemKind::StaticText;
    text.displayName = QStringLiteral("文字");
    text.text = QString(textLength, QLatin1Char('x'));
    layout.addItem(text);
    // The other desk's statement runs after the edits, so the layout's loaded copy is stale.
    if (!elsewhere.isEmpty())
        QVERIFY(RunSQL(kDatabaseName, elsewhere));
    // Snapshots both tables after that statement and before saving. The refused save must leave
    // them exactly as they are here.
    const QString table =
        ColumnText(QStringLiteral("SELECT FIELD_RECORD_ID || ':' || FIELD_NAME_LEFT FROM "
                                  "KW_FAST_NAME_PRINT_TABLE ORDER BY FIELD_RECORD_ID"))
            .join(QLatin1Char(' '));
    const QString size =
        RowText(QStringLiteral("SELECT FAST_NAME_WIDTH, FAST_NAME_HEIGHT FROM KW_FAST_NAME_TABLE"));
    try {
        layout.save(QSqlDatabase::database(kDatabaseName));
        // Reaching this line means save returned normally, which fails the test.
        QFAIL("saved");
    } catch (const KWError& e) {
        QCOMPARE(e.message(), message);
    }
    QCOMPARE(ColumnText(QStringLiteral("SELECT FIELD_RECORD_ID || ':' || FIELD_NAME_LEFT FROM "
                                       "KW_FAST_NAME_PRINT_TABLE ORDER BY FIELD_RECORD_ID"))
                 .join(QLatin1Char(' ')),
             table);
    QCOMPARE(RowText(QStringLiteral("SELECT FAST_NAME_WIDTH, FAST_NAME_HEIGHT FROM "
                                    "KW_FAST_NAME_TABLE")),
             size);
    // The edits stay in the model: it is still modified, with the three fixture items plus the
    // added text.
    QVERIFY(layout.isModified());
    QCOMPARE(layout.items().size(), 4);
}

void WaybillLayoutTest::pictureFilesFollowTheStoredRows_data()
{
    QTest::addColumn<bool>("undoRemoval");
    QTest::addColumn<QStringList>("left"); // the files there once the layout is gone

    // A removed picture's file stays while undo could bring the item back.
    QTest::newRow("removed, then one added and not saved")
        << false << QStringList{QStringLiteral("A-kept")};
    QTest::newRow("removal undone and saved")
        << true << QStringList{QStringLiteral("A-kept"), QStringLiteral("A-removed")};
}

void WaybillLayoutTest::pictureFilesFollowTheStoredRows()
{
    QFETCH(bool, undoRemoval);
    QFETCH(QStringList, left);
    QDir folder(m_db->dbPath());
    // Named as the designer names them: the courier's key and the item's.
    auto create = [&folder](const QString& name) {
        QFile file(folder.filePath(name));
        return file.open(QIODevice::WriteOnly);
    };
    // Both files exist before the layout is loaded, each named by a picture row inserted next.
    QVERIFY(create(QStringLiteral("A-kept")) && create(QStringLiteral("A-removed")));
    QVERIFY(RunSQL(kDatabaseName,
                   QStringLiteral("INSERT INTO KW_FAST_NAME_PRINT_TABLE(FIELD_RECORD_ID,FAST_ID,"
                                  "ITEM_KIND,ITEM_WIDTH,ITEM_HEIGHT,PICTURE_FILE) VALUES "
                                  "('p1','A','PICTURE',30,15,'A-kept'),"
                                  "('p2','A','PICTURE',30,15,'A-removed')")));
    {
        WaybillLayout layout;
        layout.load(CourierByName(QStringLiteral("甲快递")));
        layout.removeItem(QStringLiteral("p2"));
        // The removal is saved, yet the file stays while undo can still bring the item back.
        layout.save(QSqlDatabase::database(kDatabaseName));
        QVERIFY(folder.exists(QStringLiteral("A-removed")));
        if (undoRemoval) {
            layout.undoStack()->undo();
            layout.save(QSqlDatabase::database(kDatabaseName));
        } else {
            QVERIFY(create(QStringLiteral("A-added")));
            WaybillField picture;
            picture.kind = ItemKind::Picture;
            picture.pictureFile = QStringLiteral("A-added");
            // The added picture is never saved.
            layout.addItem(picture);
        }
    }
    // Once the layout is destroyed, a file is left only if a stored row names it. A-removed goes
    // unless its row was restored and saved, and the unsaved A-added goes too.
    QStringList files = folder.entryList({QStringLiteral("A-*")}, QDir::Files);
    files.sort();
    QCOMPARE(files, left);
}

QTEST_MAIN(WaybillLayoutTest)
#include "tst_waybill_layout.moc"
