#include "app/application.h"
#include "buttons.h"
#include "data/connection.h"
#include "data/helpers.h"
#include "data/record_set.h"
#include "frame/error_msg_form.h"
#include "import/import_forms.h"
#include "import/record_import.h"
#include "modal.h"
#include "platform/clock.h"
#include "records/field_catalogue.h"
#include "records/main_form.h"
#include "scripted_prompter.h"
#include "session/app_globals.h"
#include "sql_text.h"
#include "test_database.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QDir>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QtTest>

class ImportTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void rowsBecomeRecords();
    void mappingDialog();
    void importWindow();
    void importFromTheMainWindow();
};

namespace {

const QList<ImportPair> kMapping{{QStringLiteral("CLIENT_ORDER_ID"), QStringLiteral("单号")},
                                 {QStringLiteral("CLIENT_NAME"), QStringLiteral("收件人")},
                                 {QStringLiteral("CLIENT_ORDER_DATE"), QStringLiteral("日期")},
                                 {QStringLiteral("FAST_MONEY"), QStringLiteral(" 费用 ")},
                                 {QStringLiteral("TEXT_NOTE"), QStringLiteral("备注")}};

int records()
{
    return int(GetSQLNumber(kDatabaseName, QStringLiteral("SELECT COUNT(*) FROM KW_CLIENT_TABLE")));
}

} // namespace

void ImportTest::rowsBecomeRecords()
{
    TestDatabase db;
    ScriptedPrompter prompts;
    SetFixedDateTime(QDateTime(QDate(2026, 3, 5), QTime(10, 20, 30)));
    TMainForm main;
    main.show(); // its rules for new records are set when it is shown
    Sheet sheet;
    sheet.columns = QStringList{"单号", "收件人", "日期", "费用", "没有对应", "备注"};
    sheet.rows = {
        {"A1", "张三", "2026-03-01", "12.5", "x", ""},
        {"", "", "", "", "", ""},               // an empty row in the middle
        {"A2", "李四", "不是日期", "", "", ""}, // fails: listed, nothing stored
        {"A3", "O'Brien", "2026-03-02 08:30:00", "", "", ""},
        {"", "", "", "", "", "只有备注"}, // the last column alone counts
        {"", "", "", "", "", ""},
    };
    RecordImport import(*main.Records());
    const ImportOutcome outcome = import.Run(sheet, kMapping);
    QCOMPARE(outcome.imported, 3);
    QCOMPARE(outcome.failed, 1);
    QCOMPARE(outcome.emptyRows, 2);
    QCOMPARE(outcome.failures.size(), 1);
    QVERIFY(outcome.failures.first().startsWith(
        QStringLiteral("快递记录:李四\r\n该快递记录导入过程发生错误，没能导入到数据库中")));
    QVERIFY(outcome.failures.first().endsWith(QString(50, QLatin1Char('-'))));
    QVERIFY(prompts.shown.isEmpty()); // refusals go to the list, not to boxes

    // Keys: the same second, told apart by the suffix (the failed row took 1).
    QCOMPARE(ColumnText(QStringLiteral("SELECT CLIENT_RECORD_ID FROM KW_CLIENT_TABLE ORDER BY "
                                       "CLIENT_RECORD_ID")),
             (QStringList{"2603051020300", "2603051020302", "2603051020303"}));
    QCOMPARE(RowText(QStringLiteral("SELECT CLIENT_ORDER_ID, CLIENT_NAME, CLIENT_ORDER_DATE, "
                                    "FAST_MONEY, STATUS FROM KW_CLIENT_TABLE WHERE "
                                    "CLIENT_RECORD_ID = '2603051020300'")),
             QStringLiteral("A1|张三|2026-03-01|12.5|未打单"));
    // A date with its time of day gives the day; an empty cell keeps the default date.
    QCOMPARE(RowText(QStringLiteral("SELECT CLIENT_NAME, CLIENT_ORDER_DATE FROM KW_CLIENT_TABLE "
                                    "WHERE CLIENT_RECORD_ID = '2603051020302'")),
             QStringLiteral("O'Brien|2026-03-02"));
    QCOMPARE(RowText(QStringLiteral("SELECT TEXT_NOTE, CLIENT_ORDER_DATE FROM KW_CLIENT_TABLE "
                                    "WHERE CLIENT_RECORD_ID = '2603051020303'")),
             QStringLiteral("只有备注|2026-03-05"));
    SetFixedDateTime({});
}

void ImportTest::mappingDialog()
{
    TestDatabase db;
    ScriptedPrompter prompts;
    QVERIFY(EnsureDefaultCatalogue());
    QVERIFY(StoreImportMapping({{QStringLiteral("CLIENT_NAME"), QStringLiteral("姓名")},
                                {QStringLiteral("GONE_FIELD"), QStringLiteral("旧列")}}));
    TSelectFastExcelFieldForm form({"姓名", "电话", "地址"}, ReadCatalogue());
    // A pair whose field left the catalogue is not offered.
    QCOMPARE(form.SheetColumns()->count(), 1);
    QCOMPARE(form.RecordFields()->item(0)->text(), QStringLiteral("收件人"));

    form.SheetColumnBox()->setCurrentText(QStringLiteral("姓名"));
    form.AddPair();
    form.SheetColumnBox()->setCurrentText(QStringLiteral("电话"));
    form.RecordFieldBox()->setCurrentText(QStringLiteral("收件人"));
    form.AddPair();
    form.RecordFieldBox()->setCurrentText(QStringLiteral("收件电话"));
    form.AddPair();
    QCOMPARE(prompts.takeTexts(), (QStringList{QStringLiteral("已有此项EXCEL导入字段"),
                                               QStringLiteral("已有此项学生导入字段")}));
    form.SheetColumns()->setCurrentRow(0); // the pair goes from both lists
    QCOMPARE(form.RecordFields()->currentRow(), 0);
    form.RemovePair();
    QCOMPARE(form.RecordFields()->count(), 1);
    form.RemovePair();
    form.Confirm();
    QCOMPARE(prompts.takeTexts(), QStringList{QStringLiteral("没有设置要导入的字段")});

    form.SheetColumnBox()->setCurrentText(QStringLiteral("地址"));
    form.RecordFieldBox()->setCurrentText(QStringLiteral("收件地址"));
    form.AddPair();
    form.Confirm();
    QCOMPARE(form.result(), int(QDialog::Accepted));
    // Storing replaces the whole mapping.
    const QList<ImportPair> stored = ReadImportMapping();
    QCOMPARE(stored.size(), 1);
    QCOMPARE(stored.first().field, QStringLiteral("CLIENT_ADD"));
    QCOMPARE(stored.first().column, QStringLiteral("地址"));
}

void ImportTest::importWindow()
{
    TestDatabase db;
    ScriptedPrompter prompts;
    TMainForm main;
    TSelectFastExcelIntoForm form(main.Records());
    form.StartImport();
    QCOMPARE(prompts.takeTexts(), QStringList{QStringLiteral("必须选择要导入快递记录的Excel文件")});
    const QString missing = db.home() + QStringLiteral("/没有.xlsx");
    form.OpenFile(missing);
    const QStringList said = prompts.takeTexts();
    QCOMPARE(said.size(), 1);
    QVERIFY(said.first().startsWith(QStringLiteral("Excel文件:") + missing +
                                    QStringLiteral("\r\n该文件打开过程发生错误,数据不能导入")));
    QVERIFY(form.FileName()->text().isEmpty());
    QCOMPARE(records(), 0);
}

// The whole way an operator goes: 批导入F9, a workbook, the mapping, the
// question, the failed row shown, the list showing the new records.
void ImportTest::importFromTheMainWindow()
{
    TestDatabase db;
    ScriptedPrompter prompts;
    AppGlobals.UserID = QStringLiteral("A01");
    QVERIFY(RunSQL(kDatabaseName, QStringLiteral("INSERT INTO SYS_RIGHT_TABLE(USE_ID,COMPOSE_ID,"
                                                 "PROGRAM_ID,ADD_RIGHT,BROWSE_RIGHT) VALUES("
                                                 "'A01',1,1,'是','是')")));
    QVERIFY(EnsureDefaultCatalogue());
    TMainForm main;
    main.show();
    QCOMPARE(main.Records()->RecordCount(), 0);
    prompts.answers.enqueue(true); // 是否开始导入
    QStringList listed;
    OnNextModal("TSelectFastExcelIntoForm", [&listed](QWidget* w) {
        auto* form = static_cast<TSelectFastExcelIntoForm*>(w);
        form->OpenFile(QDir(QFINDTESTDATA("data/sheets")).filePath("shipments.xlsx"));
        OnNextModal("TSelectFastExcelFieldForm", [](QWidget* w) {
            auto* mapping = static_cast<TSelectFastExcelFieldForm*>(w);
            const std::pair<const char*, const char*> pairs[] = {{"单号", "订单编号"},
                                                                 {"收件人", "收件人"},
                                                                 {"日期", "订单日期"},
                                                                 {"费用", "快递费用"},
                                                                 {"地址", "收件地址"}};
            for (const auto& [column, field] : pairs) {
                mapping->SheetColumnBox()->setCurrentText(QString::fromUtf8(column));
                mapping->RecordFieldBox()->setCurrentText(QString::fromUtf8(field));
                mapping->AddPair();
            }
            ButtonOf(mapping, QStringLiteral("确定"))->click();
        });
        OnNextModal("TErrorMsgForm", [&listed](QWidget* w) {
            listed = static_cast<TErrorMsgForm*>(w)->lines();
            ButtonOf(w, QStringLiteral("关闭"))->click();
        });
        ButtonOf(form, QStringLiteral("开始导入"))->click();
    });
    ButtonOf(&main, QStringLiteral("批导入F9"))->click();
    QVERIFY(listed.join(QLatin1Char('\n')).contains(QStringLiteral("快递记录:李四")));
    QCOMPARE(prompts.takeTexts(),
             (QStringList{QStringLiteral("是否开始导入 ?"),
                          QStringLiteral("资料资料导入完成\r\n导入 2 条快递记录，1 "
                                         "条没能导入，跳过 1 个空行")}));
    QCOMPARE(main.Records()->RecordCount(), 2);
    QCOMPARE(ColumnText(QStringLiteral("SELECT FAST_MONEY FROM KW_CLIENT_TABLE ORDER BY "
                                       "CLIENT_ORDER_ID")),
             (QStringList{"12.5", "0.3"}));
}

int main(int argc, char** argv)
{
    KWApplication app(argc, argv);
    ImportTest test;
    return QTest::qExec(&test, argc, argv);
}
#include "tst_import.moc"
