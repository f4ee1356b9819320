/*
 * Drives the waybill layout designer, TSetFastNamePrintForm, through Qt Test against a fresh
 * database for every test function. init creates the database and prompter and seeds one default
 * courier 'A' (230 × 127 mm, zero offsets) and one client record. It then opens the record and
 * courier queries that each designer borrows, and cleanup deletes them in reverse order. Tests
 * send mouse and key input through small helpers and answer dialogs with OnNextModal handlers
 * registered before the click that opens them. They then compare what the form shows with rows
 * read back by SQL. The ScriptedPrompter records every message shown and hands out queued fonts
 * and three-way answers, so each test checks the messages it expects with takeTexts.
 */
#include "app/main_form.h"
#include "buttons.h"
#include "controls/choice_dialogs.h"
#include "controls/edits.h"
#include "controls/grid.h"
#include "data/connection.h"
#include "data/helpers.h"
#include "data/record_model.h"
#include "data/record_set.h"
#include "frame/window_family.h"
#include "modal.h"
#include "model/courier.h"
#include "model/field_catalogue.h"
#include "pdf_text.h"
#include "platform/clock.h"
#include "platform/printers.h"
#include "scripted_prompter.h"
#include "seam_guards.h"
#include "session/app_globals.h"
#include "sql_text.h"
#include "test_database.h"
#include "test_main.h"
#include "typing.h"
#include "waybill/courier_forms.h"
#include "waybill/courier_widgets.h"
#include "waybill/designer_form.h"
#include "waybill/item_properties.h"
#include "waybill/waybill_preview_form.h"
#include "waybill/waybill_view.h"
#include "waybill_fixture.h"

#include <QButtonGroup>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QListWidget>
#include <QMouseEvent>
#include <QPushButton>
#include <QtTest>

// Each private slot is one test that QtTest runs between init and cleanup; a slot with a _data
// twin runs once per row that the twin adds.
class DesignerTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void init();
    void cleanup();
    void addDragAndRemove();
    void slotFollowsTheStoredKey();
    void fontAndCharactersPerLine();
    void storedLayoutIsShown();
    void previewPrintsAndOffsetsComeBack();
    void openedFromTheMainWindow();
    void courierListKeepsItsColumn();
    void itemsPlacedNudgedAndUndone();
    void labelSizes_data();
    void labelSizes();
    void sizeAndOffsetBounds_data();
    void sizeAndOffsetBounds();
    void itemsThatCannotPrintWholeAreMarked();
    void leavingChangesAsks_data();
    void leavingChangesAsks();
    void sizeSavedOnLeavingComesBack();

private:
    // Owned by the test and rebuilt for every test function: created in init and deleted in
    // cleanup, with the database deleted last.
    TestDatabase* m_db = nullptr;
    // Stands in for user prompts: tests queue fonts and answers on it and read the messages shown
    // through shown and takeTexts.
    ScriptedPrompter* m_prompts = nullptr;
    // Open on KW_CLIENT_TABLE; designers take it as the record set that preview and printing read.
    TKWQuery* m_records = nullptr;
    // The courier list that every designer borrows; moving its current row with SetRecNo is how
    // tests switch couriers.
    TKWQuery* m_couriers = nullptr;
};

namespace {

// Device point where the waybill picture starts in the view; every expected caption position below
// is this point plus an offset.
const QPoint kOrigin = LayoutWaybillView::PictureOrigin();

// Builds one press event whose changed button and held buttons are both `button`, with the global
// position mapped from w. sendEvent delivers it synchronously, so w's handlers have run when this
// returns.
void press(QWidget* w, Qt::MouseButton button, QPoint at)
{
    QMouseEvent e(QEvent::MouseButtonPress, at, w->mapToGlobal(at), button, button, {});
    QApplication::sendEvent(w, &e);
}

// Press, a single move with the left button held, then release, all at points in w's coordinates;
// the whole offset arrives in one move event.
void drag(QWidget* w, QPoint from, QPoint to)
{
    press(w, Qt::LeftButton, from);
    QMouseEvent move(QEvent::MouseMove, to, w->mapToGlobal(to), Qt::NoButton, Qt::LeftButton, {});
    QApplication::sendEvent(w, &move);
    QMouseEvent up(QEvent::MouseButtonRelease, to, w->mapToGlobal(to), Qt::LeftButton, Qt::NoButton,
                   {});
    QApplication::sendEvent(w, &up);
}

// Returns left, top, font name, font size and characters per line of the stored row with this key,
// joined by commas in place of the '|' that RowText puts between columns. Tests treat an empty
// result as no stored row.
QString fieldRow(const QString& key)
{
    return RowText(QStringLiteral("SELECT FIELD_NAME_LEFT, FIELD_NAME_TOP, FIELD_FONT_NAME, "
                                  "FIELD_FONT_SIZE, FIELD_FONT_NUMBER FROM "
                                  "KW_FAST_NAME_PRINT_TABLE WHERE FIELD_RECORD_ID = '%1'")
                       .arg(key))
        .replace(QLatin1Char('|'), QLatin1Char(','));
}

// "保存": the designer writes nothing before it.
void save(TSetFastNamePrintForm& designer)
{
    // QVERIFY inside this void helper only returns from the helper, so a failure here is recorded
    // but the calling test carries on.
    ButtonOf(&designer, QStringLiteral("保存"))->click();
    QVERIFY(!designer.Layout()->isModified());
}

// A second courier "B", 100 × 150 mm, in the open list `couriers`.
void addSecondCourier(TKWQuery& couriers)
{
    // FAST_NAME_WIDTH is 100 and FAST_NAME_HEIGHT is 150, so this courier differs from 'A' in
    // width, which leavingChangesAsks reads back.
    QVERIFY(RunSQL(kDatabaseName,
                   QStringLiteral("INSERT INTO KW_FAST_NAME_TABLE(FAST_ID,FAST_NAME,FAST_DEFAULT,"
                                  "FAST_NAME_HEIGHT,FAST_NAME_WIDTH) VALUES('B','甲快递二','否',"
                                  "150,100)")));
    // Closing and reopening the list is what makes the new row part of `couriers`.
    couriers.CloseData();
    couriers.OpenData();
}

// Linear scan of the open list by FAST_ID; returns -1 when no row matches, and SetRecNo callers
// rely on the courier being present.
int courierRow(const TKWQuery& couriers, const QString& fastId)
{
    for (int row = 0; row < couriers.RecordCount(); ++row)
        if (couriers.CellText(row, couriers.FieldIndex(QStringLiteral("FAST_ID"))) == fastId)
            return row;
    return -1;
}

// Exact caption match in the field catalogue. The item made current is what the next AddField, "→"
// or "条码" uses, and the test fails if the caption is not listed.
void chooseCatalogue(TSetFastNamePrintForm& designer, const QString& caption)
{
    const QList<QListWidgetItem*> items =
        designer.Catalogue()->findItems(caption, Qt::MatchExactly);
    QVERIFY(!items.isEmpty());
    designer.Catalogue()->setCurrentItem(items.first());
}

// Answers the right-click chooser with option `item`.
void chooseOption(int item, std::function<void()> next = {})
{
    // Handler for the next TSelectItemQueryForm. It reads the preselected option before clicking
    // option `item` in the button group. It then runs `next`, which may register a handler for a
    // dialog the choice opens, and accepts.
    OnNextModal("TSelectItemQueryForm", [item, next](QWidget* w) {
        auto* form = static_cast<TSelectItemQueryForm*>(w);
        QCOMPARE(form->windowTitle(), QStringLiteral("操作选择"));
        const int preselected = form->Chosen();
        form->Group()->button(item)->click();
        if (next)
            next();
        form->accept();
        // Checked only after accept, so a wrong preselection is reported without leaving the
        // chooser open.
        QCOMPARE(preselected, 1); // "设置字体大小"
    });
}

} // namespace

// Order matters: DBPath must point at the new database before EnsureDefaultCatalogue and the
// inserts, and the queries open only after the rows they should see exist.
void DesignerTest::init()
{
    m_db = new TestDatabase;
    m_prompts = new ScriptedPrompter;
    AppGlobals.DBPath = m_db->dbPath();
    AppGlobals.UserName = QStringLiteral("王五");
    AppGlobals.UserID = QStringLiteral("A01");
    QVERIFY(EnsureDefaultCatalogue());
    // Courier 'A' is the default, 230 × 127 mm with zero offsets; tests compare against these
    // numbers, for example a left offset limit of 115 mm and a bottom limit of 63.5 mm.
    QVERIFY(RunSQL(kDatabaseName,
                   QStringLiteral("INSERT INTO KW_FAST_NAME_TABLE(FAST_ID,FAST_NAME,FAST_DEFAULT,"
                                  "FAST_NAME_HEIGHT,FAST_NAME_WIDTH,FAST_TOP,FAST_LEFT,FAST_BOTTOM)"
                                  " VALUES('A','甲快递','是',127,230,0,0,0)")));
    // The only client record, with STATUS '未打单'; previewPrintsAndOffsetsComeBack expects printing
    // to change it to '已打单' and expects '张三' on the preview.
    QVERIFY(
        RunSQL(kDatabaseName, QStringLiteral("INSERT INTO KW_CLIENT_TABLE(CLIENT_RECORD_ID,"
                                             "CLIENT_NAME,STATUS) VALUES('1','张三','未打单')")));
    m_records = new TKWQuery;
    m_records->SetTableName(QStringLiteral("KW_CLIENT_TABLE"));
    PrepareQuery(*m_records);
    m_records->OpenData();
    m_couriers = new TKWQuery;
    // The courier list is configured for the current user name and work date before it is opened.
    ConfigureCourierQuery(*m_couriers, AppGlobals.UserName, AppGlobals.WorkDate);
    m_couriers->OpenData();
}

void DesignerTest::cleanup()
{
    // Clears any printer backend a test installed before the objects go; the queries are deleted
    // before the database they read.
    SetPrinterBackend(nullptr);
    delete m_couriers;
    delete m_records;
    delete m_prompts;
    delete m_db;
}

void DesignerTest::addDragAndRemove()
{
    // Each test builds its own designer on the shared queries and shows it, since visibility
    // checks and mouse events need a shown widget.
    TSetFastNamePrintForm designer(m_records, m_couriers);
    designer.show();
    // Device pixels per millimetre in x and y; all millimetre to pixel conversions below go
    // through it.
    const WaybillScale scale = ScreenWaybillScale();
    // With no catalogue item chosen, AddField adds nothing, so slot 0 stays hidden.
    designer.AddField(); // nothing chosen: nothing happens
    QVERIFY(designer.Slot(0)->isHidden());

    chooseCatalogue(designer, QStringLiteral("收件人"));
    ButtonOf(&designer, QStringLiteral("→"))->click();
    FieldCaption* first = designer.Slot(0);
    QVERIFY(first->isVisible());
    // A first field is placed 40 px right and down from the picture origin and takes the catalogue
    // caption as its text.
    QCOMPARE(first->pos(), kOrigin + QPoint(40, 40));
    QCOMPARE(first->text(), QStringLiteral("收件人"));
    // Nothing is written until "保存", so the new key has no row yet.
    QVERIFY(fieldRow(first->Id()).isEmpty());
    save(designer);
    // Stored places are whole millimetres: with, say, 4 px per mm, 40 px gives qRound(10.0) = 10.
    // Font size 10 and 25 characters per line are the expected defaults.
    const QString mm40 = QString::number(qRound(40 / scale.x));
    QCOMPARE(fieldRow(first->Id()),
             QStringLiteral("%1,%2,%3,10,25")
                 .arg(mm40, QString::number(qRound(40 / scale.y)), kNewFieldFontName));
    // The same field again, at the next point, with another key.
    designer.AddField();
    // The next field lands 20 px further along both axes, at 60, 60, and gets its own key even
    // though it shows the same catalogue field.
    QCOMPARE(designer.Slot(1)->pos(), kOrigin + QPoint(60, 60));
    QVERIFY(designer.Slot(1)->Id() != first->Id());

    // Dragging stores the new place in whole millimetres, and the caption
    // shows where that place prints.
    drag(first, QPoint(3, 3), QPoint(3 + 77, 3 + 38));
    // The expected position is the dropped place rounded to whole millimetres and converted back,
    // so the caption snaps to where the stored place prints.
    const QPoint mm = scale.toWholeMm(QPoint(117, 78));
    QCOMPARE(first->pos(), kOrigin + scale.toDevice(mm.x(), mm.y()));
    save(designer);
    QCOMPARE(fieldRow(first->Id()).section(QLatin1Char(','), 0, 1),
             QStringLiteral("%1,%2").arg(qRound(117 / scale.x)).arg(qRound(78 / scale.y)));
    // The dragged caption becomes the selected (red) one, and selecting it clears the others.
    QVERIFY(first->Selected());
    QVERIFY(!designer.Slot(1)->Selected());

    // Twenty at most.
    for (int i = 2; i < TSetFastNamePrintForm::kSlots; ++i)
        designer.AddField();
    QVERIFY(m_prompts->shown.isEmpty());
    // One more than kSlots is refused with a message, and after saving exactly 20 rows are stored.
    designer.AddField();
    QCOMPARE(m_prompts->takeTexts(), QStringList{QStringLiteral("最多打印20个字段")});
    save(designer);
    QCOMPARE(
        GetSQLValue(kDatabaseName, QStringLiteral("SELECT COUNT(*) FROM KW_FAST_NAME_PRINT_TABLE")),
        QStringLiteral("20"));

    // "←" removes the red one only.
    const QString key = first->Id();
    ButtonOf(&designer, QStringLiteral("←"))->click();
    QVERIFY(first->isHidden());
    // A second "←" with nothing selected removes nothing more, so 19 rows remain after saving.
    ButtonOf(&designer, QStringLiteral("←"))->click(); // none selected now
    save(designer);
    QVERIFY(fieldRow(key).isEmpty());
    QCOMPARE(
        GetSQLValue(kDatabaseName, QStringLiteral("SELECT COUNT(*) FROM KW_FAST_NAME_PRINT_TABLE")),
        QStringLiteral("19"));
}

void DesignerTest::slotFollowsTheStoredKey()
{
    // Pins the clock for the whole test, so both designers below add their fields within the same
    // second.
    FixedClock clock(QDateTime(QDate(2024, 3, 5), QTime(9, 0)));
    QString firstKey;
    {
        // Scoped so this designer is destroyed after saving; the second designer then starts from
        // the stored layout.
        TSetFastNamePrintForm designer(m_records, m_couriers);
        designer.show();
        chooseCatalogue(designer, QStringLiteral("收件人"));
        designer.AddField();
        firstKey = designer.Slot(0)->Id();
        save(designer);
    }
    // Reopened within the same second: the add counter starts again.
    TSetFastNamePrintForm designer(m_records, m_couriers);
    designer.show();
    chooseCatalogue(designer, QStringLiteral("收件地址"));
    designer.AddField();
    // The stored field takes slot 0, so the newly added one is in slot 1.
    FieldCaption* added = designer.Slot(1);
    const QString key = added->Id();
    QVERIFY(key != firstKey);
    save(designer);
    // The stored FIELD_NAME for the "收件地址" caption is expected to be CLIENT_ADD, checked by key.
    QCOMPARE(GetSQLValue(kDatabaseName,
                         QStringLiteral("SELECT FIELD_NAME FROM KW_FAST_NAME_PRINT_TABLE WHERE "
                                        "FIELD_RECORD_ID = %1")
                             .arg(QuotedStr(key))),
             QStringLiteral("CLIENT_ADD"));
    // A drag and "←" act on the field added, never on the first.
    const QString first = fieldRow(firstKey);
    const QString before = fieldRow(key);
    drag(added, QPoint(3, 3), QPoint(3 + 80, 3 + 40));
    save(designer);
    QVERIFY(fieldRow(key) != before);
    QCOMPARE(fieldRow(firstKey), first);
    // The drag left the added field selected, so "←" removes it and the first field's row stays as
    // it was.
    ButtonOf(&designer, QStringLiteral("←"))->click();
    save(designer);
    QVERIFY(fieldRow(key).isEmpty());
    QCOMPARE(fieldRow(firstKey), first);
    QVERIFY(m_prompts->shown.isEmpty());
}

void DesignerTest::fontAndCharactersPerLine()
{
    TSetFastNamePrintForm designer(m_records, m_couriers);
    designer.show();
    chooseCatalogue(designer, QStringLiteral("发件单位"));
    designer.AddField();
    FieldCaption* caption = designer.Slot(0);
    // The caption's font is one point smaller than the stored size: 10 stored, 9 shown.
    QCOMPARE(caption->font().pointSize(), 9); // stored 10, shown a point smaller

    // A short face is stored as chosen; the size is the chosen one.
    m_prompts->fonts.enqueue(QFont(QStringLiteral("黑体"), 14));
    chooseOption(1);
    press(caption, Qt::RightButton, QPoint(2, 2));
    save(designer);
    QCOMPARE(fieldRow(caption->Id()).section(QLatin1Char(','), 2, 3), QStringLiteral("黑体,14"));
    // Stored 14, shown 14 − 1 = 13.
    QCOMPARE(caption->font().pointSize(), 13);
    // A face too long for the column is kept under a short name that resolves to it.
    m_prompts->fonts.enqueue(QFont(QStringLiteral("Noto Serif CJK SC"), 12));
    chooseOption(1);
    press(caption, Qt::RightButton, QPoint(2, 2));
    save(designer);
    QCOMPARE(fieldRow(caption->Id()).section(QLatin1Char(','), 2, 3), QStringLiteral("宋体,12"));

    // Characters per line: 2 refused, 3 stored.
    chooseOption(2, [] {
        OnNextModal("TSelectFontNumberForm", [](QWidget* w) {
            auto* dialog = static_cast<TSelectFontNumberForm*>(w);
            // The dialog opens with the stored default of 25.
            QCOMPARE(dialog->Number()->text(), QStringLiteral("25"));
            dialog->Number()->setText(QStringLiteral("2"));
            // F3 confirms. With 2 the dialog stays open and a message is expected; with 3 it
            // closes and 3 is stored.
            QTest::keyClick(dialog, Qt::Key_F3);
            QVERIFY(dialog->isVisible());
            dialog->Number()->setText(QStringLiteral("3"));
            QTest::keyClick(dialog, Qt::Key_F3);
        });
    });
    press(caption, Qt::RightButton, QPoint(2, 2));
    QCOMPARE(m_prompts->takeTexts(), QStringList{QStringLiteral("每行打印汉字数量不能小于3")});
    save(designer);
    // Section 4 of fieldRow is FIELD_FONT_NUMBER.
    QCOMPARE(fieldRow(caption->Id()).section(QLatin1Char(','), 4), QStringLiteral("3"));
}

void DesignerTest::storedLayoutIsShown()
{
    const WaybillScale scale = ScreenWaybillScale();
    // Two stored fields for courier 'A': k1 with font size 4 at 30, 20 mm, and k2 with a negative
    // top of −5 mm.
    QVERIFY(RunSQL(kDatabaseName,
                   QStringLiteral("INSERT INTO KW_FAST_NAME_PRINT_TABLE(FIELD_RECORD_ID,FAST_ID,"
                                  "FIELD_NAME,FIELD_DISPLAY_NAME,FIELD_FONT_NAME,FIELD_FONT_SIZE,"
                                  "FIELD_NAME_LEFT,FIELD_NAME_TOP,FIELD_FONT_NUMBER) VALUES "
                                  "('k1','A','CLIENT_NAME','收件人','宋体',4,30,20,10),"
                                  "('k2','A','CLIENT_ADD','收件地址','宋体',12,10,-5,10)")));
    TSetFastNamePrintForm designer(m_records, m_couriers);
    designer.show();
    FieldCaption* small = designer.Slot(0);
    QCOMPARE(small->Id(), QStringLiteral("k1"));
    // Stored millimetres are scaled to device pixels and rounded, then offset from the origin.
    QCOMPARE(small->pos(), kOrigin + QPoint(qRound(30 * scale.x), qRound(20 * scale.y)));
    // A stored size of 4 is shown at 8, not at 4 − 1.
    QCOMPARE(small->font().pointSize(), 8);
    // Dragged above the picture before: shown at the placement point.
    QCOMPARE(designer.Slot(1)->pos().y(), kOrigin.y() + 40);
    QCOMPARE(designer.Slot(1)->font().pointSize(), 11);
    // A drag stores the size the field prints at.
    drag(small, QPoint(1, 1), QPoint(1, 1));
    save(designer);
    QCOMPARE(fieldRow(QStringLiteral("k1")).section(QLatin1Char(','), 2, 3),
             QStringLiteral("宋体,9"));
}

void DesignerTest::previewPrintsAndOffsetsComeBack()
{
    // Printed PDFs go into this directory; the guard installs the PDF backend for this scope, and
    // cleanup resets it as well.
    QTemporaryDir out;
    PdfFilePrinters pdf(out.path());
    PrinterBackendGuard printers(&pdf);
    TSetFastNamePrintForm designer(m_records, m_couriers);
    designer.show();
    chooseCatalogue(designer, QStringLiteral("收件人"));
    designer.AddField();
    // Not saved yet: the preview shows the layout as edited, and printing,
    // which prints what is stored, waits for "保存".
    OnNextModal("TFastPrintPreviewForm", [](QWidget* w) {
        auto* preview = static_cast<TFastPrintPreviewForm*>(w);
        QCOMPARE(preview->View()->runs().size(), 1);
        QVERIFY(!preview->PrintButton()->isEnabled());
        preview->reject();
    });
    ButtonOf(&designer, QStringLiteral("打印预览"))->click();
    // The calibration page also refuses before saving, with the message below, and no PDF file is
    // written.
    ButtonOf(&designer, QStringLiteral("打印校准页"))->click();
    QCOMPARE(m_prompts->takeTexts(),
             QStringList{QStringLiteral("快递单格式已修改，请先保存再打印")});
    QVERIFY(pdf.lastFile().isEmpty());
    save(designer);
    // After saving, the single run shows the client's name from the record set.
    OnNextModal("TFastPrintPreviewForm", [](QWidget* w) {
        auto* preview = static_cast<TFastPrintPreviewForm*>(w);
        QCOMPARE(preview->View()->runs().size(), 1);
        QCOMPARE(preview->View()->runs().first().text, QStringLiteral("张三"));
        // A top offset of −3 typed in the preview before printing is expected to appear in the
        // designer's own size panel afterwards.
        TKWLComboEdit* top = preview->Offsets()->Edit(QStringLiteral("上边距"));
        top->setFocus();
        top->selectAll();
        QTest::keyClicks(top, QStringLiteral("-3"));
        preview->PrintButton()->click();
        preview->reject();
    });
    ButtonOf(&designer, QStringLiteral("打印预览"))->click();
    QCOMPARE(designer.Sizes()->Edit(QStringLiteral("上边距"))->text(), QStringLiteral("-3"));
    // The first print is numbered 00001; printing the record changes its STATUS to '已打单'.
    QCOMPARE(QFileInfo(pdf.lastFile()).fileName(), QStringLiteral("waybill-00001.pdf"));
    QCOMPARE(GetSQLValue(kDatabaseName, QStringLiteral("SELECT STATUS FROM KW_CLIENT_TABLE")),
             QStringLiteral("已打单"));
    // The layout's calibration page, its item named on it, with no record.
    ButtonOf(&designer, QStringLiteral("打印校准页"))->click();
    QCOMPARE(QFileInfo(pdf.lastFile()).fileName(), QStringLiteral("waybill-00002.pdf"));
    QVERIFY(PdfText(pdf.lastFile()).contains(QStringLiteral("收件人")));

    // The record query is reopened with a condition that matches no row, so the next preview has
    // no record and is refused with a message.
    m_records->CloseData();
    m_records->SQL = QStringLiteral("SELECT * FROM KW_CLIENT_TABLE WHERE 1 = 0");
    m_records->OpenData();
    ButtonOf(&designer, QStringLiteral("打印预览"))->click();
    QCOMPARE(m_prompts->takeTexts(),
             QStringList{QStringLiteral("没有客户快件记录,不能打印预览快递单")});
}

void DesignerTest::openedFromTheMainWindow()
{
    // With no courier rows, the second click below hits the no-courier message.
    QVERIFY(RunSQL(kDatabaseName, QStringLiteral("DELETE FROM KW_FAST_NAME_TABLE")));
    AppGlobals.IsSysUser = true;
    TMainForm main;
    main.show();
    QPushButton* design = nullptr;
    // Finds the designer button by its text; if more than one matched, the last one found would be
    // used.
    for (QPushButton* b : main.findChildren<QPushButton*>())
        if (b->text() == QStringLiteral("快递单打印设置"))
            design = b;
    QVERIFY(design && design->isEnabled());
    design->click();
    // A system user without rights gets the button enabled, but the click refuses with a rights
    // message.
    QCOMPARE(m_prompts->takeTexts(), QStringList{QStringLiteral("您没有编辑快递名称资料的权限")});

    // Rights are granted to user "A01", the UserID set in init.
    GrantRights(QStringLiteral("A01"), 2, {"ADD_RIGHT", "BROWSE_RIGHT", "PRINT_RIGHT"});
    // No courier yet: said so, and the courier editor opens to add the first.
    OnNextModal("TSelectFastNameEditForm", [](QWidget* w) { static_cast<QDialog*>(w)->reject(); });
    design->click();
    QCOMPARE(m_prompts->takeTexts(),
             QStringList{QStringLiteral("没有快递名称资料，不可以设置快件记录打印")});
}

void DesignerTest::courierListKeepsItsColumn()
{
    TSetFastNamePrintForm designer(m_records, m_couriers);
    designer.show();
    // Collects the horizontal header texts of a model, one per column.
    auto headers = [](const TKWQueryModel* model) {
        QStringList names;
        for (int c = 0; c < model->columnCount(); ++c)
            names << model->headerData(c, Qt::Horizontal).toString();
        return names;
    };
    // The editor shows the list it borrows with its own columns; the designer
    // behind it keeps the names alone, then and after.
    QStringList behind, inEditor;
    // Read while the editor is open: the editor's grid has its own eight columns, and the
    // designer's courier list behind it still has one.
    OnNextModal("TSelectFastNameEditForm", [&](QWidget* w) {
        behind = headers(designer.CourierList()->model());
        inEditor = headers(static_cast<TSelectFastNameEditForm*>(w)->Grid()->model());
        static_cast<QDialog*>(w)->reject();
    });
    ButtonOf(&designer, QStringLiteral("增加新快递名称"))->click();
    QCOMPARE(inEditor.size(), 8);
    QCOMPARE(inEditor.at(1), QStringLiteral("标准收费"));
    QCOMPARE(behind, QStringList{QStringLiteral("快递名称")});
    // Checked again after the editor closes: the designer's list still shows its single column.
    QCOMPARE(headers(designer.CourierList()->model()), QStringList{QStringLiteral("快递名称")});
}

void DesignerTest::itemsPlacedNudgedAndUndone()
{
    TSetFastNamePrintForm designer(m_records, m_couriers);
    designer.show();
    // Ctrl+Z, Ctrl+Y and Ctrl+Shift+Z below reach the designer only while it is the active window,
    // so the test waits for that.
    designer.activateWindow(); // its shortcuts work in the active window
    QVERIFY(QTest::qWaitForWindowActive(&designer));
    // The item as the layout holds it, and as the table holds it.
    auto item = [&designer](const QString& key) {
        const WaybillField* f = designer.Layout()->item(key);
        return f ? QStringLiteral("%1,%2,%3,%4,%5,%6,%7")
                       .arg(ItemKindCode(f->kind), f->fieldName)
                       .arg(f->leftMm)
                       .arg(f->topMm)
                       .arg(f->rotation)
                       .arg(f->widthMm)
                       .arg(f->heightMm)
                 : QString();
    };
    // The same seven values read from the stored row, so after saving the two strings must be
    // equal.
    auto stored = [](const QString& key) {
        return RowText(QStringLiteral("SELECT ITEM_KIND, FIELD_NAME, FIELD_NAME_LEFT, "
                                      "FIELD_NAME_TOP, ITEM_ROTATION, ITEM_WIDTH, ITEM_HEIGHT FROM "
                                      "KW_FAST_NAME_PRINT_TABLE WHERE FIELD_RECORD_ID = '%1'")
                           .arg(key))
            .replace(QLatin1Char('|'), QLatin1Char(','));
    };
    // A barcode needs its field.
    ButtonOf(&designer, QStringLiteral("条码"))->click();
    QCOMPARE(m_prompts->takeTexts(),
             QStringList{QStringLiteral("请先在快递单打印字段选择中选择条码的字段")});
    chooseCatalogue(designer, QStringLiteral("快递单号"));
    ButtonOf(&designer, QStringLiteral("条码"))->click();
    // Non-field items start at slot kSlots, after the 20 field slots; the new barcode is visible,
    // drawn and selected.
    FieldCaption* barcode = designer.Slot(TSetFastNamePrintForm::kSlots);
    QVERIFY(barcode->isVisible() && barcode->Drawn() && barcode->Selected());
    const QString key = barcode->Id();
    const QString at = item(key).section(QLatin1Char(','), 2, 3);
    // A new barcode is expected on FAST_ID, unturned, in a 60 × 15 mm box; sections 2 and 3 are
    // left and top.
    QCOMPARE(item(key), QStringLiteral("BARCODE,FAST_ID,%1,0,60,15").arg(at));
    const QSize flat = barcode->size();

    // Turned in the property panel, and drawn upright.
    auto* rotation = qobject_cast<QComboBox*>(designer.Properties()->Edit(QStringLiteral("旋转")));
    QVERIFY(rotation);
    // Index 1 of the rotation box is 90°. The widget becomes taller than wide, and its height is
    // within 1 px of its former width.
    rotation->setCurrentIndex(1);
    QCOMPARE(item(key), QStringLiteral("BARCODE,FAST_ID,%1,90,60,15").arg(at));
    QVERIFY(barcode->width() < barcode->height());
    QVERIFY(qAbs(barcode->height() - flat.width()) <= 1);
    save(designer);
    QCOMPARE(stored(key), item(key));

    // Arrows nudge by 0.1 mm, with Shift by 1 mm; the nudges in a row are
    // one step back (Ctrl+Z) and forth (Ctrl+Y, Ctrl+Shift+Z, the buttons).
    const double left = at.section(QLatin1Char(','), 0, 0).toDouble();
    const double top = at.section(QLatin1Char(','), 1, 1).toDouble();
    auto place = [&](double dx, double dy) {
        return QStringLiteral("%1,%2").arg(left + dx).arg(top + dy);
    };
    barcode->setFocus();
    // Two Right presses make +0.2 mm, and Shift+Down makes +1 mm on top; the widget moves to the
    // scaled new place.
    QTest::keyClick(barcode, Qt::Key_Right);
    QTest::keyClick(barcode, Qt::Key_Right);
    QCOMPARE(item(key).section(QLatin1Char(','), 2, 3), place(0.2, 0));
    QTest::keyClick(barcode, Qt::Key_Down, Qt::ShiftModifier);
    QCOMPARE(item(key).section(QLatin1Char(','), 2, 3), place(0.2, 1));
    QCOMPARE(barcode->pos(), kOrigin + ScreenWaybillScale().toDevice(left + 0.2, top + 1));
    // One Ctrl+Z undoes all three nudges together, and being back at the saved place clears the
    // modified flag.
    QTest::keyClick(&designer, Qt::Key_Z, Qt::ControlModifier);
    QCOMPARE(item(key).section(QLatin1Char(','), 2, 3), place(0, 0));
    QCOMPARE(barcode->pos(), kOrigin + ScreenWaybillScale().toDevice(left, top));
    QVERIFY(!designer.Layout()->isModified()); // back where it was saved
    // Redo works through Ctrl+Y, Ctrl+Shift+Z and the "重做" button, and undo through Ctrl+Z and the
    // "撤销" button.
    QTest::keyClick(&designer, Qt::Key_Y, Qt::ControlModifier);
    QCOMPARE(item(key).section(QLatin1Char(','), 2, 3), place(0.2, 1));
    ButtonOf(&designer, QStringLiteral("撤销"))->click();
    QCOMPARE(item(key).section(QLatin1Char(','), 2, 3), place(0, 0));
    QTest::keyClick(&designer, Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier);
    QCOMPARE(item(key).section(QLatin1Char(','), 2, 3), place(0.2, 1));

    // Its bottom-right corner sizes its box, in the item's own turned directions.
    const QSize before = barcode->size();
    // Pressed 2 px inside the bottom-right corner and dragged 5 mm right and 10 mm down on screen.
    const QPoint corner(before.width() - 2, before.height() - 2);
    const QPoint by(qRound(5 * ScreenWaybillScale().x), qRound(10 * ScreenWaybillScale().y));
    drag(barcode, corner, corner + by);
    // Turned 90°, the screen's vertical maps to the item's width: 60 + 10 = 70 wide and 15 + 5 =
    // 20 high.
    QCOMPARE(item(key).section(QLatin1Char(','), 2, 6),
             place(0.2, 1) + QStringLiteral(",90,70,20"));
    // Undoing the resize restores both the 60 × 15 box and the widget's size.
    QTest::keyClick(&designer, Qt::Key_Z, Qt::ControlModifier);
    QCOMPARE(item(key).section(QLatin1Char(','), 2, 6),
             place(0.2, 1) + QStringLiteral(",90,60,15"));
    QCOMPARE(barcode->size(), before);
    // Undone to the start: the barcode goes, redone it comes back in its slot.
    for (int i = 0; i < 3; ++i)
        ButtonOf(&designer, QStringLiteral("撤销"))->click();
    QVERIFY(barcode->isHidden());
    QVERIFY(!ButtonOf(&designer, QStringLiteral("撤销"))->isEnabled());
    // Three redos bring back the add, the turn and the nudges in the same slot with the same key;
    // the undone resize is not redone.
    for (int i = 0; i < 3; ++i)
        ButtonOf(&designer, QStringLiteral("重做"))->click();
    QVERIFY(barcode->isVisible());
    QCOMPARE(barcode->Id(), key);
    QCOMPARE(item(key).section(QLatin1Char(','), 2, 6),
             place(0.2, 1) + QStringLiteral(",90,60,15"));

    // The other kinds, each in its own slot after the fields'.
    for (const char* kind : {"文字", "线条", "方框"})
        ButtonOf(&designer, QString::fromUtf8(kind))->click();
    QVERIFY(designer.Slot(TSetFastNamePrintForm::kSlots + 3)->isVisible());
    QVERIFY(designer.Slot(0)->isHidden());
    QCOMPARE(m_prompts->takeTexts(), QStringList());
    save(designer);
    QCOMPARE(GetSQLValue(kDatabaseName,
                         QStringLiteral("SELECT COUNT(*) FROM KW_FAST_NAME_PRINT_TABLE WHERE "
                                        "ITEM_KIND IN ('TEXT','LINE','BOX')")),
             QStringLiteral("3"));

    // Shown again as stored.
    const QSize turned = barcode->size();
    designer.close();
    TSetFastNamePrintForm again(m_records, m_couriers);
    again.show();
    FieldCaption* shown = again.Slot(TSetFastNamePrintForm::kSlots);
    QCOMPARE(shown->Id(), key);
    QCOMPARE(again.Layout()->item(key)->rotation, 90);
    QCOMPARE(shown->size(), turned);
}

void DesignerTest::labelSizes_data()
{
    // Preset indexes 1 to 4 are the named label sizes and 0 is "自定义"; −1 types a width instead of
    // choosing a preset.
    QTest::addColumn<int>("preset"); // chosen, or -1 to type the size
    QTest::addColumn<QString>("typedWidth");
    QTest::addColumn<QString>("stored"); // width × height afterwards
    QTest::addColumn<QString>("shown");  // the preset shown

    QTest::newRow("100×150") << 1 << ""
                             << "100×150"
                             << "100×150";
    QTest::newRow("100×180") << 2 << ""
                             << "100×180"
                             << "100×180";
    QTest::newRow("76×130") << 3 << ""
                            << "76×130"
                            << "76×130";
    QTest::newRow("76×100") << 4 << ""
                            << "76×100"
                            << "76×100";
    // Choosing "自定义" keeps the stored 230 × 127, and any typed width that matches no preset shows
    // as "自定义".
    QTest::newRow("custom stays as stored") << 0 << ""
                                            << "230×127"
                                            << "自定义";
    QTest::newRow("typed width is custom") << -1 << "100"
                                           << "100×127"
                                           << "自定义";
}

void DesignerTest::labelSizes()
{
    QFETCH(int, preset);
    QFETCH(QString, typedWidth);
    QFETCH(QString, stored);
    QFETCH(QString, shown);
    TSetFastNamePrintForm designer(m_records, m_couriers);
    designer.show();
    designer.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&designer));
    QComboBox* presets = designer.Sizes()->Presets();
    // The seeded 230 × 127 matches no preset, so the designer opens on "自定义".
    QCOMPARE(presets->currentText(), QStringLiteral("自定义"));
    if (preset >= 0) {
        // setCurrentIndex does not emit activated, so the signal is emitted by hand, as a user's
        // choice would emit it.
        presets->setCurrentIndex(preset);
        Q_EMIT presets->activated(preset);
    } else {
        TKWLComboEdit* width = designer.Sizes()->Edit(QStringLiteral("宽"));
        // Selecting all first makes the typed text replace the width.
        width->selectAll();
        TypeText(width, typedWidth);
    }
    // Width and height of the courier row, joined with "×".
    auto storedSize = [] {
        return RowText(QStringLiteral("SELECT FAST_NAME_WIDTH, FAST_NAME_HEIGHT FROM "
                                      "KW_FAST_NAME_TABLE"))
            .replace(QLatin1Char('|'), QStringLiteral("×"));
    };
    QCOMPARE(storedSize(), QStringLiteral("230×127")); // not before "保存"
    QCOMPARE(presets->currentText(), shown);
    // Undone and redone as any change.
    if (stored != QStringLiteral("230×127")) {
        QTest::keyClick(&designer, Qt::Key_Z, Qt::ControlModifier);
        QCOMPARE(designer.Sizes()->Edit(QStringLiteral("宽"))->text(), QStringLiteral("230"));
        QCOMPARE(presets->currentText(), QStringLiteral("自定义"));
        QTest::keyClick(&designer, Qt::Key_Y, Qt::ControlModifier);
        QCOMPARE(presets->currentText(), shown);
    }
    ButtonOf(&designer, QStringLiteral("保存"))->click();
    QCOMPARE(storedSize(), stored);
    // The courier row was read again: an offset written now finds it as stored.
    designer.Sizes()->SetOffsets(1, 2);
    QCOMPARE(RowText(QStringLiteral("SELECT FAST_LEFT, FAST_TOP FROM KW_FAST_NAME_TABLE")),
             QStringLiteral("1|2"));
    // The form on screen follows: a label with no picture is a white panel of its size.
    const QSize panel = designer.View()->panel()->size();
    const QStringList size = stored.split(QStringLiteral("×"));
    // With no picture, the panel width is expected within 12 px of the label width converted to
    // pixels.
    QVERIFY(qAbs(panel.width() - ScreenWaybillScale().toDeviceX(size[0].toDouble())) <= 12);
}

void DesignerTest::sizeAndOffsetBounds_data()
{
    QTest::addColumn<QString>("widthBefore"); // as the database holds it
    QTest::addColumn<QString>("edit");
    QTest::addColumn<QString>("typed"); // then Enter; empty: nothing typed
    QTest::addColumn<QString>("column");
    QTest::addColumn<QString>("stored"); // afterwards, and what the edit shows
    QTest::addColumn<QString>("message");

    // The expected limits: width over 10 mm and at most 420 mm, and each offset at most half the
    // label, so ±115 mm across 230 and ±63.5 mm across 127.
    QTest::newRow("zero width") << "230"
                                << "宽"
                                << "0"
                                << "FAST_NAME_WIDTH"
                                << "230"
                                << "快递单宽度0毫米太小，必须大于10毫米";
    QTest::newRow("wider than printers take") << "230"
                                              << "宽"
                                              << "999"
                                              << "FAST_NAME_WIDTH"
                                              << "230"
                                              << "快递单宽度999毫米太大，打印机最宽只能打420毫米";
    QTest::newRow("a label's width") << "230"
                                     << "宽"
                                     << "100"
                                     << "FAST_NAME_WIDTH"
                                     << "100"
                                     << "";
    // A refused offset leaves the stored 0 and the edit shows 0; a refused width leaves 230.
    QTest::newRow("left offset off the page")
        << "230"
        << "左边距"
        << "150"
        << "FAST_LEFT"
        << "0"
        << "左边距150毫米太大，最多是快递单宽度的一半（±115毫米）";
    QTest::newRow("negative left offset") << "230"
                                          << "左边距"
                                          << "-20"
                                          << "FAST_LEFT"
                                          << "-20"
                                          << "";
    QTest::newRow("bottom offset off the page")
        << "230"
        << "下边距"
        << "-70"
        << "FAST_BOTTOM"
        << "0"
        << "下边距-70毫米太大，最多是快递单高度的一半（±63.5毫米）";
    // A width of 0 already stored is shown as 0, with no message when nothing is typed.
    QTest::newRow("an old database's width of 0 shows") << "0"
                                                        << "宽"
                                                        << ""
                                                        << "FAST_NAME_WIDTH"
                                                        << "0"
                                                        << "";
}

void DesignerTest::sizeAndOffsetBounds()
{
    QFETCH(QString, widthBefore);
    QFETCH(QString, edit);
    QFETCH(QString, typed);
    QFETCH(QString, column);
    QFETCH(QString, stored);
    QFETCH(QString, message);
    // The width is set in the database, and the courier query is reopened so the designer reads
    // that value.
    QVERIFY(
        RunSQL(kDatabaseName,
               QStringLiteral("UPDATE KW_FAST_NAME_TABLE SET FAST_NAME_WIDTH = ") + widthBefore));
    m_couriers->CloseData();
    m_couriers->OpenData();
    TSetFastNamePrintForm designer(m_records, m_couriers);
    designer.show();
    TKWLComboEdit* box = designer.Sizes()->Edit(edit);
    if (!typed.isEmpty()) {
        box->setFocus();
        box->selectAll();
        TypeText(box, typed);
        // Enter commits the typed value, which is accepted or refused with the message in the row.
        QTest::keyClick(box, Qt::Key_Return);
    }
    // An empty message column means no message was expected.
    QCOMPARE(m_prompts->takeTexts(), message.isEmpty() ? QStringList() : QStringList{message});
    // The size is kept with the layout, the offsets are written at once.
    ButtonOf(&designer, QStringLiteral("保存"))->click();
    QCOMPARE(
        GetSQLValue(kDatabaseName, QStringLiteral("SELECT %1 FROM KW_FAST_NAME_TABLE").arg(column)),
        stored);
    QCOMPARE(box->text(), stored);
}

void DesignerTest::itemsThatCannotPrintWholeAreMarked()
{
    TSetFastNamePrintForm designer(m_records, m_couriers);
    designer.show();
    chooseCatalogue(designer, QStringLiteral("快递单号"));
    ButtonOf(&designer, QStringLiteral("条码"))->click();
    FieldCaption* barcode = designer.Slot(TSetFastNamePrintForm::kSlots);
    // An empty Problem means the new barcode fits its 60 mm box.
    QCOMPARE(barcode->Problem(), QString()); // fitted to its 60 mm box
    // What is stored once saved.
    auto column = [&](const char* name) {
        ButtonOf(&designer, QStringLiteral("保存"))->click();
        return GetSQLValue(kDatabaseName,
                           QStringLiteral("SELECT %1 FROM KW_FAST_NAME_PRINT_TABLE WHERE "
                                          "FIELD_RECORD_ID = '%2'")
                               .arg(QString::fromLatin1(name), barcode->Id()));
    };
    // The property edits used here must be spin boxes; QVERIFY inside the lambda only returns from
    // the lambda.
    auto type = [](QWidget* edit, const QString& text) {
        auto* spin = qobject_cast<QDoubleSpinBox*>(edit);
        QVERIFY(spin);
        spin->setFocus();
        spin->selectAll();
        QTest::keyClicks(spin, text);
        QTest::keyClick(spin, Qt::Key_Return);
    };
    // A module too wide for the box: stored, and marked with the reason.
    type(designer.Properties()->Edit(QStringLiteral("模块宽")), QStringLiteral("0.9"));
    QCOMPARE(column("BARCODE_MODULE"), QStringLiteral("0.9"));
    QVERIFY2(barcode->Problem().startsWith(QStringLiteral("快递单号的条码比它的框宽")),
             qPrintable(barcode->Problem()));
    QCOMPARE(barcode->toolTip(), barcode->Problem());
    // Typing 0 as the module width clears the problem again.
    type(designer.Properties()->Edit(QStringLiteral("模块宽")), QStringLiteral("0"));
    QCOMPARE(barcode->Problem(), QString());

    // Dragged off the form's left edge: 左 shows the negative place stored.
    drag(barcode, QPoint(3, 3), QPoint(3 - 80, 3));
    const double left = column("FIELD_NAME_LEFT").toDouble();
    QVERIFY(left < 0);
    auto* leftBox =
        qobject_cast<QDoubleSpinBox*>(designer.Properties()->Edit(QStringLiteral("左")));
    QCOMPARE(leftBox->value(), left);
    QVERIFY2(barcode->Problem().startsWith(QStringLiteral("快递单号超出快递单的边")),
             qPrintable(barcode->Problem()));
    // Typed back onto the form, it fits again.
    type(leftBox, QStringLiteral("10"));
    QCOMPARE(column("FIELD_NAME_LEFT"), QStringLiteral("10"));
    QCOMPARE(barcode->Problem(), QString());
    // Problems are only marked on the item; no message is shown at any point in this test.
    QCOMPARE(m_prompts->takeTexts(), QStringList());
}

void DesignerTest::leavingChangesAsks_data()
{
    // Eight rows: leaving by closing or by switching courier, each with Yes, No or Cancel after a
    // change, or with nothing changed.
    QTest::addColumn<bool>("switchCourier"); // else close the window
    QTest::addColumn<int>("answer");         // Prompter::Answer; -1: nothing changed
    QTest::addColumn<bool>("stays");         // on the window, or on the courier
    QTest::addColumn<int>("storedFields");

    using A = Prompter::Answer;
    // Only "Yes" writes the added field, so one row is stored for courier 'A' in those rows and
    // none in the others.
    QTest::newRow("close, save") << false << int(A::Yes) << false << 1;
    QTest::newRow("close, discard") << false << int(A::No) << false << 0;
    QTest::newRow("close, stay") << false << int(A::Cancel) << true << 0;
    QTest::newRow("close unchanged") << false << -1 << false << 0;
    QTest::newRow("switch, save") << true << int(A::Yes) << false << 1;
    QTest::newRow("switch, discard") << true << int(A::No) << false << 0;
    QTest::newRow("switch, stay") << true << int(A::Cancel) << true << 0;
    QTest::newRow("switch unchanged") << true << -1 << false << 0;
}

void DesignerTest::leavingChangesAsks()
{
    QFETCH(bool, switchCourier);
    QFETCH(int, answer);
    QFETCH(bool, stays);
    QFETCH(int, storedFields);
    // Courier "B" gives the switch a second row with a different width, 100 against 230.
    addSecondCourier(*m_couriers);
    auto rowOf = [this](const QString& fastId) { return courierRow(*m_couriers, fastId); };
    TSetFastNamePrintForm designer(m_records, m_couriers);
    designer.show();
    // The designer opens on courier 'A'.
    QCOMPARE(designer.Layout()->courier().fastId, QStringLiteral("A"));
    if (answer >= 0) {
        chooseCatalogue(designer, QStringLiteral("收件人"));
        // Changes the layout, then queues the answer that the save question is expected to
        // receive.
        designer.AddField();
        m_prompts->threeWayAnswers.enqueue(Prompter::Answer(answer));
    }
    if (switchCourier) {
        // Switching is done on the shared courier query, not through the designer.
        m_couriers->SetRecNo(rowOf(QStringLiteral("B")));
        QCoreApplication::processEvents(); // "stay" puts the list back after the move
    } else {
        designer.close();
    }
    // The save question appears only when something was changed.
    QCOMPARE(m_prompts->takeTexts(),
             answer < 0 ? QStringList()
                        : QStringList{QStringLiteral("快递单格式已修改，是否保存？")});
    QCOMPARE(GetSQLValue(kDatabaseName,
                         QStringLiteral("SELECT COUNT(*) FROM KW_FAST_NAME_PRINT_TABLE WHERE "
                                        "FAST_ID = 'A'")),
             QString::number(storedFields));
    if (switchCourier) {
        // Cancel keeps courier 'A' with its width 230 and the unsaved field; the other answers
        // move to 'B' with width 100 and an unmodified layout.
        const QString expected = stays ? QStringLiteral("A") : QStringLiteral("B");
        QCOMPARE(m_couriers->FieldText(QStringLiteral("FAST_ID")), expected);
        QCOMPARE(designer.Layout()->courier().fastId, expected);
        QCOMPARE(designer.Sizes()->Edit(QStringLiteral("宽"))->text(),
                 stays ? QStringLiteral("230") : QStringLiteral("100"));
        // Staying keeps the field added; another courier shows its own layout.
        QCOMPARE(designer.Layout()->isModified(), stays);
        QCOMPARE(designer.Slot(0)->isVisible(), stays);
    } else {
        // Closing is refused only by Cancel.
        QCOMPARE(designer.isVisible(), stays);
    }
}

// A size saved on the way to another courier is what its courier shows
// when the designer comes back to it, and the next 保存 goes through.
void DesignerTest::sizeSavedOnLeavingComesBack()
{
    addSecondCourier(*m_couriers);
    TSetFastNamePrintForm designer(m_records, m_couriers);
    designer.show();
    // Set on the layout directly; switching to 'B' with "Yes" queued saves it.
    designer.Layout()->setLabelSize({200, 127});
    m_prompts->threeWayAnswers.enqueue(Prompter::Answer::Yes);
    m_couriers->SetRecNo(courierRow(*m_couriers, QStringLiteral("B")));
    QCOMPARE(designer.Layout()->courier().fastId, QStringLiteral("B"));
    // Back on 'A', the size panel and the layout both show the 200 mm saved on leaving.
    m_couriers->SetRecNo(courierRow(*m_couriers, QStringLiteral("A")));
    QCOMPARE(designer.Sizes()->Edit(QStringLiteral("宽"))->text(), QStringLiteral("200"));
    QCOMPARE(designer.Layout()->labelSize(), QSizeF(200, 127));
    designer.Layout()->setLabelSize({210, 127});
    // A later save of 210 is stored, and the single save question counted here is the one asked on
    // leaving 'A'.
    save(designer);
    QCOMPARE(GetSQLValue(kDatabaseName, QStringLiteral("SELECT FAST_NAME_WIDTH FROM "
                                                       "KW_FAST_NAME_TABLE WHERE FAST_ID = 'A'"))
                 .toDouble(),
             210.0);
    QCOMPARE(m_prompts->takeTexts(), QStringList{QStringLiteral("快递单格式已修改，是否保存？")});
}

// Refusals abort their handler; the program's application catches that.
KWFAST_TEST_MAIN(DesignerTest)
#include "tst_designer.moc"
