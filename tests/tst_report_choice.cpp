/*
 * Exercises the report template catalogue and the two forms built on it. TSelectPrintTableForm
 * lists a window's templates and prints, previews, adds and deletes them; TCreportForm edits a
 * template's title, detail and footer bands and saves it. Each test opens its own TestDatabase and
 * points AppGlobals.DBPath at its path, where the template files named by their BX ids are
 * written. Handlers registered with OnNextModal, before the call that opens each dialog, answer
 * the modal dialogs, and ScriptedPrompter records messages and supplies queued answers, file paths
 * and three-way replies. Printing goes through PdfFilePrinters, swapped in as the printer backend,
 * so printed text can be read back from the last PDF.
 */
#include "buttons.h"
#include "controls/choice_dialogs.h"
#include "data/connection.h"
#include "data/helpers.h"
#include "data/record_set.h"
#include "modal.h"
#include "pdf_text.h"
#include "platform/printers.h"
#include "reports/report_designer_form.h"
#include "reports/report_store.h"
#include "reports/select_print_form.h"
#include "scripted_prompter.h"
#include "seam_guards.h"
#include "session/app_globals.h"
#include "test_database.h"
#include "test_main.h"

#include <QAbstractButton>
#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QtTest>

class ReportChoiceTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void init();
    void catalogueKeepsRowAndFileTogether();
    void choiceRefusals();
    void printedThroughThePdfPrinter();
    void designedAndSaved();
    void catalogueLimitAndTitles();
    void closingAsksToSave_data();
    void closingAsksToSave();
    void designerEditing();
    void oneTitleSitsAtTheTop();
    void twoOfOneTitleStayTwo();
};

namespace {

// Pairs of field name and caption; the captions are what InsertField and bracketed report text
// such as [快递费用] refer to.
const TPrintFieldsArray kFields{{QStringLiteral("CLIENT_NAME"), QStringLiteral("收件人")},
                                {QStringLiteral("FAST_MONEY"), QStringLiteral("快递费用")}};

// Settings for the MainForm window, with kFields in both field lists; records may be null when a
// test prints nothing from a list.
TPrintSettings settingsFor(TKWQuery* records)
{
    TPrintSettings settings;
    settings.windowKey = QStringLiteral("MainForm");
    settings.fieldsM = settings.fieldsMD = kFields;
    settings.records = records;
    return settings;
}

// A default list report titled 今日快递 over kFields; tests compare templates through ReportToJson,
// and each call gives a template equal to the last.
ReportTemplate listReport()
{
    return DefaultListReport(QStringLiteral("今日快递"), kFields);
}

// Chooses `item` (1 or 2) in the next choice window.
void answerChoice(int item)
{
    // Registers the handler ahead of time: it clicks the button whose id is item in the form's
    // group and then accepts, so the next call that opens this dialog returns without a user.
    OnNextModal("TSelectItemQueryForm", [item](QWidget* w) {
        auto* form = static_cast<TSelectItemQueryForm*>(w);
        form->Group()->button(item)->click();
        form->accept();
    });
}

} // namespace

void ReportChoiceTest::init()
{
    // Sets the company name global before every test; the designers here also get the same name in
    // their settings.
    AppGlobals.CompanyName = QStringLiteral("凯维");
}

void ReportChoiceTest::catalogueKeepsRowAndFileTogether()
{
    TestDatabase db;
    ScriptedPrompter prompts;
    // Templates are stored under this test database's path.
    AppGlobals.DBPath = db.dbPath();
    const std::optional<ReportEntry> first = StoreNewReport(
        QStringLiteral("MainForm"), QStringLiteral("M"), QStringLiteral("日报"), listReport());
    const std::optional<ReportEntry> second = StoreNewReport(
        QStringLiteral("MainForm"), QStringLiteral("M"), QStringLiteral("月报"), listReport());
    QVERIFY(first && second);
    // The id names both the catalogue row and the file that ReportFilePath points to.
    QVERIFY(first->id.startsWith(QStringLiteral("BX")));
    QVERIFY(first->id != second->id); // the same second: the next one
    QVERIFY(QFile::exists(ReportFilePath(first->id)));
    QString error;
    const std::optional<ReportTemplate> loaded = LoadReport(first->id, &error);
    QVERIFY2(loaded, qPrintable(error));
    // Compared through their JSON, so the loaded template must equal the saved one field by field.
    QCOMPARE(ReportToJson(*loaded), ReportToJson(listReport()));
    // Listing is per window key: both entries are under MainForm, and none are under another
    // window.
    QCOMPARE(ListReports(QStringLiteral("MainForm")).size(), 2);
    QVERIFY(ListReports(QStringLiteral("OtherForm")).isEmpty());

    // Deleting takes the file along.
    QVERIFY(DeleteReport(first->id));
    QVERIFY(!QFile::exists(ReportFilePath(first->id)));
    QCOMPARE(ListReports(QStringLiteral("MainForm")).size(), 1);
    // The whole catalogue round trip shows no prompt.
    QVERIFY(prompts.shown.isEmpty());
}

void ReportChoiceTest::choiceRefusals()
{
    TestDatabase db;
    ScriptedPrompter prompts;
    AppGlobals.DBPath = db.dbPath();
    TKWQuery records;
    records.SetTableName(QStringLiteral("KW_CLIENT_TABLE"));
    // One record whose STATUS differs from the value that later settings require.
    QVERIFY(
        RunSQL(kDatabaseName, QStringLiteral("INSERT INTO KW_CLIENT_TABLE(CLIENT_RECORD_ID,"
                                             "CLIENT_NAME,STATUS) VALUES('1','张三','未打单')")));
    records.OpenData();
    {
        // With no templates catalogued, printing and then previewing are each refused with their
        // own message, in that order.
        TSelectPrintTableForm empty(settingsFor(&records));
        QVERIFY(empty.Titles().isEmpty());
        empty.PrintChosen(false);
        empty.PrintChosen(true);
        QCOMPARE(prompts.takeTexts(),
                 (QStringList{QStringLiteral("没有报表模版记录,不能打印报表"),
                              QStringLiteral("没有报表模版记录,不能预览报表")}));
    }
    // Seven templates are stored through the program, then two more are written straight into the
    // catalogue, which gives MainForm nine rows.
    for (int i = 1; i <= 7; ++i)
        QVERIFY(StoreNewReport(QStringLiteral("MainForm"), QStringLiteral("M"),
                               QStringLiteral("报表%1").arg(i), listReport()));
    // More rows than the program stores, as a database of an earlier version may hold.
    for (int i = 8; i <= 9; ++i)
        QVERIFY(RunSQL(kDatabaseName,
                       QStringLiteral("INSERT INTO SYS_PRINT_NAME_TABLE(PRINT_INDEX,PRINT_ID,"
                                      "PRINT_NAME,PRINT_TYPE) VALUES('MainForm','BX99%1',"
                                      "'报表%1','M')")
                           .arg(i)));
    TPrintSettings settings = settingsFor(&records);
    settings.statusField = QStringLiteral("STATUS");
    settings.statusValue = QStringLiteral("已打单");
    TSelectPrintTableForm form(settings);
    QCOMPARE(form.Titles().size(), 8); // at most eight shown
    // The catalogue is full, so adding a template is refused with the limit message.
    form.NewReport();
    QCOMPARE(prompts.takeTexts(), QStringList{QStringLiteral("不能超过7个报表")});
    // The settings name STATUS and the value it must hold; the current record holds the other
    // status, so printing is refused.
    form.PrintChosen(false);
    QCOMPARE(prompts.takeTexts(), QStringList{QStringLiteral("状态不是：已打单 的记录不可以打印")});

    // A catalogued report whose file went: the path is told.
    const ReportEntry entry = *FindReport(QStringLiteral("MainForm"), QStringLiteral("报表1"));
    // Only the file is removed; the catalogue row stays.
    QVERIFY(QFile::remove(ReportFilePath(entry.id)));
    // Built without the status rule, so the missing file is the only reason left to refuse.
    TSelectPrintTableForm unchecked(settingsFor(&records));
    QTemporaryDir pdfs;
    PdfFilePrinters printers(pdfs.path());
    // The PDF backend stands in for a real printer, and the previous backend is put back
    // afterwards.
    PrinterBackend* previous = SetPrinterBackend(&printers);
    unchecked.Choose(QStringLiteral("报表1"));
    unchecked.PrintChosen(false);
    SetPrinterBackend(previous);
    // The message is the expected file path, then a CRLF, then the not-found text.
    QCOMPARE(prompts.takeTexts(),
             QStringList{QStringLiteral("报表模版文件:") + ReportFilePath(entry.id) +
                         QStringLiteral("\r\n没有找到报表模版文件")});
}

void ReportChoiceTest::printedThroughThePdfPrinter()
{
    TestDatabase db;
    ScriptedPrompter prompts;
    AppGlobals.DBPath = db.dbPath();
    int id = 0;
    // Three rows with fees 10, 20 and 30; QuotedStr quotes each name, so the apostrophe in O'Brien
    // reaches the table as text.
    for (const char* name : {"张三", "李四", "O'Brien"}) {
        ++id;
        QVERIFY(RunSQL(kDatabaseName, QStringLiteral("INSERT INTO KW_CLIENT_TABLE(CLIENT_RECORD_ID,"
                                                     "CLIENT_NAME,FAST_MONEY) VALUES('%1',%2,%3)")
                                          .arg(id)
                                          .arg(QuotedStr(QString::fromUtf8(name)))
                                          .arg(id * 10)));
    }
    TKWQuery records;
    records.SQL = QStringLiteral("SELECT * FROM KW_CLIENT_TABLE ORDER BY CLIENT_RECORD_ID");
    records.OpenData();
    // The list sits on its second row, and printing must leave it there.
    records.SetRecNo(1);
    ReportTemplate report = listReport();
    // Footer cell 1 sums the fee column: 10 + 20 + 30 gives the 60 looked for in the PDF.
    report.footer.cells[1].text = QStringLiteral("[合计:快递费用]");
    QVERIFY(StoreNewReport(QStringLiteral("MainForm"), QStringLiteral("M"), QStringLiteral("日报"),
                           report));
    QTemporaryDir pdfs;
    PdfFilePrinters printers(pdfs.path());
    PrinterBackend* previous = SetPrinterBackend(&printers);
    TSelectPrintTableForm form(settingsFor(&records));
    // Clicking the print button prints the single catalogued template, and no prompt may appear.
    ButtonOf(&form, QStringLiteral("打印[F11]"))->click();
    SetPrinterBackend(previous);
    QVERIFY(prompts.shown.isEmpty());
    QCOMPARE(records.RecNo(), 1); // the list's row stays
    // The text of the last PDF written must hold every name and the total.
    const QString text = PdfText(printers.lastFile());
    for (const char* shown : {"张三", "李四", "O'Brien", "60"})
        QVERIFY2(text.contains(QString::fromUtf8(shown)), shown);

    // For a look by eye: KWFAST_REPORT_PREVIEW_SHOT=/tmp/report-preview.png
    const QString shot = qEnvironmentVariable("KWFAST_REPORT_PREVIEW_SHOT");
    // Runs only when the variable is set: it previews, saves each visible TPrevForm as an image in
    // the named file and closes it.
    if (!shot.isEmpty()) {
        SetPrinterBackend(&printers);
        form.PrintChosen(true);
        SetPrinterBackend(previous);
        for (QWidget* w : QApplication::topLevelWidgets())
            if (w->inherits("TPrevForm") && w->isVisible()) {
                QVERIFY(w->grab().save(shot));
                w->close();
            }
    }
}

void ReportChoiceTest::designedAndSaved()
{
    TestDatabase db;
    ScriptedPrompter prompts;
    AppGlobals.DBPath = db.dbPath();
    // Designer settings, in order: the window key, the type M, the fields, a null pointer and the
    // company name.
    TCreportForm designer({QStringLiteral("MainForm"), QStringLiteral("M"), kFields, nullptr,
                           QStringLiteral("凯维")});
    QTableWidget* bands = designer.Bands();
    const int columns = bands->columnCount();
    designer.AddColumn(); // after the chosen one, and chosen itself
    QCOMPARE(bands->columnCount(), columns + 1);
    const int added = bands->currentColumn();
    QCOMPARE(added, 1);
    // Inserting a field writes its caption in brackets into the detail cell of the current column.
    designer.InsertField(QStringLiteral("快递费用"));
    QCOMPARE(designer.Report().detail.cells[added].text, QStringLiteral("[快递费用]"));
    bands->setCurrentCell(0, 0); // the title: the first record's value
    designer.InsertField(QStringLiteral("收件人"));
    // In the title the field is written in braces, after the text already there.
    QVERIFY(designer.Report().title.cells[0].text.endsWith(QStringLiteral("{收件人}")));

    // First the choice dialog's first item, then the title dialog: OK is clicked once with no
    // title, which is refused, and again after a title is typed.
    answerChoice(1);
    OnNextModal("TReportTitleForm", [](QWidget* w) {
        ButtonOf(w, QStringLiteral("确定[F3]"))->click(); // no title yet
        w->findChild<QLineEdit*>()->setText(QStringLiteral("收件人清单"));
        ButtonOf(w, QStringLiteral("确定[F3]"))->click();
    });
    designer.SaveAs();
    // The refusal of the empty title is the only prompt.
    QCOMPARE(prompts.takeTexts(), QStringList{QStringLiteral("必须输入报表模板标题")});
    const std::optional<ReportEntry> entry =
        FindReport(QStringLiteral("MainForm"), QStringLiteral("收件人清单"));
    QVERIFY(entry);
    QString error;
    const std::optional<ReportTemplate> saved = LoadReport(entry->id, &error);
    QVERIFY2(saved, qPrintable(error));
    QCOMPARE(saved->detail.cells[added].text, QStringLiteral("[快递费用]"));
    // The saved detail band keeps the added column.
    QCOMPARE(saved->detail.cells.size(), columns + 1);

    // Saved again: the same entry, no second one.
    answerChoice(1);
    OnNextModal("TReportTitleForm",
                [](QWidget* w) { ButtonOf(w, QStringLiteral("确定[F3]"))->click(); });
    designer.SaveAs();
    QCOMPARE(ListReports(QStringLiteral("MainForm")).size(), 1);
}

void ReportChoiceTest::catalogueLimitAndTitles()
{
    TestDatabase db;
    ScriptedPrompter prompts;
    AppGlobals.DBPath = db.dbPath();
    const QString window = QStringLiteral("MainForm");
    // Fills MainForm up to the limit kMostReports.
    for (int i = 1; i <= kMostReports; ++i)
        QVERIFY(StoreNewReport(window, QStringLiteral("M"), QStringLiteral("报表%1").arg(i),
                               listReport()));
    // A template of another window, which must not count toward the MainForm limit.
    QVERIFY(StoreNewReport(QStringLiteral("OtherForm"), QStringLiteral("M"),
                           QStringLiteral("报表1"), listReport())); // another window's
    QVERIFY(prompts.shown.isEmpty());
    // The number of template files before the refused save, used to show that the save writes
    // none.
    const int files = int(QDir(db.dbPath()).entryList({QStringLiteral("BX*")}).size());

    // The eighth, however it comes (here from a file the designer opened).
    TCreportForm designer({window, QStringLiteral("M"), kFields, nullptr, QStringLiteral("凯维")});
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("模板.json"));
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly) && file.write(ReportToJson(listReport())) > 0);
    file.close();
    // Choice 2, with a path queued in the prompter, makes Open read the JSON file just written.
    answerChoice(2);
    prompts.paths << path;
    designer.Open();
    answerChoice(1);
    OnNextModal("TReportTitleForm", [](QWidget* w) {
        w->findChild<QLineEdit*>()->setText(QStringLiteral("第八个"));
        ButtonOf(w, QStringLiteral("确定[F3]"))->click();
    });
    // At the limit SaveAs returns false and shows the limit message; the catalogue count stays the
    // same and no file is added.
    QVERIFY(!designer.SaveAs());
    QCOMPARE(prompts.takeTexts(), QStringList{QStringLiteral("不能超过7个报表")});
    QCOMPARE(ListReports(window).size(), kMostReports);
    QCOMPARE(QDir(db.dbPath()).entryList({QStringLiteral("BX*")}).size(), files);

    // A title the window has already: neither a new report nor a renamed one.
    const std::optional<ReportEntry> seventh = FindReport(window, QStringLiteral("报表7"));
    // Frees a place, so the refusals below come from the title clash alone.
    QVERIFY(DeleteReport(seventh->id));
    // Three ways to reach the taken title 报表1 are each refused: storing a new template, storing
    // the 报表2 entry under that name, and renaming that entry.
    QVERIFY(!StoreNewReport(window, QStringLiteral("M"), QStringLiteral("报表1"), listReport()));
    ReportEntry renamed = *FindReport(window, QStringLiteral("报表2"));
    renamed.name = QStringLiteral("报表1");
    QVERIFY(!StoreReport(renamed, listReport()));
    QVERIFY(!RenameReport(renamed.id, renamed.name)); // the template list window's 编辑[F6]
    const QString taken = QStringLiteral("已经有标题为\"报表1\"的报表模板,请输入其它标题");
    QCOMPARE(prompts.takeTexts(), QStringList({taken, taken, taken}));
    // The refused entry keeps its title and id.
    QCOMPARE(FindReport(window, QStringLiteral("报表2"))->id, renamed.id);
    // Its own title again is no clash; a free one is taken.
    renamed.name = QStringLiteral("报表2");
    // Storing the entry under its own title again succeeds, and so does renaming it to a title no
    // entry has.
    QVERIFY(StoreReport(renamed, listReport()));
    QVERIFY(RenameReport(renamed.id, QStringLiteral("周报")));
    QCOMPARE(FindReport(window, QStringLiteral("周报"))->id, renamed.id);
    QVERIFY(prompts.shown.isEmpty());
}

void ReportChoiceTest::closingAsksToSave_data()
{
    QTest::addColumn<QString>("how");
    QTest::addColumn<bool>("change");
    QTest::addColumn<int>("answer"); // Prompter::Answer
    QTest::addColumn<bool>("closed");
    QTest::addColumn<int>("stored");
    const int yes = int(Prompter::Answer::Yes), no = int(Prompter::Answer::No),
              cancel = int(Prompter::Answer::Cancel);
    // -1 queues no answer: when nothing has changed, no question is expected.
    QTest::newRow("F12, nothing changed") << "F12" << false << -1 << true << 0;
    // Cancel keeps the designer open and stores nothing.
    QTest::newRow("F12, cancelled") << "F12" << true << cancel << false << 0;
    QTest::newRow("Esc, not saved") << "Esc" << true << no << true << 0;
    QTest::newRow("close box, saved") << "close" << true << yes << true << 1;
    QTest::newRow("button, saved") << "关闭[F12]" << true << yes << true << 1;
}

void ReportChoiceTest::closingAsksToSave()
{
    QFETCH(QString, how);
    QFETCH(bool, change);
    QFETCH(int, answer);
    QFETCH(bool, closed);
    QFETCH(int, stored);
    TestDatabase db;
    ScriptedPrompter prompts;
    AppGlobals.DBPath = db.dbPath();
    TCreportForm designer({QStringLiteral("MainForm"), QStringLiteral("M"), kFields, nullptr,
                           QStringLiteral("凯维")});
    designer.show();
    designer.activateWindow(); // the function keys reach the active window
    QVERIFY(QTest::qWaitForWindowActive(&designer));
    QVERIFY(!designer.IsModified());
    // Inserting text marks the designer as modified, which is what makes closing ask.
    if (change)
        designer.InsertText(QStringLiteral("[合计:快递费用]"));
    // The three-way answer is queued before the close that asks for it.
    if (answer >= 0)
        prompts.threeWayAnswers << Prompter::Answer(answer);
    // A Yes answer leads to saving, which opens the choice and title dialogs, so their handlers
    // are set up before closing.
    if (stored) {
        answerChoice(1);
        OnNextModal("TReportTitleForm", [](QWidget* w) {
            w->findChild<QLineEdit*>()->setText(QStringLiteral("日报"));
            ButtonOf(w, QStringLiteral("确定[F3]"))->click();
        });
    }
    // Four ways to close: the F12 key, Escape, a close of the window, or a click on the button
    // with the given text.
    if (how == u"F12")
        QTest::keyClick(&designer, Qt::Key_F12);
    else if (how == u"Esc")
        QTest::keyClick(&designer, Qt::Key_Escape);
    else if (how == u"close")
        designer.close();
    else
        ButtonOf(&designer, how)->click();
    // Closed is judged by the window no longer being visible.
    QCOMPARE(!designer.isVisible(), closed);
    QCOMPARE(prompts.takeTexts(),
             change ? QStringList{QStringLiteral("报表已修改，是否保存？")} : QStringList());
    QVERIFY(prompts.unexpected.isEmpty());
    // The catalogue holds one template only when the answer was Yes.
    QCOMPARE(ListReports(QStringLiteral("MainForm")).size(), stored);
    if (stored) {
        QString error;
        const auto saved =
            LoadReport(FindReport(QStringLiteral("MainForm"), QStringLiteral("日报"))->id, &error);
        QVERIFY2(saved, qPrintable(error));
        // The inserted sum text is found in the first detail cell of the saved template.
        QVERIFY(saved->detail.cells.first().text.contains(QStringLiteral("合计")));
    }
}

void ReportChoiceTest::designerEditing()
{
    TestDatabase db;
    ScriptedPrompter prompts;
    AppGlobals.DBPath = db.dbPath();
    TCreportForm designer({QStringLiteral("MainForm"), QStringLiteral("M"), kFields, nullptr,
                           QStringLiteral("凯维")});
    designer.show();
    QVERIFY(QTest::qWaitForWindowExposed(&designer));
    QTableWidget* bands = designer.Bands();

    // A field inserted takes the place of what the cell held.
    bands->setCurrentCell(2, 1);
    designer.InsertField(QStringLiteral("收件人"));
    QCOMPARE(designer.Report().detail.cells[1].text, QStringLiteral("[收件人]"));
    // Delete empties the chosen cell.
    bands->setFocus();
    QTest::keyClick(bands, Qt::Key_Delete);
    QCOMPARE(designer.Report().detail.cells[1].text, QString());

    // A click on the title, wherever on its width, and typing: the title
    // changes, no cell under it.
    bands->setCurrentCell(2, 0);
    // Kept to check that typing into the title leaves the detail cell below it unchanged.
    const QString detailBefore = designer.Report().detail.cells[0].text;
    const QRect title = bands->visualRect(bands->model()->index(0, 0));
    // Clicked 5 pixels inside the right edge of the title cell; the title spans the width, so this
    // still selects row 0.
    QTest::mouseClick(bands->viewport(), Qt::LeftButton, {},
                      QPoint(title.right() - 5, title.center().y()));
    QCOMPARE(bands->currentRow(), 0);
    QTest::keyClicks(bands, QStringLiteral("a")); // typing opens the cell's editor
    auto* editor = bands->findChild<QLineEdit*>();
    QVERIFY(editor);
    QTest::keyClicks(editor, QStringLiteral("bc"));
    QTest::keyClick(editor, Qt::Key_Return);
    QCoreApplication::processEvents(); // the editor hands its text over queued
    QCOMPARE(designer.Report().title.cells.first().text, QStringLiteral("abc"));
    QCOMPARE(designer.Report().detail.cells[0].text, detailBefore);

    // A sum under 快递费用, in the footer row's cell of that column.
    bands->setCurrentCell(3, 1);
    // Row 3 is the footer band; the text goes into its cell under column 1.
    designer.InsertText(QStringLiteral("[合计:快递费用]"));
    QCOMPARE(designer.Report().footer.cells[1].text, QStringLiteral("[合计:快递费用]"));
    // For a look by eye: KWFAST_DESIGNER_SHOT=/tmp/designer.png
    const QString shot = qEnvironmentVariable("KWFAST_DESIGNER_SHOT");
    if (!shot.isEmpty()) {
        QTest::qWait(400); // the sample page is drawn after a pause
        QVERIFY(designer.grab().save(shot));
    }

    // Columns past the printable width are told at once.
    QVERIFY(designer.OverflowWarning().isEmpty());
    bands->setCurrentCell(2, 0);
    // Twelve more columns push the bands past the printable width.
    for (int i = 0; i < 12; ++i)
        designer.AddColumn();
    QVERIFY2(designer.OverflowWarning().contains(QStringLiteral("超过纸张可打印的宽度")),
             qPrintable(designer.OverflowWarning()));
    // The warning must also be on screen, in a visible label that holds exactly its text.
    QLabel* shown = nullptr;
    for (QLabel* label : designer.findChildren<QLabel*>())
        if (label->text() == designer.OverflowWarning())
            shown = label;
    QVERIFY(shown && shown->isVisible());
    // Turned, the page takes the columns; the title spans the wider page.
    for (QCheckBox* box : designer.findChildren<QCheckBox*>())
        if (box->text() == QStringLiteral("横向"))
            box->click();
    // The 横向 checkbox turns the page, and the title cell's width becomes 267 mm to span it.
    QVERIFY(designer.Report().landscape);
    QCOMPARE(designer.Report().title.cells.first().widthMm, 267.0);
    QVERIFY(prompts.shown.isEmpty());
}

void ReportChoiceTest::oneTitleSitsAtTheTop()
{
    TestDatabase db;
    ScriptedPrompter prompts;
    AppGlobals.DBPath = db.dbPath();
    for (const char* title : {"日报", "月报"})
        QVERIFY(StoreNewReport(QStringLiteral("MainForm"), QStringLiteral("M"),
                               QString::fromUtf8(title), listReport()));
    // Deleting a template needs no records.
    TSelectPrintTableForm form(settingsFor(nullptr));
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    form.Choose(QStringLiteral("月报"));
    // A queued yes answers the question the delete asks.
    prompts.answers << true;
    form.DeleteChosen(); // the list is read again
    QCOMPARE(form.Titles(), QStringList{QStringLiteral("日报")});
    // Lets the form lay out the rebuilt buttons before their geometry is read.
    QCoreApplication::processEvents();
    const QList<QRadioButton*> radios = form.findChildren<QRadioButton*>();
    QCOMPARE(radios.size(), 1);
    // For a look by eye: KWFAST_CHOICE_SHOT=/tmp/choice.png
    const QString shot = qEnvironmentVariable("KWFAST_CHOICE_SHOT");
    if (!shot.isEmpty())
        QVERIFY(form.grab().save(shot));
    const QWidget* panel = radios.first()->parentWidget();
    // The single remaining button must sit in the top quarter of its panel; the failure message
    // gives its top and the panel height.
    QVERIFY2(
        radios.first()->geometry().top() < panel->height() / 4,
        qPrintable(
            QStringLiteral("%1 of %2").arg(radios.first()->geometry().top()).arg(panel->height())));
    // Drains the delete's question, which this test does not check.
    prompts.takeTexts();
}

void ReportChoiceTest::twoOfOneTitleStayTwo()
{
    // A catalogue of an earlier version may hold one title twice: the
    // button chosen decides which report, not the first of that title.
    TestDatabase db;
    ScriptedPrompter prompts;
    AppGlobals.DBPath = db.dbPath();
    // Two catalogue rows with the same title and different ids, each with its own file, are
    // written straight to the table and disk.
    for (const char* id : {"BX000000000001", "BX000000000002"}) {
        QVERIFY(RunSQL(kDatabaseName,
                       QStringLiteral("INSERT INTO SYS_PRINT_NAME_TABLE(PRINT_INDEX,PRINT_ID,"
                                      "PRINT_NAME,PRINT_TYPE) VALUES('MainForm','%1','日报','M')")
                           .arg(QString::fromLatin1(id))));
        QFile file(ReportFilePath(QString::fromLatin1(id)));
        // The file is closed when it leaves scope at the end of each pass.
        QVERIFY(file.open(QIODevice::WriteOnly) && file.write(ReportToJson(listReport())) > 0);
    }
    QTemporaryDir pdfs;
    PdfFilePrinters printers(pdfs.path());
    // The PDF backend is set through a guard for the rest of the test.
    PrinterBackendGuard guard(&printers);
    TPrintSettings settings = settingsFor(nullptr);
    // With selectOnly set, the test checks which id PrintChosen settles on.
    settings.selectOnly = true;
    TSelectPrintTableForm form(settings);
    QCOMPARE(form.Titles(), QStringList(2, QStringLiteral("日报")));
    // The second button picks the second id, not the first entry with that title.
    form.findChildren<QRadioButton*>().at(1)->click();
    form.PrintChosen(false);
    QCOMPARE(form.ChosenId(), QStringLiteral("BX000000000002"));

    // Gone meanwhile (another desk deleted it): not found, not the other one.
    QVERIFY(DeleteReport(QStringLiteral("BX000000000001")));
    // The form lists the remaining entry; every catalogue row is then deleted before printing.
    TSelectPrintTableForm stale(settings);
    stale.findChildren<QRadioButton*>().at(0)->click();
    QVERIFY(RunSQL(kDatabaseName, QStringLiteral("DELETE FROM SYS_PRINT_NAME_TABLE")));
    stale.PrintChosen(false);
    // The chosen entry is missing, so printing is refused and no id is taken, not even the id of
    // another entry.
    QCOMPARE(prompts.takeTexts(), QStringList{QStringLiteral("没有找到报表模版,不能打印报表")});
    QVERIFY(stale.ChosenId().isEmpty());
}

KWFAST_TEST_MAIN(ReportChoiceTest)
#include "tst_report_choice.moc"
