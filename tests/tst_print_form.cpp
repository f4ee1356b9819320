/*
 * Exercises waybill printing end to end, with PDF files standing in for paper: the single-record
 * window TFastPrintForm, the batch run TPrintForm, and the ways into printing from the main window
 * and from the record editor. Before each test, init creates a fresh database, prompter and output
 * folder; cleanup removes the printer backend before freeing them. addFixture loads two couriers
 * and up to four records, openRecords opens them in id order, and BatchDesk installs
 * ScriptedPrinters, whose queue, presence and job failure each test sets, so a batch can be
 * stepped one Tick at a time. Results are read back from the database, the prompt texts and the
 * PDF files written.
 */
#include "app/main_form.h"
#include "buttons.h"
#include "controls/edits.h"
#include "controls/grid.h"
#include "data/connection.h"
#include "data/helpers.h"
#include "data/record_set.h"
#include "frame/window_family.h"
#include "modal.h"
#include "model/courier.h"
#include "model/renderer.h"
#include "pdf_text.h"
#include "platform/printers.h"
#include "records/record_editor.h"
#include "scripted_prompter.h"
#include "seam_guards.h"
#include "second_desk.h"
#include "session/app_globals.h"
#include "test_database.h"
#include "test_main.h"
#include "waybill/batch_print_form.h"
#include "waybill/print_form.h"
#include "waybill/waybill_view.h"
#include "waybill_fixture.h"

#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QPdfWriter>
#include <QProgressBar>
#include <QPushButton>
#include <QRegularExpression>
#include <QtTest>

class PrintFormTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void init();
    void cleanup();
    void printWindow();
    void viewAfterAMoveShowsWhatPrints();
    void batchPrint();
    void batchFailures();
    void batchToFilesRunsOnItsOwnAndStopsClean();
    void batchNumberRun();
    void batchNumberRunAsksBeforeReplacingANumber();
    void batchStopsAtAnUnreadableBarcode();
    void batchAsksOnceForRecordsOfAnotherCourier();
    void twoDesksNeverGiveOneNumberTwice();
    void recordOfADeletedCourierIsNotPrinted();
    void openedFromTheMainWindow();
    void printedFromTheRecordEditor_data();
    void printedFromTheRecordEditor();

private:
    // Created in init and deleted in cleanup, so each test function gets its own copy of these
    // three.
    TestDatabase* m_db = nullptr;
    ScriptedPrompter* m_prompts = nullptr;
    QTemporaryDir* m_out = nullptr;
};

namespace {

// The PDF printer with a queue and a presence the test decides.
class ScriptedPrinters : public PdfFilePrinters
{
public:
    using PdfFilePrinters::PdfFilePrinters;
    // An empty name stands for no default printer.
    QString defaultPrinter() override
    {
        return gone ? QString() : PdfFilePrinters::defaultPrinter();
    }
    // Returns the test's value for any printer name; the batch run reads it to pace itself.
    int queueLength(const QString&) override { return queue; }
    std::unique_ptr<PrintJob> beginJob(const QString& title, const QSizeF& paper) override
    {
        // A null job is how a refused job reaches the printing code.
        return broken ? nullptr : PdfFilePrinters::beginJob(title, paper);
    }
    // A queue of 2 holds a batch as busy; 1 or 0 lets it go on.
    int queue = 0;
    bool gone = false;
    bool broken = false;
};

// Two couriers: A 甲快递 is the default, B 乙快递 is not. Then the first `records` of four rows (0 gives
// couriers only): 1 on 乙快递 unprinted, 2 on the unknown 无此快递 already printed, 3 on 甲快递 unprinted, 4
// with no courier, unprinted.
void addFixture(int records)
{
    QVERIFY(RunSQL(kDatabaseName,
                   QStringLiteral("INSERT INTO KW_FAST_NAME_TABLE(FAST_ID,FAST_NAME,FAST_DEFAULT,"
                                  "FAST_NAME_HEIGHT,FAST_NAME_WIDTH,FAST_TOP,FAST_LEFT,FAST_BOTTOM)"
                                  " VALUES('A','甲快递','是',100,200,1.5,2,3),"
                                  "('B','乙快递','否',110,210,0,0,0)")));
    // Both couriers print only CLIENT_NAME, at 30,40, so each page carries just the recipient
    // name.
    for (const char* courier : {"A", "B"})
        QVERIFY(RunSQL(kDatabaseName,
                       QStringLiteral("INSERT INTO KW_FAST_NAME_PRINT_TABLE(FIELD_RECORD_ID,"
                                      "FAST_ID,FIELD_NAME,FIELD_FONT_NAME,FIELD_FONT_SIZE,"
                                      "FIELD_NAME_LEFT,FIELD_NAME_TOP,FIELD_FONT_NUMBER) VALUES("
                                      "'f%1','%1','CLIENT_NAME','宋体',10,30,40,10)")
                           .arg(QLatin1String(courier))));
    const char* rows[][3] = {{"1", "乙快递", "未打单"},
                             {"2", "无此快递", "已打单"},
                             {"3", "甲快递", "未打单"},
                             {"4", "", "未打单"}};
    // Rows come from the table above, so `records` goes up to 4 at most.
    for (int i = 0; i < records; ++i)
        QVERIFY(RunSQL(kDatabaseName,
                       QStringLiteral("INSERT INTO KW_CLIENT_TABLE(CLIENT_RECORD_ID,CLIENT_NAME,"
                                      "FAST_NAME,STATUS) VALUES('%1','收件人%1','%2','%3')")
                           .arg(QString::fromUtf8(rows[i][0]), QString::fromUtf8(rows[i][1]),
                                QString::fromUtf8(rows[i][2]))));
}

void openRecords(TKWQuery& records)
{
    // Ordered by id, so record number n−1 is id n, which the SetRecNo calls rely on.
    records.SetTableName(QStringLiteral("KW_CLIENT_TABLE"));
    records.SQL = QStringLiteral("SELECT * FROM KW_CLIENT_TABLE ORDER BY CLIENT_RECORD_ID");
    PrepareQuery(records);
    records.OpenData();
}

// The scripted PDF printers installed and the records opened, for a batch run.
struct BatchDesk
{
    // Members are built in declaration order, so the printers exist before the guard installs them
    // and are destroyed after it; the records are opened once both are in place.
    explicit BatchDesk(const QString& folder) : printers(folder), installed(&printers)
    {
        openRecords(records);
    }
    ScriptedPrinters printers;
    PrinterBackendGuard installed;
    TKWQuery records;
};

QString status(const char* id)
{
    // Status with the printing user appended: an unprinted record has no VERIFY_NAME and reads 未打单
    // alone, while a record printed by 王五 reads 已打单王五.
    return GetSQLValue(kDatabaseName,
                       QStringLiteral("SELECT STATUS || COALESCE(VERIFY_NAME,'') FROM "
                                      "KW_CLIENT_TABLE WHERE CLIENT_RECORD_ID = '%1'")
                           .arg(QLatin1String(id)));
}

QString waybillNumber(const char* id)
{
    // A null number reads as an empty string.
    return GetSQLValue(kDatabaseName,
                       QStringLiteral("SELECT COALESCE(FAST_ID,'') FROM "
                                      "KW_CLIENT_TABLE WHERE CLIENT_RECORD_ID = '%1'")
                           .arg(QLatin1String(id)));
}

int pdfCount(const QString& folder)
{
    // Counts only the .pdf files directly in the folder.
    return int(QDir(folder).entryList({QStringLiteral("*.pdf")}, QDir::Files).size());
}

// The width of a PDF's page in millimetres.
double pdfPageWidthMm(const QString& pdfFile)
{
    QFile file(pdfFile);
    // Returns 0 if the file can't be read; a missing MediaBox also gives 0, because an empty
    // capture converts to 0.
    if (!file.open(QIODevice::ReadOnly))
        return 0;
    const QRegularExpressionMatch box =
        QRegularExpression(QStringLiteral("/MediaBox \\[0 0 ([\\d.]+) ([\\d.]+)\\]"))
            .match(QString::fromLatin1(file.readAll()));
    // Only the first MediaBox counts; its width in points goes to millimetres at 72 points to 25.4
    // mm, so 651.97 points gives about 230 mm.
    return box.captured(1).toDouble() * 25.4 / 72;
}

} // namespace

void PrintFormTest::init()
{
    // User 王五 with id A01 does every print, so printed statuses read 已打单王五 and GrantRights targets
    // A01.
    m_db = new TestDatabase;
    m_prompts = new ScriptedPrompter;
    m_out = new QTemporaryDir;
    AppGlobals.DBPath = m_db->dbPath();
    AppGlobals.UserName = QStringLiteral("王五");
    AppGlobals.UserID = QStringLiteral("A01");
}

void PrintFormTest::cleanup()
{
    // The backend is cleared first so that no printer still points at objects about to be freed;
    // deleting the temporary folder also removes the PDFs.
    SetPrinterBackend(nullptr);
    delete m_out;
    delete m_prompts;
    delete m_db;
}

void PrintFormTest::printWindow()
{
    // Record 1 is on 乙快递, record 2 on the unknown 无此快递, and record 3 on 甲快递.
    addFixture(3);
    PdfFilePrinters pdf(m_out->path());
    PrinterBackendGuard printers(&pdf);
    TKWQuery records;
    openRecords(records);
    TKWQuery couriers;
    // The courier list opens on 乙快递; moving it to 甲快递 before the form shows checks that the form
    // selects the record's own courier.
    ConfigureCourierQuery(couriers, AppGlobals.UserName, AppGlobals.WorkDate);
    couriers.OpenData();
    QCOMPARE(couriers.FieldText(QStringLiteral("FAST_NAME")), QStringLiteral("乙快递"));
    couriers.Last(); // 甲快递, not the record's courier

    TFastPrintForm form(&records, &couriers);
    form.show();
    // The record's courier is selected and drawn; filling the edits wrote nothing back.
    QCOMPARE(couriers.FieldText(QStringLiteral("FAST_NAME")), QStringLiteral("乙快递"));
    // 110 and 0 are 乙快递's height and top margin from addFixture.
    QCOMPARE(form.SizeEdit(QStringLiteral("高"))->text(), QStringLiteral("110"));
    QCOMPARE(form.SizeEdit(QStringLiteral("上边距"))->text(), QStringLiteral("0"));
    // No courier row has EDIT_NAME set, so loading the edits saved nothing.
    QCOMPARE(GetSQLValue(kDatabaseName, QStringLiteral("SELECT COUNT(*) FROM KW_FAST_NAME_TABLE "
                                                       "WHERE EDIT_NAME IS NOT NULL")),
             QStringLiteral("0"));
    const WaybillScale scale = ScreenWaybillScale();
    QCOMPARE(form.View()->runs().size(), 1);
    QCOMPARE(form.View()->runs().first().text, QStringLiteral("收件人1"));
    // The one field sits at 30,40 in layout units, scaled by the screen scale and rounded to
    // pixels.
    QCOMPARE(form.View()->runs().first().topLeft,
             QPoint(qRound(30 * scale.x), qRound(40 * scale.y)));

    // A record of an unknown courier: the default courier.
    ButtonOf(&form, QStringLiteral("下一单"))->click();
    // 无此快递 matches no courier row, so the default 甲快递 is shown, with its left margin of 2.
    QCOMPARE(couriers.FieldText(QStringLiteral("FAST_NAME")), QStringLiteral("甲快递"));
    QCOMPARE(form.SizeEdit(QStringLiteral("左边距"))->text(), QStringLiteral("2"));
    QCOMPARE(form.View()->runs().first().text, QStringLiteral("收件人2"));
    // 首单 then 前一单 runs into the first record, and 末单 then 下一单 into the last; each end prompts
    // once, and the cursor ends on record 3.
    ButtonOf(&form, QStringLiteral("首单"))->click();
    ButtonOf(&form, QStringLiteral("前一单"))->click();
    ButtonOf(&form, QStringLiteral("末单"))->click();
    ButtonOf(&form, QStringLiteral("下一单"))->click();
    QCOMPARE(m_prompts->takeTexts(),
             (QStringList{QStringLiteral("已到第一个纪录"), QStringLiteral("已到最后一个纪录")}));
    QCOMPARE(records.FieldText(QStringLiteral("CLIENT_RECORD_ID")), QStringLiteral("3"));

    // Calibration: a lone minus is not saved, the number after it is.
    TKWLComboEdit* top = form.SizeEdit(QStringLiteral("上边距"));
    // 甲快递's top margin is stored as 1.5 at this point.
    top->setFocus();
    top->selectAll();
    // selectAll makes the minus replace the whole text, so the edit holds only "-" here.
    QTest::keyClick(top, Qt::Key_Minus);
    QCOMPARE(
        GetSQLValue(kDatabaseName,
                    QStringLiteral("SELECT FAST_TOP FROM KW_FAST_NAME_TABLE WHERE FAST_ID='A'")),
        QStringLiteral("1.5"));
    // The edit now reads -2, a number, and it is stored at once.
    QTest::keyClick(top, Qt::Key_2);
    QCOMPARE(
        GetSQLValue(kDatabaseName,
                    QStringLiteral("SELECT FAST_TOP FROM KW_FAST_NAME_TABLE WHERE FAST_ID='A'")),
        QStringLiteral("-2"));

    // Without offsets of its own the printer prints with the courier's.
    QCOMPARE(form.OffsetSource(), QStringLiteral("边距：快递公司的边距"));
    // The row gives 甲快递 its own offset for the printer named PDF; moving to record 1 and back to
    // record 3 makes the form read it.
    QVERIFY(RunSQL(kDatabaseName, QStringLiteral("INSERT INTO KW_FAST_PRINTER_OFFSET_TABLE("
                                                 "FAST_ID,PRINTER_NAME,FAST_LEFT) VALUES("
                                                 "'A','PDF',3)")));
    ButtonOf(&form, QStringLiteral("首单"))->click();
    ButtonOf(&form, QStringLiteral("末单"))->click();
    QCOMPARE(form.OffsetSource(), QStringLiteral("边距：打印机 PDF 的边距"));
    // Cleared, so the prints below use the courier's margins again.
    RunSQL(kDatabaseName, QStringLiteral("DELETE FROM KW_FAST_PRINTER_OFFSET_TABLE"));

    // One waybill: a PDF, the record marked with the user.
    ButtonOf(&form, QStringLiteral("快递单据打印"))->click();
    // Files in the output folder are numbered from 00001.
    QCOMPARE(QFileInfo(pdf.lastFile()).fileName(), QStringLiteral("waybill-00001.pdf"));
    QCOMPARE(status("3"), QStringLiteral("已打单王五"));
    // Printed already: asked first, naming that print; Yes and a reason print again.
    const QString printedAt =
        GetSQLValue(kDatabaseName, QStringLiteral("SELECT PRINT_TIME FROM KW_PRINT_LOG_TABLE"));
    // Yes to the reprint question and 卡纸 as the typed reason, used in that order.
    m_prompts->answers.enqueue(true);
    m_prompts->texts.enqueue(QStringLiteral("卡纸"));
    ButtonOf(&form, QStringLiteral("快递单据打印"))->click();
    QCOMPARE(m_prompts->takeTexts(),
             (QStringList{QStringLiteral("该记录已于 %1 由 王五 在 PDF 打印过，是否重打？")
                              .arg(printedAt.left(16)),
                          QStringLiteral("请选择或输入重打的原因")}));
    QCOMPARE(pdfCount(m_out->path()), 2);
    // Both prints are in the log, the second as a reprint with its reason.
    QCOMPARE(GetSQLValue(kDatabaseName,
                         QStringLiteral("SELECT COUNT(*) FROM KW_PRINT_LOG_TABLE WHERE "
                                        "CLIENT_RECORD_ID = '3' AND PRINT_KIND = '首次打印'")),
             QStringLiteral("1"));
    QCOMPARE(GetSQLValue(kDatabaseName,
                         QStringLiteral("SELECT PRINT_USER || PRINT_REASON FROM KW_PRINT_LOG_TABLE "
                                        "WHERE PRINT_KIND = '重打'")),
             QStringLiteral("王五卡纸"));
    // The calibration page is a page of its own: no waybill, no log row.
    ButtonOf(&form, QStringLiteral("打印校准页"))->click();
    // A third PDF, but the log still holds only the two waybill prints.
    QCOMPARE(pdfCount(m_out->path()), 3);
    QCOMPARE(GetSQLValue(kDatabaseName, QStringLiteral("SELECT COUNT(*) FROM KW_PRINT_LOG_TABLE")),
             QStringLiteral("2"));
}

void PrintFormTest::viewAfterAMoveShowsWhatPrints()
{
    // Couriers only; the records and an extra 乙快递 field are added here.
    addFixture(0);
    // CLIENT_POSTCODE at 20,10 on 乙快递, alongside the name field from addFixture.
    QVERIFY(RunSQL(kDatabaseName,
                   QStringLiteral("INSERT INTO KW_FAST_NAME_PRINT_TABLE(FIELD_RECORD_ID,FAST_ID,"
                                  "FIELD_NAME,FIELD_FONT_NAME,FIELD_FONT_SIZE,FIELD_NAME_LEFT,"
                                  "FIELD_NAME_TOP,FIELD_FONT_NUMBER) VALUES('p','B',"
                                  "'CLIENT_POSTCODE','宋体',10,20,10,10)")));
    // Both records are on 乙快递, so moving between them keeps the courier; their postcodes and
    // postcode widths differ.
    QVERIFY(RunSQL(kDatabaseName,
                   QStringLiteral("INSERT INTO KW_CLIENT_TABLE(CLIENT_RECORD_ID,CLIENT_NAME,"
                                  "FAST_NAME,STATUS,CLIENT_POSTCODE,CLIENT_POSTCODE_WIDTH) VALUES"
                                  "('1','甲','乙快递','未打单','100086',5),"
                                  "('2','乙','乙快递','未打单','200030',4)")));
    TKWQuery records;
    openRecords(records);
    TKWQuery couriers;
    ConfigureCourierQuery(couriers, AppGlobals.UserName, AppGlobals.WorkDate);
    couriers.OpenData();
    TFastPrintForm form(&records, &couriers);
    form.show();
    ButtonOf(&form, QStringLiteral("下一单"))
        ->click(); // the same courier: only the text is redrawn
    QCOMPARE(records.FieldText(QStringLiteral("CLIENT_RECORD_ID")), QStringLiteral("2"));

    // What the page gets, in millimetres: the courier has no offsets.
    QTemporaryDir dir;
    // A 600 dpi PDF page, matching the 600 by 600 printer scale below, is the device the printed
    // runs are measured on.
    QPdfWriter page(dir.filePath(QStringLiteral("page.pdf")));
    page.setResolution(600);
    const WaybillScale dots = WaybillScale::printer(600, 600);
    // Lays out record 2, the current one, in printer mode, with the same courier, fields and
    // sender the form uses.
    const QList<WaybillRun> printed = ComputeWaybillRuns(
        CourierFromRow(couriers), ReadPrintFields(QStringLiteral("B")),
        RecordValues(records, ReadSenderRow()), dots, WaybillMode::Printer, &page);
    const QList<WaybillRun> shown = form.View()->runs();
    const WaybillScale screen = ScreenWaybillScale();
    // Record 2's postcode 200030 has six digits.
    QCOMPARE(printed.size(), 7); // the name and six digits
    QCOMPARE(shown.size(), printed.size());
    for (int i = 0; i < shown.size(); ++i) {
        QCOMPARE(shown[i].text, printed[i].text);
        // Each position is divided by its own scale, back to layout units, and screen and printer
        // must agree within half a unit.
        QVERIFY(qAbs(shown[i].topLeft.x() / screen.x - printed[i].topLeft.x() / dots.x) < 0.5);
        QVERIFY(qAbs(shown[i].topLeft.y() / screen.y - printed[i].topLeft.y() / dots.y) < 0.5);
    }
}

void PrintFormTest::batchPrint()
{
    // Record 1 is on 乙快递, record 2 was printed before, record 3 is on 甲快递, and record 4 has no
    // courier.
    addFixture(4);
    BatchDesk desk(m_out->path());
    ScriptedPrinters& printers = desk.printers;
    TKWQuery& records = desk.records;
    const WaybillCourier courier = CourierByName(QStringLiteral("甲快递"));

    // With true the run shows a total, here 4; with false, as in batchFailures, it shows an
    // animation and no total.
    TPrintForm batch(&records, courier, ReadSenderRow(), true);
    m_prompts->answers.enqueue(true); // record 1 is 乙快递's: printed on 甲快递
    batch.show();                     // prints the first record at once
    // The one prompt is the courier question for record 1.
    QCOMPARE(m_prompts->takeTexts().size(), 1);
    QCOMPARE(batch.Progress()->maximum(), 4);
    // 快递数量 and its value side by side: the caption's box covers no part of it.
    const QList<QLabel*> labels = batch.findChildren<QLabel*>();
    const auto caption = std::find_if(labels.cbegin(), labels.cend(), [](QLabel* l) {
        return l->text() == QStringLiteral("快递数量:");
    });
    QVERIFY(caption != labels.cend());
    const auto total = std::find_if(labels.cbegin(), labels.cend(), [&](QLabel* l) {
        return l->y() == (*caption)->y() && l->text() == QStringLiteral("4");
    });
    QVERIFY(total != labels.cend() && (*total)->isVisible());
    QVERIFY(!(*caption)->geometry().intersects((*total)->geometry()));
    QVERIFY((*caption)->fontMetrics().horizontalAdvance((*caption)->text()) <= (*caption)->width());
    QCOMPARE(batch.Sent(), 1);
    printers.queue = 2; // busy: nothing moves
    batch.Tick();
    // Record 1 was sent and the cursor moved to record 2, where the busy queue holds it.
    QCOMPARE(records.FieldText(QStringLiteral("CLIENT_RECORD_ID")), QStringLiteral("2"));
    QCOMPARE(batch.Sent() + batch.Skipped(), 1);
    printers.queue = 1;
    batch.Tick(); // record 2 was printed before: skipped
    QCOMPARE(batch.Skipped(), 1);
    // Stopping enables 继续打印, and continuing prints the current record, 3, at once.
    ButtonOf(&batch, QStringLiteral("停止打印"))->click();
    QVERIFY(!batch.Running());
    QVERIFY(ButtonOf(&batch, QStringLiteral("继续打印"))->isEnabled());
    ButtonOf(&batch, QStringLiteral("继续打印"))->click(); // record 3 at once
    QVERIFY(batch.Running());
    QCOMPARE(batch.Sent(), 2);
    batch.Tick(); // record 4, the last
    QVERIFY(!batch.Running());
    // Reaching the end stops the run, prompts once and disables both buttons.
    QCOMPARE(m_prompts->takeTexts(), QStringList{QStringLiteral("打印命令全部发送完毕")});
    QVERIFY(!ButtonOf(&batch, QStringLiteral("停止打印"))->isEnabled());
    QVERIFY(!ButtonOf(&batch, QStringLiteral("继续打印"))->isEnabled());
    // A Tick after the end sends nothing more: three sent, progress full at 4, the cursor on
    // record 4.
    batch.Tick();
    QCOMPARE(batch.Sent(), 3);
    QCOMPARE(batch.Progress()->value(), 4);
    QCOMPARE(records.FieldText(QStringLiteral("CLIENT_RECORD_ID")), QStringLiteral("4"));
    QCOMPARE(pdfCount(m_out->path()), 3);
    for (const char* id : {"1", "3", "4"})
        QCOMPARE(status(id), QStringLiteral("已打单王五"));

    // Closing asks.
    m_prompts->answers.enqueue(false);
    ButtonOf(&batch, QStringLiteral("关闭"))->click();
    QVERIFY(batch.isVisible());
    m_prompts->answers.enqueue(true);
    ButtonOf(&batch, QStringLiteral("关闭"))->click();
    QVERIFY(!batch.isVisible());
    QCOMPARE(m_prompts->takeTexts(), QStringList(2, QStringLiteral("是否关闭 ?")));
}

void PrintFormTest::batchFailures()
{
    addFixture(4);
    BatchDesk desk(m_out->path());
    ScriptedPrinters& printers = desk.printers;
    TKWQuery& records = desk.records;
    // Record numbers start at 0, so the run starts on record 3.
    records.SetRecNo(2);
    const WaybillCourier courier = CourierByName(QStringLiteral("甲快递"));

    // Mid-list: no total, the animation instead of the progress bar.
    printers.broken = true;
    TPrintForm batch(&records, courier, ReadSenderRow(), false);
    batch.show();
    QVERIFY(!batch.Progress()->isVisible());
    QVERIFY(batch.Animation()->isVisible());
    // A job the printer refuses: the record keeps its status, the cursor stays.
    QVERIFY(!batch.Running());
    QCOMPARE(m_prompts->takeTexts(), QStringList{QStringLiteral("打印过程发生错误")});
    QCOMPARE(status("3"), QStringLiteral("未打单"));
    QCOMPARE(records.FieldText(QStringLiteral("CLIENT_RECORD_ID")), QStringLiteral("3"));

    printers.broken = false;
    // With the printer working again, continuing prints record 3.
    ButtonOf(&batch, QStringLiteral("继续打印"))->click();
    QCOMPARE(status("3"), QStringLiteral("已打单王五"));
    // The printer disappears mid-run.
    printers.gone = true;
    batch.Tick();
    QVERIFY(!batch.Running());
    QCOMPARE(m_prompts->takeTexts(), QStringList{QStringLiteral("没有默认的打印机，不能打印")});
    // Record 4 stays unprinted, and only record 3 counts as sent.
    QCOMPARE(status("4"), QStringLiteral("未打单"));
    QCOMPARE(batch.Sent(), 1);
    // Yes to the close question that reject asks.
    m_prompts->answers.enqueue(true);
    batch.reject();
}

// To PDF files the run needs no queue to pace it and its pages are drawn
// ahead; a stop drops those, and every file holds its own record.
void PrintFormTest::batchToFilesRunsOnItsOwnAndStopsClean()
{
    addFixture(4);
    BatchDesk desk(m_out->path());
    TKWQuery& records = desk.records;
    const WaybillCourier courier = CourierByName(QStringLiteral("甲快递"));
    const auto files = [this] {
        // Hidden files are listed too, and the list is sorted by name, so it follows the file
        // numbering.
        return QDir(m_out->path()).entryList(QDir::Files | QDir::Hidden, QDir::Name);
    };

    TPrintForm batch(&records, courier, ReadSenderRow(), true);
    m_prompts->answers.enqueue(true); // record 1 is 乙快递's: printed on 甲快递
    batch.show();                     // record 1 at once, the others drawn ahead
    QCOMPARE(m_prompts->takeTexts().size(), 1);
    // A stop right after record 1 drops the pages already drawn for the later records, so only one
    // file exists.
    ButtonOf(&batch, QStringLiteral("停止打印"))->click();
    QCOMPARE(files(), QStringList{QStringLiteral("waybill-00001.pdf")});
    ButtonOf(&batch, QStringLiteral("继续打印"))->click();
    // No Tick here: the run paces itself, so the test waits for it to end.
    QTRY_VERIFY(!batch.Running());
    QCOMPARE(m_prompts->takeTexts(), QStringList{QStringLiteral("打印命令全部发送完毕")});
    QCOMPARE(batch.Sent(), 3);
    QCOMPARE(files(),
             (QStringList{QStringLiteral("waybill-00001.pdf"), QStringLiteral("waybill-00002.pdf"),
                          QStringLiteral("waybill-00003.pdf")}));
    // Record 2 is skipped as printed before, so the three files hold records 1, 3 and 4 in that
    // order, checked by the text extracted from each.
    const char* printed[] = {"1", "3", "4"};
    for (int i = 0; i < 3; ++i)
        QVERIFY(PdfText(QDir(m_out->path()).filePath(files().at(i)))
                    .contains(QStringLiteral("收件人") + QLatin1String(printed[i])));
    m_prompts->answers.enqueue(true);
    batch.reject();
}

void PrintFormTest::batchStopsAtAnUnreadableBarcode()
{
    addFixture(4);
    // 甲快递 prints a Code 128 of 快递单号; record 3's cannot be encoded.
    QVERIFY(RunSQL(kDatabaseName,
                   QStringLiteral("INSERT INTO KW_FAST_NAME_PRINT_TABLE(FIELD_RECORD_ID,FAST_ID,"
                                  "FIELD_NAME,FIELD_DISPLAY_NAME,FIELD_NAME_LEFT,FIELD_NAME_TOP,"
                                  "ITEM_KIND,ITEM_WIDTH,ITEM_HEIGHT) VALUES('b','A','FAST_ID',"
                                  "'快递单号',10,10,'BARCODE',60,15)")));
    // Every record gets a number Code 128 can encode; record 3 then gets one of two Chinese
    // characters.
    QVERIFY(RunSQL(kDatabaseName, QStringLiteral("UPDATE KW_CLIENT_TABLE SET FAST_ID = 'SF1'")));
    QVERIFY(RunSQL(kDatabaseName, QStringLiteral("UPDATE KW_CLIENT_TABLE SET FAST_ID = '顺丰' "
                                                 "WHERE CLIENT_RECORD_ID = '3'")));
    BatchDesk desk(m_out->path());
    TKWQuery& records = desk.records;
    // The run starts on record 3, the only record with a bad number.
    records.SetRecNo(2);
    TPrintForm batch(&records, CourierByName(QStringLiteral("甲快递")), ReadSenderRow(), false);
    // No to the barcode question stops the run before anything prints.
    m_prompts->answers.enqueue(false);
    batch.show();
    const QString question = QStringLiteral(
        "快件记录（收件人 收件人3）：\n快递单号无法生成条码: 顺丰（Code 128 "
        "只能编码数字、英文字母和西文符号，不能编码“顺”）\n条码处将空白，是否继续打印 ?");
    // Stopped there: nothing printed, the record as it was, the run waits on it.
    QCOMPARE(m_prompts->takeTexts(), QStringList{question});
    QVERIFY(!batch.Running());
    QCOMPARE(status("3"), QStringLiteral("未打单"));
    QCOMPARE(pdfCount(m_out->path()), 0);
    QCOMPARE(records.FieldText(QStringLiteral("CLIENT_RECORD_ID")), QStringLiteral("3"));
    QVERIFY(ButtonOf(&batch, QStringLiteral("继续打印"))->isEnabled());
    // Continued, and printed without it this time; the run goes on.
    m_prompts->answers.enqueue(true);
    ButtonOf(&batch, QStringLiteral("继续打印"))->click();
    QCOMPARE(m_prompts->takeTexts(), QStringList{question});
    QCOMPARE(status("3"), QStringLiteral("已打单王五"));
    QVERIFY(batch.Running());
    // Record 4's number encodes, so it prints without a question; two are sent in all.
    batch.Tick();
    QCOMPARE(status("4"), QStringLiteral("已打单王五"));
    QCOMPARE(batch.Sent(), 2);
    QCOMPARE(m_prompts->takeTexts(), QStringList{QStringLiteral("打印命令全部发送完毕")});
    m_prompts->answers.enqueue(true);
    batch.reject();
}

// A stack of numbered forms: each printed record takes the next number
// with its claim; a stop or a failed page leaves exactly the numbers used.
void PrintFormTest::batchNumberRun()
{
    addFixture(4);
    // Two letters, nine digits and CN, the ninth digit being the S10 check digit; EA473124829CN is
    // the last number used.
    QVERIFY(RunSQL(kDatabaseName,
                   QStringLiteral("UPDATE KW_FAST_NAME_TABLE SET NUMBER_PATTERN = 'AA999999999CN',"
                                  " NUMBER_CHECK = 'S10(EMS)', NUMBER_LAST = 'EA473124829CN' "
                                  "WHERE FAST_ID = 'A'")));
    BatchDesk desk(m_out->path());
    ScriptedPrinters& printers = desk.printers;
    TKWQuery& records = desk.records;
    TPrintForm batch(&records, CourierByName(QStringLiteral("甲快递")), ReadSenderRow(), true);
    batch.show();
    // It waits for the stack's first number, proposed after the last one used.
    QVERIFY(!batch.Running());
    QCOMPARE(batch.Sent(), 0);
    // Next serial 47312483: weighted 8,6,4,2,3,5,9,7 the digits sum to 207, 207 mod 11 is 9, and
    // 11−9 gives check digit 2, so the proposal is EA473124832CN.
    QCOMPARE(batch.NextNumber()->text(), QStringLiteral("EA473124832CN"));
    // Check digit 3 is wrong for this serial, so the start is refused and nothing runs.
    batch.NextNumber()->setText(QStringLiteral("EA473124833CN"));
    ButtonOf(&batch, QStringLiteral("开始打印"))->click();
    QVERIFY(!batch.Running());
    QCOMPARE(m_prompts->takeTexts(),
             QStringList{QStringLiteral("快递单号 EA473124833CN 的校验位不对(单号规则:"
                                        "AA999999999CN，校验方式：S10(EMS))")});
    // Serial 00000000 sums to 0, and 11−0 is 11, which S10 writes as check digit 5.
    batch.NextNumber()->setText(QStringLiteral("EA000000005CN"));
    m_prompts->answers.enqueue(true); // record 1 is 乙快递's: printed on 甲快递
    ButtonOf(&batch, QStringLiteral("开始打印"))->click(); // record 1 at once
    QCOMPARE(m_prompts->takeTexts().size(), 1);
    QCOMPARE(batch.Sent(), 1);
    ButtonOf(&batch, QStringLiteral("停止打印"))->click();
    // Record 1 took the number, and NUMBER_LAST holds it at once, so a stop loses no number.
    QCOMPARE(waybillNumber("1"), QStringLiteral("EA000000005CN"));
    QCOMPARE(GetSQLValue(kDatabaseName, QStringLiteral("SELECT NUMBER_LAST FROM "
                                                       "KW_FAST_NAME_TABLE WHERE FAST_ID = 'A'")),
             QStringLiteral("EA000000005CN"));
    // Serial 00000001 sums to 7, and 11−7 gives 4, so EA000000014CN is proposed next.
    QCOMPARE(batch.NextNumber()->text(), QStringLiteral("EA000000014CN"));

    // Record 2 was printed before: skipped, no number taken. Record 3's page
    // fails: it keeps its number and status, the form stays for the next try.
    printers.broken = true;
    ButtonOf(&batch, QStringLiteral("继续打印"))->click();
    batch.Tick();
    QCOMPARE(m_prompts->takeTexts(), QStringList{QStringLiteral("打印过程发生错误")});
    // The failed page left record 3 with no number.
    QCOMPARE(waybillNumber("3"), QString());
    QCOMPARE(status("3"), QStringLiteral("未打单"));
    QCOMPARE(batch.NextNumber()->text(), QStringLiteral("EA000000014CN"));
    printers.broken = false;
    ButtonOf(&batch, QStringLiteral("继续打印"))->click(); // record 3
    batch.Tick();                                          // record 4, the last
    QCOMPARE(m_prompts->takeTexts(), QStringList{QStringLiteral("打印命令全部发送完毕")});
    QCOMPARE(waybillNumber("2"), QString());
    QCOMPARE(waybillNumber("3"), QStringLiteral("EA000000014CN"));
    // Serial 00000002 sums to 14, 14 mod 11 is 3, and 11−3 gives 8, hence EA000000028CN.
    QCOMPARE(waybillNumber("4"), QStringLiteral("EA000000028CN"));
    QCOMPARE(pdfCount(m_out->path()), 3);
}

void PrintFormTest::batchNumberRunAsksBeforeReplacingANumber()
{
    addFixture(4);
    // Four digits and no NUMBER_CHECK set here, so consecutive numbers are taken as they are.
    QVERIFY(RunSQL(kDatabaseName,
                   QStringLiteral("UPDATE KW_FAST_NAME_TABLE SET NUMBER_PATTERN = '9999' "
                                  "WHERE FAST_ID = 'A'")));
    // Records 1 to 3 get SF1 to SF3; record 4 keeps none.
    QVERIFY(
        RunSQL(kDatabaseName, QStringLiteral("UPDATE KW_CLIENT_TABLE SET FAST_ID = 'SF' || "
                                             "CLIENT_RECORD_ID WHERE CLIENT_RECORD_ID <> '4'")));
    BatchDesk desk(m_out->path());
    TKWQuery& records = desk.records;
    TPrintForm batch(&records, CourierByName(QStringLiteral("甲快递")), ReadSenderRow(), true);
    batch.show();
    // The stack starts at 0100.
    batch.NextNumber()->setText(QStringLiteral("0100"));
    // Declined: the run stops on record 1, which keeps its number.
    m_prompts->answers.enqueue(false);
    ButtonOf(&batch, QStringLiteral("开始打印"))->click();
    const QStringList asked = m_prompts->takeTexts();
    QCOMPARE(asked.size(), 1);
    QVERIFY2(asked.first().contains(QStringLiteral("已有快递单号 SF1，打印时将改为 0100")),
             qPrintable(asked.first()));
    QVERIFY(!batch.Running());
    QCOMPARE(waybillNumber("1"), QStringLiteral("SF1"));
    QCOMPARE(status("1"), QStringLiteral("未打单"));
    QCOMPARE(pdfCount(m_out->path()), 0);
    // Agreed once, the rest of the run replaces numbers without asking again.
    m_prompts->answers.enqueue(true);
    m_prompts->answers.enqueue(true); // record 1 is 乙快递's: printed on 甲快递
    ButtonOf(&batch, QStringLiteral("继续打印"))->click(); // record 1
    // The replace question and the courier question, both for record 1.
    QCOMPARE(m_prompts->takeTexts().size(), 2);
    batch.Tick(); // record 2, printed before: skipped, keeps its number
    batch.Tick(); // record 3
    batch.Tick(); // record 4, none before
    QCOMPARE(m_prompts->takeTexts(), QStringList{QStringLiteral("打印命令全部发送完毕")});
    // Numbers run on from 0100 and pass over record 2, which keeps SF2.
    QCOMPARE(waybillNumber("1"), QStringLiteral("0100"));
    QCOMPARE(waybillNumber("2"), QStringLiteral("SF2"));
    QCOMPARE(waybillNumber("3"), QStringLiteral("0101"));
    QCOMPARE(waybillNumber("4"), QStringLiteral("0102"));
}

// A run on 甲快递 meets a record of 乙快递: asked once for the run; agreed,
// the record becomes 甲快递's with its claim, so record and log agree.
void PrintFormTest::batchAsksOnceForRecordsOfAnotherCourier()
{
    addFixture(4);
    // Every record is on 乙快递 and unprinted, so none is skipped and each differs from the run's
    // courier.
    QVERIFY(RunSQL(kDatabaseName, QStringLiteral("UPDATE KW_CLIENT_TABLE SET FAST_NAME = '乙快递', "
                                                 "STATUS = '未打单'")));
    BatchDesk desk(m_out->path());
    TKWQuery& records = desk.records;
    TPrintForm batch(&records, CourierByName(QStringLiteral("甲快递")), ReadSenderRow(), true);
    // No to the first question stops the run before record 1 prints.
    m_prompts->answers.enqueue(false);
    batch.show();
    const QStringList asked = m_prompts->takeTexts();
    QCOMPARE(asked.size(), 1);
    QVERIFY2(
        asked.first().startsWith(QStringLiteral("快件记录（收件人 收件人1）的快递名称是 乙快递，"
                                                "将按 甲快递 打印，快递名称改为 甲快递")),
        qPrintable(asked.first()));
    QVERIFY(!batch.Running());
    QCOMPARE(status("1"), QStringLiteral("未打单"));
    QCOMPARE(pdfCount(m_out->path()), 0);

    m_prompts->answers.enqueue(true);
    ButtonOf(&batch, QStringLiteral("继续打印"))->click();
    // Only the single question for record 1, though all four records are 乙快递's; the run then goes
    // on by itself.
    QCOMPARE(m_prompts->takeTexts().size(), 1);
    QTRY_VERIFY(!batch.Running());
    QCOMPARE(m_prompts->takeTexts(), QStringList{QStringLiteral("打印命令全部发送完毕")});
    QCOMPARE(batch.Sent(), 4);
    // Both the record and its log row must name 甲快递.
    for (const char* id : {"1", "2", "3", "4"}) {
        const QString key = QStringLiteral("'%1'").arg(QLatin1String(id));
        QCOMPARE(GetSQLValue(kDatabaseName, QStringLiteral("SELECT FAST_NAME FROM KW_CLIENT_TABLE "
                                                           "WHERE CLIENT_RECORD_ID = ") +
                                                key),
                 QStringLiteral("甲快递"));
        QCOMPARE(GetSQLValue(kDatabaseName, QStringLiteral("SELECT FAST_NAME FROM "
                                                           "KW_PRINT_LOG_TABLE WHERE "
                                                           "CLIENT_RECORD_ID = ") +
                                                key),
                 QStringLiteral("甲快递"));
    }
    m_prompts->answers.enqueue(true);
    batch.reject();
}

// Two desks' runs on one stack rule both propose the same next number: the
// one that prints first takes it, in its claim; the other is refused,
// naming the record that holds it, and its record keeps what it had. A run
// restarted at a number already printed is refused before it starts.
void PrintFormTest::twoDesksNeverGiveOneNumberTwice()
{
    addFixture(4);
    // Four-digit numbers with 0099 the last used, so both forms propose 0100.
    QVERIFY(RunSQL(kDatabaseName,
                   QStringLiteral("UPDATE KW_FAST_NAME_TABLE SET NUMBER_PATTERN = '9999', "
                                  "NUMBER_LAST = '0099' WHERE FAST_ID = 'A'")));
    // A second connection to the same database, through which `theirs` reads.
    SecondDesk other;
    BatchDesk desk(m_out->path());
    TKWQuery& mine = desk.records;
    mine.SetRecNo(2); // record 3, 甲快递
    TKWQuery theirs;
    theirs.DatabaseName = SecondDesk::connection();
    openRecords(theirs);
    theirs.SetRecNo(3); // record 4, no courier yet
    const WaybillCourier courier = CourierByName(QStringLiteral("甲快递"));

    // Their run starts first, while their printer is busy.
    TPrintForm second(&theirs, courier, ReadSenderRow(), false);
    second.show();
    QCOMPARE(second.NextNumber()->text(), QStringLiteral("0100"));
    // With the queue busy, their run starts and holds its proposed number without printing.
    desk.printers.queue = 2;
    ButtonOf(&second, QStringLiteral("开始打印"))->click();
    QVERIFY(second.Running());
    QCOMPARE(pdfCount(m_out->path()), 0);
    desk.printers.queue = 0;

    TPrintForm first(&mine, courier, ReadSenderRow(), false);
    first.show();
    QCOMPARE(first.NextNumber()->text(), QStringLiteral("0100"));
    // With the queue free, this form prints record 3 on 0100 at once and then stops.
    ButtonOf(&first, QStringLiteral("开始打印"))->click(); // record 3 at once
    ButtonOf(&first, QStringLiteral("停止打印"))->click();
    QCOMPARE(waybillNumber("3"), QStringLiteral("0100"));

    const QString held = QStringLiteral("快递单号 0100 已用于快件记录 3（收件人 收件人3），"
                                        "同一快递的快递单号不能重复");
    second.Tick(); // its number was free when its run began
    QCOMPARE(m_prompts->takeTexts(), QStringList{held});
    QVERIFY(!second.Running());
    QCOMPARE(waybillNumber("4"), QString());
    QCOMPARE(status("4"), QStringLiteral("未打单"));
    // Only this desk's page exists; record 4 kept its empty number and its status.
    QCOMPARE(pdfCount(m_out->path()), 1);

    // Typed again at the same number: refused before anything moves.
    ButtonOf(&second, QStringLiteral("继续打印"))->click();
    QCOMPARE(m_prompts->takeTexts(), QStringList{held});
    // 0101 is free; record 4 is the last of their run, so it ends after printing it.
    second.NextNumber()->setText(QStringLiteral("0101"));
    ButtonOf(&second, QStringLiteral("继续打印"))->click();
    QCOMPARE(waybillNumber("4"), QStringLiteral("0101"));
    QCOMPARE(m_prompts->takeTexts(), QStringList{QStringLiteral("打印命令全部发送完毕")});
    // One Yes for each form's close question.
    m_prompts->answers.enqueue(true);
    m_prompts->answers.enqueue(true);
    first.reject();
    second.reject();
}

void PrintFormTest::recordOfADeletedCourierIsNotPrinted()
{
    addFixture(3);
    // No default courier stands in for the deleted one of record 2.
    QVERIFY(
        RunSQL(kDatabaseName, QStringLiteral("UPDATE KW_FAST_NAME_TABLE SET FAST_DEFAULT = '否'")));
    // Everything unprinted, so record 2 isn't skipped as printed before.
    QVERIFY(RunSQL(kDatabaseName, QStringLiteral("UPDATE KW_CLIENT_TABLE SET STATUS = '未打单'")));
    BatchDesk desk(m_out->path());
    TKWQuery& records = desk.records;
    TKWQuery couriers;
    ConfigureCourierQuery(couriers, AppGlobals.UserName, AppGlobals.WorkDate);
    couriers.OpenData();
    const QStringList refusal{QStringLiteral(
        "快件记录（收件人 收件人2）的快递名称“无此快递”已不存在，又没有默认快递，不能打印")};
    {
        TFastPrintForm form(&records, &couriers);
        form.show();
        ButtonOf(&form, QStringLiteral("下一单"))->click(); // the list stays on 乙快递
        ButtonOf(&form, QStringLiteral("快递单据打印"))->click();
        QCOMPARE(m_prompts->takeTexts(), refusal);
        QCOMPARE(pdfCount(m_out->path()), 0);
        QCOMPARE(status("2"), QStringLiteral("未打单"));
    }
    // A batch prints the record before it and stops there.
    records.First();
    TPrintForm batch(&records, CourierByName(QStringLiteral("乙快递")), ReadSenderRow(), true);
    batch.show();
    // The Tick reaches record 2 and is refused; the run stops with the cursor on it.
    batch.Tick();
    QVERIFY(!batch.Running());
    QCOMPARE(m_prompts->takeTexts(), refusal);
    QCOMPARE(batch.Sent(), 1);
    QCOMPARE(records.FieldText(QStringLiteral("CLIENT_RECORD_ID")), QStringLiteral("2"));
    QCOMPARE(status("2"), QStringLiteral("未打单"));
    QVERIFY(ButtonOf(&batch, QStringLiteral("继续打印"))->isEnabled());
    m_prompts->answers.enqueue(true);
    batch.reject();
}

void PrintFormTest::openedFromTheMainWindow()
{
    PdfFilePrinters pdf(m_out->path());
    PrinterBackendGuard printers(&pdf);
    // The first click is refused for lack of the browse right, even with IsSysUser set.
    AppGlobals.IsSysUser = true;
    TMainForm main;
    main.show();
    main.PrintButton()->click();
    QCOMPARE(m_prompts->takeTexts(), QStringList{QStringLiteral("您没有浏览快递名称资料的权限")});
    // With A01 granted add, browse and print rights, the empty record list is the next refusal.
    GrantRights(QStringLiteral("A01"), 2, {"ADD_RIGHT", "BROWSE_RIGHT", "PRINT_RIGHT"});
    main.PrintButton()->click();
    QCOMPARE(m_prompts->takeTexts(), QStringList{QStringLiteral("没有快件记录,不能打印快递单")});

    QVERIFY(RunSQL(kDatabaseName, QStringLiteral("INSERT INTO KW_CLIENT_TABLE(CLIENT_RECORD_ID,"
                                                 "CLIENT_NAME,STATUS,CREATE_DATE) VALUES('1','甲',"
                                                 "'未打单','2024-03-05')")));
    // Reloads the main list, so the button sees the new record; with no courier rows yet, the
    // refusal moves on again.
    main.LoadDateNode(0);
    main.PrintButton()->click();
    QCOMPARE(m_prompts->takeTexts(),
             QStringList{QStringLiteral("没有快递名称资料，不可以打印快件记录")});

    // Couriers added; the next TFastPrintForm prints once and closes.
    addFixture(0);
    OnNextModal("TFastPrintForm", [](QWidget* w) {
        auto* form = static_cast<TFastPrintForm*>(w);
        ButtonOf(form, QStringLiteral("快递单据打印"))->click();
        ButtonOf(form, QStringLiteral("关闭"))->click();
    });
    main.PrintButton()->click();
    QCOMPARE(status("1"), QStringLiteral("已打单") + AppGlobals.UserName);
    // The list shows the new status.
    QCOMPARE(main.Records()->FieldText(QStringLiteral("STATUS")), QStringLiteral("已打单"));
    QVERIFY(m_prompts->shown.isEmpty());
}

void PrintFormTest::printedFromTheRecordEditor_data()
{
    QTest::addColumn<QString>("record");
    QTest::addColumn<bool>("withDefault");
    QTest::addColumn<int>("pageWidthMm"); // 0: nothing printed
    // 乙快递 is 210 mm wide, the default 甲快递 200; the single print adds 20.
    QTest::newRow("its own courier") << "1" << true << 230;
    QTest::newRow("no courier: the default's form") << "4" << true << 220;
    // Record 4 has no courier, and without a default there is no form to print.
    QTest::newRow("no courier and no default") << "4" << false << 0;
}

void PrintFormTest::printedFromTheRecordEditor()
{
    QFETCH(QString, record);
    QFETCH(bool, withDefault);
    QFETCH(int, pageWidthMm);
    addFixture(4);
    if (!withDefault)
        QVERIFY(RunSQL(kDatabaseName,
                       QStringLiteral("UPDATE KW_FAST_NAME_TABLE SET FAST_DEFAULT = '否'")));
    PdfFilePrinters pdf(m_out->path());
    PrinterBackendGuard printers(&pdf);
    TKWQuery records;
    openRecords(records);
    // Ids start at 1 and record numbers at 0.
    records.SetRecNo(record.toInt() - 1);
    TRights rights;
    rights.Add = rights.Browse = rights.Print = true;
    TEditClientForm editor(&records, rights, nullptr);
    editor.show();
    QVERIFY(QTest::qWaitForWindowActive(&editor));
    // F11 prints the current record.
    QTest::keyClick(&editor, Qt::Key_F11);
    if (pageWidthMm == 0) {
        QCOMPARE(
            m_prompts->takeTexts(),
            QStringList{QStringLiteral("该快递记录没有快递名称,也没有默认快递,不能打印快递单")});
        QCOMPARE(pdfCount(m_out->path()), 0);
        QCOMPARE(status(qPrintable(record)), QStringLiteral("未打单"));
        return;
    }
    QCOMPARE(pdfCount(m_out->path()), 1);
    // For record 1, 乙快递's 210 plus 20 gives 230 mm, a MediaBox about 651.97 points wide.
    QCOMPARE(qRound(pdfPageWidthMm(pdf.lastFile())), pageWidthMm);
    QCOMPARE(status(qPrintable(record)), QStringLiteral("已打单王五"));
    QVERIFY(m_prompts->shown.isEmpty());
}

// Refusals abort their handler; the program's application catches that.
KWFAST_TEST_MAIN(PrintFormTest)
#include "tst_print_form.moc"
