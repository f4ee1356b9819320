/*
 * Qt Test cases for turning workbook rows into shipment records. A Sheet holds column titles and
 * row cells, and a list of field-to-column pairs says where each cell goes. Both go to
 * RecordImport::Run, which stores good rows through the main window's record set and returns
 * counts plus one failure text for each refused row. The tests then read the table back. Most
 * cases build a TestDatabase, a ScriptedPrompter and a shown TMainForm, and several set AppGlobals
 * flags or a fixed clock that they reset after the run. The last three cases drive the mapping
 * dialog, the import window, and the whole path from the main window's button.
 */
#include "app/main_form.h"
#include "buttons.h"
#include "data/connection.h"
#include "data/helpers.h"
#include "data/record_set.h"
#include "frame/error_msg_form.h"
#include "import/import_forms.h"
#include "import/record_import.h"
#include "modal.h"
#include "model/field_catalogue.h"
#include "platform/clock.h"
#include "scripted_prompter.h"
#include "session/app_globals.h"
#include "sql_text.h"
#include "test_database.h"
#include "test_main.h"
#include "waybill_fixture.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QDir>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTableView>
#include <QTimer>
#include <QtTest>

// Each private slot runs as a test function, and each _data slot first supplies the rows for its
// namesake.
class ImportTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void rowsBecomeRecords();
    void refusalsNameRowAndColumn_data();
    void refusalsNameRowAndColumn();
    void oneBadRowCostsOnlyItself_data();
    void oneBadRowCostsOnlyItself();
    void serialOrderNumbersRunOnAcrossRows();
    void splittingTheAddressColumn_data();
    void splittingTheAddressColumn();
    void mappingDialog();
    void importWindow();
    void importFromTheMainWindow();
};

namespace {

// Each pair is a record field and a sheet column title. ' 费用 ' has spaces yet fills FAST_MONEY
// from the 费用 column, so titles are matched after trimming.
const QList<ImportPair> kMapping{{QStringLiteral("CLIENT_ORDER_ID"), QStringLiteral("单号")},
                                 {QStringLiteral("CLIENT_NAME"), QStringLiteral("收件人")},
                                 {QStringLiteral("CLIENT_ORDER_DATE"), QStringLiteral("日期")},
                                 {QStringLiteral("FAST_MONEY"), QStringLiteral(" 费用 ")},
                                 {QStringLiteral("TEXT_NOTE"), QStringLiteral("备注")}};

// The number of rows in KW_CLIENT_TABLE, truncated to an int.
int records()
{
    return int(GetSQLNumber(kDatabaseName, QStringLiteral("SELECT COUNT(*) FROM KW_CLIENT_TABLE")));
}

} // namespace

// Wholly blank rows are counted as empty and skipped, while a row with only its last cell filled
// is imported. The fixed clock makes keys predictable: 2026-03-05 10:20:30 gives 260305102030,
// followed by a counter of the non-empty rows, so the note-only row gets 3.
void ImportTest::rowsBecomeRecords()
{
    TestDatabase db;
    ScriptedPrompter prompts;
    SetFixedDateTime(QDateTime(QDate(2026, 3, 5), QTime(10, 20, 30)));
    TMainForm main;
    main.show(); // its rules for new records are set when it is shown
    Sheet sheet;
    // 没有对应 has no pair in the mapping, so its cell is ignored.
    sheet.columns = QStringList{"单号", "收件人", "日期", "费用", "没有对应", "备注"};
    sheet.rows = {
        {"A1", "张三", "2026-03-01", "12.5", "x", ""},
        {"", "", "", "", "", ""},               // an empty row in the middle
        {"A2", "李四", "不是日期", "", "", ""}, // fails: listed, nothing stored
        {"A3", "O'Brien", "2026-03-02 08:30:00", "", "", ""},
        {"", "", "", "", "", "只有备注"}, // the last column alone counts
        {"", "", "", "", "", ""},
    };
    // The import writes through the main window's record set, so that set's rules for new records
    // apply to every row.
    RecordImport import(*main.Records());
    const ImportOutcome outcome = import.Run(sheet, kMapping);
    QCOMPARE(outcome.imported, 3);
    QCOMPARE(outcome.failed, 1);
    QCOMPARE(outcome.emptyRows, 2);
    QCOMPARE(outcome.failures.size(), 1);
    QVERIFY(outcome.failures.first().startsWith(
        QStringLiteral("快递记录:李四\r\n该快递记录导入过程发生错误，没能导入到数据库中")));
    // Each failure text ends with a separator of 50 dashes.
    QVERIFY(outcome.failures.first().endsWith(QString(50, QLatin1Char('-'))));
    QVERIFY(prompts.shown.isEmpty()); // refusals go to the list, not to boxes

    // Keys: the same second, told apart by the suffix (the failed row took 1).
    QCOMPARE(ColumnText(QStringLiteral("SELECT CLIENT_RECORD_ID FROM KW_CLIENT_TABLE ORDER BY "
                                       "CLIENT_RECORD_ID")),
             (QStringList{"2603051020300", "2603051020302", "2603051020303"}));
    // STATUS is not mapped, yet the stored record holds 未打单, and 12.5 is stored as the number it
    // reads as.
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
    // Clearing the fixed time gives later tests the real clock again.
    SetFixedDateTime({});
}

using Rows = QList<QStringList>;
using Cells = QList<std::pair<int, int>>;

// A row lists the sheet rows, the (row, column) cells flagged as numbers the workbook shortened,
// the order numbers expected in the table, and the failure's first and third lines joined by '|',
// or empty when no row fails. Row numbers in messages count the title row, so data row 0 is 第2行.
void ImportTest::refusalsNameRowAndColumn_data()
{
    QTest::addColumn<Rows>("rows");
    QTest::addColumn<Cells>("longNumbers");
    QTest::addColumn<QStringList>("stored"); // order numbers
    QTest::addColumn<QString>("listed");     // the failed row's first and last line

    const QString farAddress = QString(100, QChar(u'杭'));
    // ' A1 ' is trimmed before the duplicate check, so it collides with the first row's A1.
    QTest::newRow("a sender number with spaces is the same number")
        << Rows{{"A1", "张三"}, {" A1 ", "李四"}} << Cells{} << QStringList{"A1"}
        << "快递记录:李四|第3行 单号: 订单编号重复 (内容: A1)";
    QTest::newRow("NaN in a number field")
        << Rows{{"A1", "张三", "", "NaN"}} << Cells{} << QStringList{}
        << "快递记录:张三|第2行 费用: 快递费用是错误的数据 (内容: NaN)";
    QTest::newRow("inf in a number field")
        << Rows{{"A1", "张三", "", "-inf"}} << Cells{} << QStringList{}
        << "快递记录:张三|第2行 费用: 快递费用是错误的数据 (内容: -inf)";
    // '1,000' is refused in an import, although ParseNumber accepts thousands commas.
    QTest::newRow("thousands separator")
        << Rows{{"A1", "张三", "", "1,000"}} << Cells{} << QStringList{}
        << "快递记录:张三|第2行 费用: 快递费用是错误的数据 (内容: 1,000)";
    QTest::newRow("an hour that does not exist")
        << Rows{{"A1", "张三", "2024-05-01 25:00"}} << Cells{} << QStringList{}
        << "快递记录:张三|第2行 日期: 请按格式YYYY-MM-DD 输入日期 (内容: 2024-05-01 25:00)";
    // Cell (0, 0) is flagged as shortened, so its order number is refused with advice instead of
    // being stored as digits.
    QTest::newRow("a number the workbook cut to 15 digits")
        << Rows{{"9.87654321098765E+19", "张三"}} << Cells{{0, 0}} << QStringList{}
        << "快递记录:张三|第2行 单号: 数字超过15位，请在Excel中设为文本格式";
    // With the name cell empty, the first line names the row instead. The cell's content is quoted
    // only up to 40 characters, followed by an ellipsis.
    QTest::newRow("an address too long, second cell empty")
        << Rows{{"A1", "张三"}, {"A2", "", "", "", farAddress}} << Cells{} << QStringList{"A1"}
        << "快递记录:第3行|第3行 地址: 数据太大,不能保存数据: 收件地址 (内容: " +
               farAddress.left(40) + "…)";
    // An empty expected failure means the row imports, with its order number trimmed to A7.
    QTest::newRow("a valid time of day gives the day")
        << Rows{{" A7 ", "张三", "2024-05-01 23:59"}} << Cells{} << QStringList{"A7"} << "";
    // Days the calendar does not have, in a date field of the list and in a
    // date column the list does not show.
    const QString dateFormat = QStringLiteral("请按格式YYYY-MM-DD 输入日期");
    // Each impossible day is added twice: once under the mapped 日期 field, and once under
    // DATE_FIELD1, which no catalogue rule treats as a date. Both must refuse it.
    for (const char* day : {"2026-02-30", "0000-00-00", "2026-13-01 08:00"}) {
        const QString text = QString::fromLatin1(day);
        QTest::addRow("%s in a listed date field", day)
            << Rows{{"A1", "张三", text}} << Cells{} << QStringList{}
            << "快递记录:张三|第2行 日期: " + dateFormat + " (内容: " + text + ")";
        QTest::addRow("%s in an unlisted date column", day)
            << Rows{{"A1", "张三", "", "", "", text}} << Cells{} << QStringList{}
            << "快递记录:张三|第2行 日期2: " + dateFormat + " (内容: " + text + ")";
    }
    // 2024/2/29 is a real leap day written with slashes, and it is stored as 2024-02-29.
    QTest::newRow("an unlisted date column keeps a real day")
        << Rows{{"A8", "张三", "", "", "", "2024/2/29"}} << Cells{} << QStringList{"A8"} << "";
}

// Each failure names the workbook's row, the column that failed and what
// it held, so the operator can find and mend it.
void ImportTest::refusalsNameRowAndColumn()
{
    QFETCH(Rows, rows);
    QFETCH(Cells, longNumbers);
    QFETCH(QStringList, stored);
    QFETCH(QString, listed);

    TestDatabase db;
    ScriptedPrompter prompts;
    QVERIFY(EnsureDefaultCatalogue());
    // CheckOrderID turns on the duplicate order-number check for this run. It is switched off
    // right after Run, so later cases start without it.
    AppGlobals.CheckOrderID = true;
    TMainForm main;
    main.show();
    Sheet sheet;
    sheet.columns = QStringList{"单号", "收件人", "日期", "费用", "地址", "日期2"};
    for (const QStringList& row : rows)
        sheet.rows << row;
    // The flagged cells become the set the Sheet expects.
    sheet.longNumbers = QSet<std::pair<int, int>>(longNumbers.cbegin(), longNumbers.cend());
    QList<ImportPair> mapping = kMapping;
    // DATE_FIELD1 is no column of the list's catalogue: no field rule knows it is a date.
    mapping << ImportPair{QStringLiteral("CLIENT_ADD"), QStringLiteral("地址")}
            << ImportPair{QStringLiteral("DATE_FIELD1"), QStringLiteral("日期2")};
    const ImportOutcome outcome = RecordImport(*main.Records()).Run(sheet, mapping);
    AppGlobals.CheckOrderID = false;

    QCOMPARE(ColumnText(QStringLiteral("SELECT CLIENT_ORDER_ID FROM KW_CLIENT_TABLE ORDER BY "
                                       "CLIENT_ORDER_ID")),
             stored);
    if (stored == QStringList{"A8"}) // stored as the day it is
        QCOMPARE(ColumnText(QStringLiteral("SELECT DATE_FIELD1 FROM KW_CLIENT_TABLE")),
                 QStringList{"2024-02-29"});
    QCOMPARE(outcome.failures.size(), listed.isEmpty() ? 0 : 1);
    if (listed.isEmpty())
        return;
    const QStringList lines = outcome.failures.first().split(QStringLiteral("\r\n"));
    // A failure text has four lines: the record line, the fixed sentence, the cause with its row
    // and column, and the dash separator.
    QCOMPARE(lines.size(), 4);
    QCOMPARE(lines.at(1), QStringLiteral("该快递记录导入过程发生错误，没能导入到数据库中"));
    QCOMPARE(lines.at(0) + u'|' + lines.at(2), listed);
}

// The bad row has index 130, which is sheet row 132 once the title row and the 1-based count are
// added. The rows cover an order number already stored and one taken earlier in the same import, a
// waybill failing its courier's pattern check, and waybills already used by a stored record or by
// row 100 of the file.
void ImportTest::oneBadRowCostsOnlyItself_data()
{
    QTest::addColumn<QStringList>("badRow"); // 单号, 快递, 运单
    QTest::addColumn<QString>("listed");     // its third line

    QTest::newRow("a sender number stored already")
        << QStringList{"S1", "", ""} << "第132行 单号: 订单编号重复 (内容: S1)";
    QTest::newRow("a sender number an earlier row of the batch took")
        << QStringList{"A125", "", ""} << "第132行 单号: 订单编号重复 (内容: A125)";
    QTest::newRow("a waybill number against its courier's rule")
        << QStringList{"A130", "邮政EMS", "EA473124828CN"}
        << "第132行: 快递单号 EA473124828CN 的校验位不对(单号规则:AA999999999CN，校验方式："
           "S10(EMS))";
    QTest::newRow("a waybill number a stored record holds")
        << QStringList{"A130", "邮政EMS", "EA000000005CN"}
        << "第132行: 快递单号 EA000000005CN 已用于快件记录 X1（订单编号 S1），"
           "同一快递的快递单号不能重复";
    // Row 100's key is the fixed clock's 260305102030 followed by its index, 100.
    QTest::newRow("a waybill number an earlier row of the file gave")
        << QStringList{"A130", "邮政EMS", "EA000000014CN"}
        << "第132行: 快递单号 EA000000014CN 已用于快件记录 260305102030100（订单编号 A100，"
           "收件人 收件人100），同一快递的快递单号不能重复";
}

// Rows are written many at a time; a row that cannot be written is left
// out and listed alone, and every row around it is stored.
void ImportTest::oneBadRowCostsOnlyItself()
{
    QFETCH(QStringList, badRow);
    QFETCH(QString, listed);

    TestDatabase db;
    ScriptedPrompter prompts;
    SetFixedDateTime(QDateTime(QDate(2026, 3, 5), QTime(10, 20, 30)));
    QVERIFY(EnsureDefaultCatalogue());
    // A stored record X1 holds order number S1 and a waybill that a file row will try to reuse.
    QVERIFY(
        RunSQL(kDatabaseName,
               QStringLiteral("INSERT INTO KW_CLIENT_TABLE(CLIENT_RECORD_ID,CLIENT_ORDER_ID,"
                              "FAST_NAME,FAST_ID) VALUES('X1','S1','邮政EMS','EA000000005CN')")));
    // This courier entry carries the number pattern and check that the waybill rule reads.
    QVERIFY(RunSQL(kDatabaseName,
                   QStringLiteral("INSERT INTO KW_FAST_NAME_TABLE(FAST_ID,FAST_NAME,FAST_DEFAULT,"
                                  "NUMBER_PATTERN,NUMBER_CHECK) VALUES('E','邮政EMS','否',"
                                  "'AA999999999CN','S10(EMS)')")));
    AppGlobals.CheckOrderID = true;
    TMainForm main;
    main.show();
    Sheet sheet;
    sheet.columns = QStringList{"单号", "收件人", "快递", "运单"};
    constexpr int rows = 250;
    constexpr int bad = 130;      // in the middle of the second hundred
    constexpr int numbered = 100; // an earlier row of the same batch with a number
    // Each other row gets order A<r> and name 收件人<r>. Only row 100 also carries a courier and a
    // waybill.
    for (int r = 0; r < rows; ++r)
        sheet.rows << (r == bad ? QStringList{badRow[0], "收件人130", badRow[1], badRow[2]}
                                : QStringList{QStringLiteral("A%1").arg(r),
                                              QStringLiteral("收件人%1").arg(r),
                                              r == numbered ? "邮政EMS" : "",
                                              r == numbered ? "EA000000014CN" : ""});
    QList<ImportPair> mapping = kMapping;
    mapping << ImportPair{QStringLiteral("FAST_NAME"), QStringLiteral("快递")}
            << ImportPair{QStringLiteral("FAST_ID"), QStringLiteral("运单")};
    const ImportOutcome outcome = RecordImport(*main.Records()).Run(sheet, mapping);
    AppGlobals.CheckOrderID = false;
    SetFixedDateTime({});

    // All 250 rows but the bad one are imported, which is 249.
    QCOMPARE(outcome.imported, rows - 1);
    QCOMPARE(outcome.failed, 1);
    QCOMPARE(outcome.failures.size(), 1);
    const QStringList lines = outcome.failures.first().split(QStringLiteral("\r\n"));
    QCOMPARE(lines.value(0), QStringLiteral("快递记录:收件人130"));
    QCOMPARE(lines.value(2), listed);
    // One stored record plus 249 imported rows gives 250.
    QCOMPARE(records(), rows); // the one stored before, and all rows but one
    // The refused row's name must be absent. The keys checked next compare as text, so
    // 26030510203099 sorts after 260305102030249 and 收件人99 is listed last.
    QCOMPARE(GetSQLNumber(kDatabaseName, QStringLiteral("SELECT COUNT(*) FROM KW_CLIENT_TABLE "
                                                        "WHERE CLIENT_NAME = '收件人130'")),
             0);
    // Each row keeps the key its place gave it, around the one left out.
    QCOMPARE(ColumnText(QStringLiteral("SELECT CLIENT_NAME FROM KW_CLIENT_TABLE WHERE "
                                       "CLIENT_RECORD_ID IN ('26030510203099','260305102030129',"
                                       "'260305102030131','260305102030249') ORDER BY "
                                       "CLIENT_RECORD_ID")),
             (QStringList{"收件人129", "收件人131", "收件人249", "收件人99"}));
}

// Sender numbers made by the list's own rule go on from one row to the
// next, also across the rows written together.
void ImportTest::serialOrderNumbersRunOnAcrossRows()
{
    // With AutoOrderID on, a row without an order number gets the next number after the stored
    // 2026030007. The prefix is taken from the work date's month, so 150 rows take 2026030008
    // through 2026030157.
    TestDatabase db;
    ScriptedPrompter prompts;
    QVERIFY(RunSQL(kDatabaseName,
                   QStringLiteral("INSERT INTO KW_CLIENT_TABLE(CLIENT_RECORD_ID,CLIENT_ORDER_ID) "
                                  "VALUES('X1','2026030007')")));
    AppGlobals.AutoOrderID = true;
    TMainForm main;
    main.show();
    Sheet sheet;
    sheet.columns = QStringList{"收件人"};
    constexpr int rows = 150;
    QStringList expected{"2026030007"};
    for (int r = 0; r < rows; ++r) {
        // The first row's name holds an apostrophe and a literal backslash followed by n, to show
        // these are stored unchanged.
        sheet.rows << QStringList{r ? QStringLiteral("收件人%1").arg(r)
                                    : QStringLiteral("O'Brien \\n 收件人0")};
        expected << QStringLiteral("202603%1").arg(8 + r, 4, 10, QLatin1Char('0'));
    }
    // The work date is saved here so it can be restored after the run.
    const QString workDate = AppGlobals.WorkDate; // numbers of its month: 202603…
    AppGlobals.WorkDate = QStringLiteral("2026-03-05");
    const ImportOutcome outcome = RecordImport(*main.Records()).Run(sheet, kMapping);
    AppGlobals.AutoOrderID = false;
    AppGlobals.WorkDate = workDate;
    QCOMPARE(outcome.imported, rows);
    QCOMPARE(ColumnText(QStringLiteral("SELECT CLIENT_ORDER_ID FROM KW_CLIENT_TABLE ORDER BY "
                                       "CLIENT_ORDER_ID")),
             expected);
    // Quotes and backslashes are stored as typed.
    QCOMPARE(ColumnText(QStringLiteral("SELECT CLIENT_NAME FROM KW_CLIENT_TABLE WHERE "
                                       "CLIENT_ORDER_ID = '2026030008'")),
             QStringList{QStringLiteral("O'Brien \\n 收件人0")});
}

// stored joins name, mobile, phone, postcode and address with '|'. The block's spaced mobile
// digits are joined into 13912345678, and its trailing six digits go to the postcode. A differing
// name in the row, or a company name before the address, keeps the whole cell in the address
// field.
void ImportTest::splittingTheAddressColumn_data()
{
    QTest::addColumn<bool>("split");
    QTest::addColumn<QString>("name");    // the row's own 收件人 cell
    QTest::addColumn<QString>("address"); // its 地址 cell
    QTest::addColumn<QString>("stored");  // name|mobile|phone|postcode|address

    const QString block = QStringLiteral("李娜 139 1234 5678 广东省广州市天河区天河路385号 510620");
    QTest::newRow("split: the parts go to their fields")
        << true << "" << block << "李娜|13912345678||510620|广东省广州市天河区天河路385号";
    QTest::newRow("split: the row's own name agrees")
        << true << "李娜" << block << "李娜|13912345678||510620|广东省广州市天河区天河路385号";
    QTest::newRow("split: another name in the row keeps the cell whole")
        << true << "王五" << block << "王五||||" + block;
    // 北京北京市 names the city twice; the stored address keeps it once, and the landline with its area
    // code goes to the phone field.
    QTest::newRow("split: landline, municipality named once")
        << true << ""
        << "北京北京市朝阳区建国路1号，赵敏，010-62751234"
        << "赵敏||010-62751234||北京市朝阳区建国路1号";
    QTest::newRow("split: a company before the address keeps the cell whole")
        << true << ""
        << "凯维贸易有限公司 " + block << "||||凯维贸易有限公司 " + block;
    // Both numbers are kept, and the stored address gains the province 广东省 before 深圳市.
    QTest::newRow("split: mobile and landline both kept")
        << true << ""
        << "赵敏 13800138000 0755-86001234 深圳市南山区深南大道9996号"
        << "赵敏|13800138000|0755-86001234||广东省深圳市南山区深南大道9996号";
    QTest::newRow("not asked: the cell is stored as it is")
        << false << "" << block << "||||" + block;
}

// "识别地址列" reads an address column of whole pasted blocks into the
// receiver's fields, and never loses what the row's own columns say.
void ImportTest::splittingTheAddressColumn()
{
    QFETCH(bool, split);
    QFETCH(QString, name);
    QFETCH(QString, address);
    QFETCH(QString, stored);

    TestDatabase db;
    ScriptedPrompter prompts;
    QVERIFY(EnsureDefaultCatalogue());
    TMainForm main;
    main.show();
    Sheet sheet;
    sheet.columns = QStringList{"单号", "收件人", "地址"};
    sheet.rows << QStringList{"A1", name, address};
    QList<ImportPair> mapping = kMapping;
    mapping << ImportPair{QStringLiteral("CLIENT_ADD"), QStringLiteral("地址")};
    RecordImport import(*main.Records());
    import.SplitAddresses = split;
    const ImportOutcome outcome = import.Run(sheet, mapping);
    QCOMPARE(outcome.imported, 1);
    QCOMPARE(RowText(QStringLiteral("SELECT CLIENT_NAME, CLIENT_HANDSET_PHONE, CLIENT_PHONE, "
                                    "CLIENT_POSTCODE, CLIENT_ADD FROM KW_CLIENT_TABLE")),
             stored);
}

// A stored pair whose field has left the catalogue is dropped when the dialog loads. AddPair
// refuses a sheet column or a record field that is already paired, with one message for each.
// Confirming with no pairs is refused. Confirming with one pair replaces the whole stored mapping.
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

    // 姓名 is already paired, so this AddPair gives the first message.
    form.SheetColumnBox()->setCurrentText(QStringLiteral("姓名"));
    form.AddPair();
    form.SheetColumnBox()->setCurrentText(QStringLiteral("电话"));
    // 收件人 is already the field of the loaded pair, so this gives the second message. The next
    // AddPair, 电话 to 收件电话, succeeds.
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
    // The second removal empties the mapping, so the following Confirm is refused.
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

// StartImport without a file only warns. A missing file warns and leaves the name field empty. The
// timer fires while OpenFile waits for the read: it checks that 停止 is enabled, then stops the read
// either by button or by rejecting the window. Either way must leave no file name, a disabled
// button and an empty view.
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

    // The workbook is read on another thread; 停止 (or closing the window)
    // while it reads leaves no sheet open and says so.
    const QString shipments = QDir(QFINDTESTDATA("data/sheets")).filePath("shipments.xlsx");
    QVERIFY(!form.StopButton()->isEnabled());
    for (const bool byClosing : {false, true}) {
        bool stopOffered = false;
        QTimer::singleShot(0, &form, [&] {
            stopOffered = form.StopButton()->isEnabled();
            if (byClosing)
                form.reject();
            else
                form.StopButton()->click();
        });
        form.OpenFile(shipments);
        QVERIFY(stopOffered);
        QCOMPARE(prompts.takeTexts(),
                 QStringList{QStringLiteral("已停止读取Excel文件:") + shipments +
                             QStringLiteral("\r\n没有导入任何数据")});
        QVERIFY(form.FileName()->text().isEmpty());
        QVERIFY(!form.StopButton()->isEnabled());
        QCOMPARE(form.SheetView()->model()->rowCount(), 0);
    }
    // After a stopped read the form still holds no file, so import is refused again.
    form.StartImport();
    QCOMPARE(prompts.takeTexts(), QStringList{QStringLiteral("必须选择要导入快递记录的Excel文件")});
    form.OpenFile(shipments);
    // A full read shows the fixture's four rows and sets the progress maximum to match, but stores
    // nothing.
    QCOMPARE(form.SheetView()->model()->rowCount(), 4);
    QCOMPARE(form.Progress()->maximum(), 4);
    QCOMPARE(records(), 0);
}

// The whole way an operator goes: 批导入F9, a workbook, the mapping, the
// question, the failed row shown, the list showing the new records.
void ImportTest::importFromTheMainWindow()
{
    // OnNextModal registers a handler for the next modal dialog of the named class. Nesting the
    // registrations scripts the dialogs in the order they open: the import window, then the
    // mapping dialog, then the failure list, as 开始导入 runs.
    TestDatabase db;
    ScriptedPrompter prompts;
    // User A01 gets ADD_RIGHT and BROWSE_RIGHT before the main window is built.
    AppGlobals.UserID = QStringLiteral("A01");
    GrantRights(QStringLiteral("A01"), 1, {"ADD_RIGHT", "BROWSE_RIGHT"});
    QVERIFY(EnsureDefaultCatalogue());
    TMainForm main;
    main.show();
    QCOMPARE(main.Records()->RecordCount(), 0);
    // The one queued answer confirms the start question.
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
    // Everything scripted above runs inside this click, since each dialog is modal.
    ButtonOf(&main, QStringLiteral("批导入F9"))->click();
    QVERIFY(listed.join(QLatin1Char('\n')).contains(QStringLiteral("快递记录:李四")));
    QCOMPARE(prompts.takeTexts(),
             (QStringList{QStringLiteral("是否开始导入 ?"),
                          QStringLiteral("资料资料导入完成\r\n导入 2 条快递记录，1 "
                                         "条没能导入，跳过 1 个空行")}));
    // The list shows the two new records without a manual refresh.
    QCOMPARE(main.Records()->RecordCount(), 2);
    // The fee values come from the workbook fixture, ordered by order number.
    QCOMPARE(ColumnText(QStringLiteral("SELECT FAST_MONEY FROM KW_CLIENT_TABLE ORDER BY "
                                       "CLIENT_ORDER_ID")),
             (QStringList{"12.5", "0.3"}));
}

KWFAST_TEST_MAIN(ImportTest)
#include "tst_import.moc"
