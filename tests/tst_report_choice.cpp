#include "app/application.h"
#include "buttons.h"
#include "data/connection.h"
#include "data/helpers.h"
#include "data/record_set.h"
#include "modal.h"
#include "pdf_text.h"
#include "platform/printers.h"
#include "records/choice_dialogs.h"
#include "reports/report_designer_form.h"
#include "reports/report_store.h"
#include "reports/select_print_form.h"
#include "scripted_prompter.h"
#include "session/app_globals.h"
#include "test_database.h"

#include <QAbstractButton>
#include <QButtonGroup>
#include <QDir>
#include <QFile>
#include <QLineEdit>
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
};

namespace {

const TPrintFieldsArray kFields{{QStringLiteral("CLIENT_NAME"), QStringLiteral("收件人")},
                                {QStringLiteral("FAST_MONEY"), QStringLiteral("快递费用")}};

TPrintSettings settingsFor(TKWQuery* records)
{
    TPrintSettings settings;
    settings.windowKey = QStringLiteral("MainForm");
    settings.fieldsM = settings.fieldsMD = kFields;
    settings.records = records;
    return settings;
}

ReportTemplate listReport()
{
    return DefaultListReport(QStringLiteral("今日快递"), kFields);
}

// Chooses `item` (1 or 2) in the next choice window.
void answerChoice(int item)
{
    OnNextModal("TSelectItemQueryForm", [item](QWidget* w) {
        auto* form = static_cast<TSelectItemQueryForm*>(w);
        form->Group()->button(item)->click();
        form->accept();
    });
}

} // namespace

void ReportChoiceTest::init()
{
    AppGlobals.CompanyName = QStringLiteral("凯维");
}

void ReportChoiceTest::catalogueKeepsRowAndFileTogether()
{
    TestDatabase db;
    ScriptedPrompter prompts;
    AppGlobals.DBPath = db.dbPath();
    const std::optional<ReportEntry> first = StoreNewReport(
        QStringLiteral("MainForm"), QStringLiteral("M"), QStringLiteral("日报"), listReport());
    const std::optional<ReportEntry> second = StoreNewReport(
        QStringLiteral("MainForm"), QStringLiteral("M"), QStringLiteral("月报"), listReport());
    QVERIFY(first && second);
    QVERIFY(first->id.startsWith(QStringLiteral("BX")));
    QVERIFY(first->id != second->id); // the same second: the next one
    QVERIFY(QFile::exists(ReportFilePath(first->id)));
    QString error;
    const std::optional<ReportTemplate> loaded = LoadReport(first->id, &error);
    QVERIFY2(loaded, qPrintable(error));
    QCOMPARE(ReportToJson(*loaded), ReportToJson(listReport()));
    QCOMPARE(ListReports(QStringLiteral("MainForm")).size(), 2);
    QVERIFY(ListReports(QStringLiteral("OtherForm")).isEmpty());

    // Deleting takes the file along.
    QVERIFY(DeleteReport(first->id));
    QVERIFY(!QFile::exists(ReportFilePath(first->id)));
    QCOMPARE(ListReports(QStringLiteral("MainForm")).size(), 1);
    QVERIFY(prompts.shown.isEmpty());
}

void ReportChoiceTest::choiceRefusals()
{
    TestDatabase db;
    ScriptedPrompter prompts;
    AppGlobals.DBPath = db.dbPath();
    TKWQuery records;
    records.SetTableName(QStringLiteral("KW_CLIENT_TABLE"));
    QVERIFY(
        RunSQL(kDatabaseName, QStringLiteral("INSERT INTO KW_CLIENT_TABLE(CLIENT_RECORD_ID,"
                                             "CLIENT_NAME,STATUS) VALUES('1','张三','未打单')")));
    records.OpenData();
    {
        TSelectPrintTableForm empty(settingsFor(&records));
        QVERIFY(empty.Titles().isEmpty());
        empty.PrintChosen(false);
        empty.PrintChosen(true);
        QCOMPARE(prompts.takeTexts(),
                 (QStringList{QStringLiteral("没有报表模版记录,不能打印报表"),
                              QStringLiteral("没有报表模版记录,不能预览报表")}));
    }
    for (int i = 1; i <= 9; ++i)
        QVERIFY(StoreNewReport(QStringLiteral("MainForm"), QStringLiteral("M"),
                               QStringLiteral("报表%1").arg(i), listReport()));
    TPrintSettings settings = settingsFor(&records);
    settings.statusField = QStringLiteral("STATUS");
    settings.statusValue = QStringLiteral("已打单");
    TSelectPrintTableForm form(settings);
    QCOMPARE(form.Titles().size(), 8); // at most eight shown
    form.NewReport();
    QCOMPARE(prompts.takeTexts(), QStringList{QStringLiteral("不能超过7个报表")});
    form.PrintChosen(false);
    QCOMPARE(prompts.takeTexts(), QStringList{QStringLiteral("状态不是：已打单 的记录不可以打印")});

    // A catalogued report whose file went: the path is told.
    const ReportEntry entry = *FindReport(QStringLiteral("MainForm"), QStringLiteral("报表1"));
    QVERIFY(QFile::remove(ReportFilePath(entry.id)));
    TSelectPrintTableForm unchecked(settingsFor(&records));
    QTemporaryDir pdfs;
    PdfFilePrinters printers(pdfs.path());
    PrinterBackend* previous = SetPrinterBackend(&printers);
    unchecked.Choose(QStringLiteral("报表1"));
    unchecked.PrintChosen(false);
    SetPrinterBackend(previous);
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
    for (const char* name : {"张三", "李四", "O'Brien"})
        QVERIFY(RunSQL(kDatabaseName, QStringLiteral("INSERT INTO KW_CLIENT_TABLE(CLIENT_RECORD_ID,"
                                                     "CLIENT_NAME,FAST_MONEY) VALUES('%1',%2,%3)")
                                          .arg(++id)
                                          .arg(QuotedStr(QString::fromUtf8(name)))
                                          .arg(id * 10)));
    TKWQuery records;
    records.SQL = QStringLiteral("SELECT * FROM KW_CLIENT_TABLE ORDER BY CLIENT_RECORD_ID");
    records.OpenData();
    records.SetRecNo(1);
    ReportTemplate report = listReport();
    report.footer.cells[1].text = QStringLiteral("[合计:快递费用]");
    QVERIFY(StoreNewReport(QStringLiteral("MainForm"), QStringLiteral("M"), QStringLiteral("日报"),
                           report));
    QTemporaryDir pdfs;
    PdfFilePrinters printers(pdfs.path());
    PrinterBackend* previous = SetPrinterBackend(&printers);
    TSelectPrintTableForm form(settingsFor(&records));
    ButtonOf(&form, QStringLiteral("打印[F11]"))->click();
    SetPrinterBackend(previous);
    QVERIFY(prompts.shown.isEmpty());
    QCOMPARE(records.RecNo(), 1); // the list's row stays
    const QString text = PdfText(printers.lastFile());
    for (const char* shown : {"张三", "李四", "O'Brien", "60"})
        QVERIFY2(text.contains(QString::fromUtf8(shown)), shown);
}

void ReportChoiceTest::designedAndSaved()
{
    TestDatabase db;
    ScriptedPrompter prompts;
    AppGlobals.DBPath = db.dbPath();
    TCreportForm designer({QStringLiteral("MainForm"), QStringLiteral("M"), kFields, nullptr,
                           QStringLiteral("凯维")});
    QTableWidget* bands = designer.Bands();
    const int columns = bands->columnCount();
    designer.AddColumn(); // after the chosen one, and chosen itself
    QCOMPARE(bands->columnCount(), columns + 1);
    const int added = bands->currentColumn();
    QCOMPARE(added, 1);
    designer.InsertField(QStringLiteral("快递费用"));
    QCOMPARE(designer.Report().detail.cells[added].text, QStringLiteral("[快递费用]"));
    bands->setCurrentCell(0, 0); // the title: the first record's value
    designer.InsertField(QStringLiteral("收件人"));
    QVERIFY(designer.Report().title.cells[0].text.endsWith(QStringLiteral("{收件人}")));

    answerChoice(1);
    OnNextModal("TReportTitleForm", [](QWidget* w) {
        ButtonOf(w, QStringLiteral("确定[F3]"))->click(); // no title yet
        w->findChild<QLineEdit*>()->setText(QStringLiteral("收件人清单"));
        ButtonOf(w, QStringLiteral("确定[F3]"))->click();
    });
    designer.SaveAs();
    QCOMPARE(prompts.takeTexts(), QStringList{QStringLiteral("必须输入报表模板标题")});
    const std::optional<ReportEntry> entry =
        FindReport(QStringLiteral("MainForm"), QStringLiteral("收件人清单"));
    QVERIFY(entry);
    QString error;
    const std::optional<ReportTemplate> saved = LoadReport(entry->id, &error);
    QVERIFY2(saved, qPrintable(error));
    QCOMPARE(saved->detail.cells[added].text, QStringLiteral("[快递费用]"));
    QCOMPARE(saved->detail.cells.size(), columns + 1);

    // Saved again: the same entry, no second one.
    answerChoice(1);
    OnNextModal("TReportTitleForm",
                [](QWidget* w) { ButtonOf(w, QStringLiteral("确定[F3]"))->click(); });
    designer.SaveAs();
    QCOMPARE(ListReports(QStringLiteral("MainForm")).size(), 1);
}

int main(int argc, char** argv)
{
    KWApplication app(argc, argv);
    ReportChoiceTest test;
    return QTest::qExec(&test, argc, argv);
}
#include "tst_report_choice.moc"
