/*
 * Tests report output. One group exports a record set to an .xlsx workbook through TKWExcel, then
 * checks the workbook's zip parts directly and through ReadFirstSheet. Another group covers sheet
 * naming and grid footer text. The rest drive the TPrevForm print preview: page moves, closing,
 * zoom, printing, PDF saving and painting. Each test gets a fresh TestDatabase, a ScriptedPrompter
 * and a document opener from init that records paths instead of launching a program. Cleanup
 * restores the opener, deletes the recorded files and fails the test if any prompt text was
 * unexpected or left unread. Preview pages come from NumberedPages, whose record of painted
 * indexes tells which page the form is showing.
 */
#include "buttons.h"
#include "controls/grid.h"
#include "data/connection.h"
#include "data/helpers.h"
#include "data/record_model.h"
#include "data/record_set.h"
#include "model/attachment_files.h"
#include "pdf_text.h"
#include "reports/excel_export.h"
#include "reports/page_source.h"
#include "reports/report_preview_form.h"
#include "reports/user_list_report.h"
#include "scripted_prompter.h"
#include "seam_guards.h"
#include "sheets/sheet_reader.h"
#include "test_database.h"

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QMenu>
#include <QPainter>
#include <QPointer>
#include <QScreen>
#include <QScrollArea>
#include <QStatusBar>
#include <QTemporaryDir>
#include <QXmlStreamReader>
#include <QtTest>
#include <minizip/unzip.h>

// Qt Test fixture; each private slot is one test, and each `_data` slot supplies the rows for the
// slot of the same name.
class ReportOutputTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void init();
    void cleanup();
    void checksStopTheExport_data();
    void checksStopTheExport();
    void writesTheSheet_data();
    void writesTheSheet();
    void textFormatRule();
    void openingAndWritingFailures();
    void sheetNames_data();
    void sheetNames();
    void footerTextOfGrid_data();
    void footerTextOfGrid();
    void pageMoves_data();
    void pageMoves();
    void addedPagesKeepPageOne();
    void closing_data();
    void closing();
    void hiddenExportIsOutOfReach();
    void exportFromPreview();
    void zoom();
    void printsAndSavesPdf();
    void userListPageTexts();
    void paperOnGrey();

private:
    // Recreated in init for every test so inserted records never leak between tests; reset in
    // cleanup before the final checks.
    std::unique_ptr<TestDatabase> m_db;
    // Answers and records message boxes and file dialogs; tests read shown texts with takeTexts,
    // and cleanup requires nothing to be left.
    std::unique_ptr<ScriptedPrompter> m_prompts;
    // The opener in force before init; cleanup puts it back.
    DocumentOpener m_previousOpener;
    // Every path handed to the recording opener, in call order; tests read the exported workbook
    // from here, and cleanup deletes each file.
    QStringList m_opened;
    // What the recording opener reports back; false makes the export treat opening the workbook as
    // failed.
    bool m_openerWorks = true;
};

namespace {

// Report name used by most export tests; it also becomes the workbook's file name.
const QString kReport = QStringLiteral("快递记录");

// One part of an .xlsx file (a zip of XML parts).
QByteArray ZipPart(const QString& path, const char* part)
{
    // Returns an empty array when the zip cannot be opened or the part is absent, so callers then
    // see an empty document.
    QByteArray data;
    unzFile zip = unzOpen64(QFile::encodeName(path).constData());
    if (!zip)
        return data;
    // The third argument of unzLocateFile asks for a case-sensitive match of the part path.
    if (unzLocateFile(zip, part, 1) == UNZ_OK && unzOpenCurrentFile(zip) == UNZ_OK) {
        char chunk[4096];
        int read = 0;
        // Reads 4096-byte chunks until unzReadCurrentFile returns 0 at the end or a negative error
        // code; on an error, whatever was read so far is returned.
        while ((read = unzReadCurrentFile(zip, chunk, sizeof chunk)) > 0)
            data.append(chunk, read);
        unzCloseCurrentFile(zip);
    }
    unzClose(zip);
    return data;
}

// What SheetCells learns about one cell: whether its style uses the text format, and its raw `t`
// attribute.
struct CellInfo
{
    bool textFormat = false;
    QString type; // "s" shared string, empty for a number
};

// Every written cell of the first sheet ("B2" …) with whether its style
// is the text number format "@" (built-in 49, or a format of that code).
QHash<QString, CellInfo> SheetCells(const QString& path)
{
    // Built-in format 49 is "@" and is never listed under numFmts, so it is seeded here; custom
    // formats with code "@" are added as they are found.
    QSet<int> textFormats{49};
    QList<bool> styleIsText;
    QXmlStreamReader styles(ZipPart(path, "xl/styles.xml"));
    bool inCellXfs = false;
    // Stops on a parse error or at the end; a styles part that is absent yields no styles, so
    // every cell then reads as not text.
    while (styles.readNext() != QXmlStreamReader::Invalid && !styles.atEnd()) {
        if (styles.isStartElement() && styles.name() == u"numFmt" &&
            styles.attributes().value(QLatin1StringView("formatCode")) == u"@")
            textFormats << styles.attributes().value(QLatin1StringView("numFmtId")).toInt();
        else if (styles.name() == u"cellXfs")
            inCellXfs = styles.isStartElement();
        else if (inCellXfs && styles.isStartElement() && styles.name() == u"xf")
            styleIsText << textFormats.contains(
                styles.attributes().value(QLatin1StringView("numFmtId")).toInt());
    }
    QHash<QString, CellInfo> cells;
    QXmlStreamReader sheet(ZipPart(path, "xl/worksheets/sheet1.xml"));
    while (sheet.readNext() != QXmlStreamReader::Invalid && !sheet.atEnd()) {
        if (sheet.isStartElement() && sheet.name() == u"c") {
            const QXmlStreamAttributes a = sheet.attributes();
            // A cell without `s` gets index 0 from toInt on an empty value, and value() gives
            // false for an index past the list. A later cell with the same reference would replace
            // the earlier one.
            cells.insert(a.value(QLatin1StringView("r")).toString(),
                         {styleIsText.value(a.value(QLatin1StringView("s")).toInt()),
                          a.value(QLatin1StringView("t")).toString()});
        }
    }
    return cells;
}

// Returns the name of the first `sheet` element in workbook.xml, or an empty string when there is
// none.
QString SheetName(const QString& path)
{
    QXmlStreamReader workbook(ZipPart(path, "xl/workbook.xml"));
    while (!workbook.atEnd())
        if (workbook.readNextStartElement() && workbook.name() == u"sheet")
            return workbook.attributes().value(QLatin1StringView("name")).toString();
    return {};
}

QString CellRef(int row, int column) // both from 1
{
    // Only single-letter columns 1 to 26 are supported, since the letter is 'A' plus the offset;
    // for example row 3, column 2 gives "B3".
    return QChar(u'A' + column - 1) + QString::number(row);
}

Sheet ReadSheet(const QString& path)
{
    // On a read failure the error is only warned about and an empty Sheet is returned, so the
    // calling comparison fails instead of the test crashing.
    QString error;
    const std::optional<Sheet> sheet = ReadFirstSheet(path, &error);
    if (!sheet)
        qWarning("%s", qPrintable(error));
    return sheet.value_or(Sheet{});
}

// Three shipments, the phone numbers padded as typed.
void AddClients()
{
    // The NULL phone of the third record must come out as an empty cell. A QVERIFY failure here
    // returns from this helper only; the calling test goes on and fails on its own checks.
    QVERIFY(RunSQL(
        kDatabaseName,
        QStringLiteral("INSERT INTO KW_CLIENT_TABLE(CLIENT_RECORD_ID,CLIENT_NAME,CLIENT_PHONE,"
                       "CLIENT_ORDER_ID,FAST_MONEY) VALUES "
                       "('1','张三',' 13812345678 ','00012',0.1),"
                       "('2','李四','021-5555','00013',0.2),"
                       "('3','王五',NULL,'00014',0.3)")));
}

// Pass false to get a record set that is not yet opened, for the closed-source case or for
// attaching a grid before the data is loaded.
std::unique_ptr<TKWQuery> Clients(bool open = true)
{
    auto q = std::make_unique<TKWQuery>();
    q->DatabaseName = kDatabaseName;
    q->SQL = QStringLiteral("SELECT * FROM KW_CLIENT_TABLE ORDER BY CLIENT_RECORD_ID");
    if (open)
        q->OpenData();
    return q;
}

TExcelFieldArray ClientFields()
{
    // The second entry names no field; tests expect an empty column with only its heading "空列".
    return {{QStringLiteral("CLIENT_NAME"), QStringLiteral("收件人")},
            {QString(), QStringLiteral("空列")},
            {QStringLiteral("CLIENT_PHONE"), QStringLiteral("电话")},
            {QStringLiteral("CLIENT_ORDER_ID"), QStringLiteral("订单编号")}};
}

// Pages that paint their own number, and remember which were painted.
class NumberedPages : public PageSource
{
public:
    // The page count is a public field so tests can raise it before calling OnPageAdded.
    explicit NumberedPages(int count) : count(count) {}
    int PageCount() const override { return count; }
    QSizeF PageSizeMm() const override { return {148, 105}; }
    // Records each index painted, so a test can tell which page was actually drawn. The header
    // line is what the PDF tests count, and the large centred number is what paperOnGrey looks
    // for.
    void PaintPage(int index, QPainter& painter) const override
    {
        painted << index;
        const QRect page(0, 0, painter.device()->width(), painter.device()->height());
        QFont font = painter.font();
        font.setPointSizeF(14);
        painter.setFont(font);
        painter.drawText(page.adjusted(page.width() / 12, page.height() / 12, 0, 0),
                         Qt::AlignLeft | Qt::AlignTop,
                         QStringLiteral("快递记录清单 · 收件人 电话"));
        font.setPointSizeF(60);
        painter.setFont(font);
        painter.drawText(page, Qt::AlignCenter, QString::number(index + 1));
        painter.drawRect(page.adjusted(page.width() / 12, page.height() / 6, -page.width() / 12,
                                       -page.height() / 12));
    }
    // Page count reported to the preview; tests change it directly before calling OnPageAdded.
    int count;
    // Mutable because PaintPage is const; shownPage clears it before forcing a repaint.
    mutable QList<int> painted;
};

// A preview shown as its owners show it; freed at the end of the test.
struct OpenPreview
{
    // The title "员工列表" given here is what the printing test expects as the job title. `active`
    // tells whether the window really took focus, and tests that send keys check it first.
    explicit OpenPreview(int pages)
        : pages(std::make_shared<NumberedPages>(pages)),
          form(TPrevForm::ShowPages(this->pages, QStringLiteral("员工列表"), nullptr))
    {
        form->activateWindow();
        active = QTest::qWaitForWindowActive(form);
    }
    // Deleting through the QPointer is harmless when the form was already destroyed, as in the
    // closing test, because data() is then null.
    ~OpenPreview() { delete form.data(); }
    // The page the preview area shows now.
    int shownPage() const
    {
        // Clearing first means only what the next paint draws is counted; 0 means nothing was
        // painted, else the last painted index plus one.
        pages->painted.clear();
        QTest::keyClick(form, Qt::Key_P, Qt::ControlModifier); // "打印机设定" paints again
        form->PageView()->grab();
        return pages->painted.isEmpty() ? 0 : pages->painted.last() + 1;
    }
    std::shared_ptr<NumberedPages> pages;
    QPointer<TPrevForm> form;
    bool active = false;
};

void FreeDeletedWindows()
{
    // Closing a window posts a deferred delete; this delivers it at once so the QPointer to the
    // form becomes null.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

} // namespace

// Database and prompter are rebuilt before the opener is swapped, so every test starts with no
// records and no pending prompt texts.
void ReportOutputTest::init()
{
    m_db = std::make_unique<TestDatabase>();
    QVERIFY(m_db->ok());
    m_prompts = std::make_unique<ScriptedPrompter>();
    m_opened.clear();
    m_openerWorks = true;
    // SetDocumentOpener returns the opener it replaces; that one is kept for cleanup.
    m_previousOpener = SetDocumentOpener([this](const QString& path) {
        m_opened << path;
        return m_openerWorks;
    });
}

// The prompt lists are copied out and everything is released before the QVERIFY2 checks, because a
// failing check returns early and would otherwise skip the teardown.
void ReportOutputTest::cleanup()
{
    SetDocumentOpener(m_previousOpener);
    for (const QString& path : std::as_const(m_opened))
        QFile::remove(path);
    const QStringList unexpected = m_prompts->unexpected;
    const QStringList shown = m_prompts->takeTexts();
    m_prompts.reset();
    m_db.reset();
    QVERIFY2(unexpected.isEmpty(), qPrintable(unexpected.join(u'|')));
    QVERIFY2(shown.isEmpty(), qPrintable(shown.join(u'|')));
}

// The rows pin the order of the checks. A missing or closed record set is reported before a blank
// name (row two has name " " but says "没有数据源"), and a blank name before the record count.
// Whitespace-only names count as blank.
void ReportOutputTest::checksStopTheExport_data()
{
    QTest::addColumn<bool>("withQuery");
    QTest::addColumn<bool>("open");
    QTest::addColumn<bool>("records");
    QTest::addColumn<QString>("reportName");
    QTest::addColumn<QString>("message");
    QTest::newRow("no record set") << false << false << true << kReport << "没有数据源";
    QTest::newRow("closed, before the name") << true << false << true << " "
                                             << "没有数据源";
    QTest::newRow("blank name") << true << true << true << " \t\r\n "
                                << "没有报表名称";
    QTest::newRow("blank name, before the count") << true << true << false << ""
                                                  << "没有报表名称";
    QTest::newRow("no records") << true << true << false << kReport << "没有数据";
}

// Both entry points must stop with the same single message: ExportToExcel opens nothing, and
// ExportToFile returns false and creates no file.
void ReportOutputTest::checksStopTheExport()
{
    QFETCH(bool, withQuery);
    QFETCH(bool, open);
    QFETCH(bool, records);
    QFETCH(QString, reportName);
    QFETCH(QString, message);
    if (records)
        AddClients();
    auto query = Clients(open);
    TKWExcel excel;
    excel.DataSet = withQuery ? query.get() : nullptr;
    excel.ReportName = reportName;

    excel.ExportToExcel(ClientFields(), {});
    QCOMPARE(m_prompts->takeTexts(), QStringList{message});
    QVERIFY(m_opened.isEmpty());

    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("out.xlsx"));
    QVERIFY(!excel.ExportToFile(path, ClientFields(), {}));
    QCOMPARE(m_prompts->takeTexts(), QStringList{message});
    QVERIFY(!QFile::exists(path));
}

// Each footer pair holds a value and then a label. With a label, the label fills the first footer
// row and the value goes on the row below; without one, the value fills the first row. Field
// values are trimmed (" 13812345678 " becomes "13812345678"), while the footer value " 0.6 " keeps
// its spaces.
void ReportOutputTest::writesTheSheet_data()
{
    QTest::addColumn<bool>("serial");
    QTest::addColumn<TExcelFieldArray>("footers");
    QTest::addColumn<QStringList>("headings");
    QTest::addColumn<QList<QStringList>>("rows");

    // Footers go one column right of their index: under field i when the
    // serial column is there.
    const TExcelFieldArray footers{{},
                                   {},
                                   {QStringLiteral("3"), QString()},
                                   {QStringLiteral(" 0.6 "), QStringLiteral("合计")}};
    // With the serial column, footer index 2 lands under 电话 and index 3 under 订单编号; the NULL phone
    // of 王五 comes out empty.
    QTest::newRow("serial and footers")
        << true << footers << QStringList{"序号", "收件人", "空列", "电话", "订单编号"}
        << QList<QStringList>{{"1", "张三", "", "13812345678", "00012"},
                              {"2", "李四", "", "021-5555", "00013"},
                              {"3", "王五", "", "", "00014"},
                              {"", "", "", "3", "合计"},
                              {"", "", "", "", " 0.6 "}};
    QTest::newRow("fields only") << false << TExcelFieldArray{}
                                 << QStringList{"收件人", "空列", "电话", "订单编号"}
                                 << QList<QStringList>{{"张三", "", "13812345678", "00012"},
                                                       {"李四", "", "021-5555", "00013"},
                                                       {"王五", "", "", "00014"}};
}

void ReportOutputTest::writesTheSheet()
{
    QFETCH(bool, serial);
    QFETCH(TExcelFieldArray, footers);
    QFETCH(QStringList, headings);
    QFETCH(QList<QStringList>, rows);
    AddClients();
    auto query = Clients();
    // The record position is moved before the export so the test can check where the export leaves
    // it.
    query->SetRecNo(1);
    TKWExcel excel;
    excel.DataSet = query.get();
    // The padded name is trimmed for the file name, and its brackets become underscores in the
    // sheet name, as the sheetNames rows show.
    excel.ReportName = QStringLiteral(" 快递记录[3月] ");
    excel.ID = serial;

    excel.ExportToExcel(ClientFields(), footers);
    QCOMPARE(m_opened.size(), 1);
    const QString path = m_opened.first();
    QCOMPARE(path, excel.LastWorkbook());
    // Exported workbooks go to ViewingFolder, and LastWorkbook reports the same path the opener
    // received.
    QCOMPARE(QFileInfo(path).absolutePath(), QFileInfo(ViewingFolder()).absoluteFilePath());
    QCOMPARE(QFileInfo(path).fileName(), QStringLiteral("快递记录[3月].xlsx"));
    QCOMPARE(SheetName(path), QStringLiteral("快递记录_3月_"));
    const Sheet sheet = ReadSheet(path);
    QCOMPARE(sheet.columns, headings);
    QCOMPARE(sheet.rows, QList<SheetRow>(rows.cbegin(), rows.cend()));
    // The serial numbers are numbers, every value a text.
    const QHash<QString, CellInfo> cells = SheetCells(path);
    // A2 holds the first serial number and must have no type, so it is stored as a number.
    if (serial)
        QCOMPARE(cells.value(QStringLiteral("A2")).type, QString());
    QCOMPARE(cells.value(serial ? QStringLiteral("B3") : QStringLiteral("A3")).type, u"s");
    // The empty column writes no cell at all, so its first data cell is absent from the sheet XML.
    QVERIFY(!cells.contains(serial ? QStringLiteral("C2") : QStringLiteral("B2")));

    // The record set is left after its last record.
    QCOMPARE(query->RecNo(), 2);
    QVERIFY(query->Eof());
}

// Pins which values get the text number format "@". Per the table, a value gets it when it is
// longer than 8 bytes after trimming, with Chinese characters counting two, except a 10-byte value
// containing a point. Separately, `number` marks a general cell that is stored as a number rather
// than a shared string.
void ReportOutputTest::textFormatRule()
{
    struct Case
    {
        const char* value;
        bool text;
        bool number = false; // a general cell that reads as a number holds one
    };
    const Case cases[] = {
        {"13812345678", true},       // a mobile number: 11 characters
        {"123456789", true},         // 9 digits
        {"1234567890", true},        // 10 without a point
        {"12345.6789", false, true}, // 10 with a point
        {"1234567.890", true},       // 11, point or not
        {"12345678", false, true},   // exactly 8
        {" 12345678 ", false, true}, // 8 once trimmed
        {"张三李四王", true},        // 10 bytes: Chinese counts two
        {"张三李四", false},         // 8 bytes
        {"张三李四.5", false},       // 10 bytes with a point
        {"10", false, true},         // a charge: summed in the sheet
        {"-0.5", false, true},
        {"0", false, true},
        {"00012", false}, // leading zeros stay
        {"1,000", false}, // as typed, not a number
        {"1e3", false},
        {"+5", false},
        {".5", false},
        {"5.", false},
        {"0x1F", false},
    };
    QStringList values;
    // Ids start at 10 so each is two digits and the ORDER BY in Clients keeps array order: 20
    // cases give ids 10 to 29.
    for (int i = 0; i < int(std::size(cases)); ++i)
        values << QStringLiteral("('%1','%2')").arg(i + 10).arg(QString::fromUtf8(cases[i].value));
    QVERIFY(
        RunSQL(kDatabaseName,
               QStringLiteral("INSERT INTO KW_CLIENT_TABLE(CLIENT_RECORD_ID,TEXT_FIELD1) VALUES ") +
                   values.join(u',')));
    auto query = Clients();
    TKWExcel excel;
    excel.DataSet = query.get();
    excel.ReportName = kReport;
    // The serial column is on, so the values sit in column B and their serial numbers in column A.
    excel.ID = true;
    // Headings and labels are never formatted; footer values follow the rule.
    const QString longHeading = QStringLiteral("很长很长的一列标题");
    const TExcelFieldArray fields{{QStringLiteral("TEXT_FIELD1"), longHeading}};
    const TExcelFieldArray footers{
        {QStringLiteral("13812345678"), QStringLiteral("合计标签很长很长")},
        {QStringLiteral("12345678"), QString()}};
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("rule.xlsx"));
    QVERIFY(excel.ExportToFile(path, fields, footers));

    const QHash<QString, CellInfo> cells = SheetCells(path);
    for (int i = 0; i < int(std::size(cases)); ++i) {
        // Row i+2 because row 1 holds the headings; the first case is therefore B2.
        const CellInfo cell = cells.value(CellRef(i + 2, 2));
        QVERIFY2(cell.textFormat == cases[i].text, cases[i].value);
        // A value counts as a number exactly when its cell is not a shared string.
        QVERIFY2((cell.type == u"s") != cases[i].number, cases[i].value);
        QVERIFY(!cells.value(CellRef(i + 2, 1)).textFormat); // serial
    }
    // With 20 cases in rows 2 to 21, footerRow is 22, the first footer row.
    const int footerRow = int(std::size(cases)) + 2;
    // B1 is the long heading, which is never text-formatted despite its length.
    QVERIFY(!cells.value(CellRef(1, 2)).textFormat);
    // The label in B22 is not formatted, while the 11-character value below it in B23 is.
    QVERIFY(!cells.value(CellRef(footerRow, 2)).textFormat);
    QVERIFY(cells.value(CellRef(footerRow + 1, 2)).textFormat);
    // C22 holds "12345678"; at exactly 8 characters it stays general.
    QVERIFY(!cells.value(CellRef(footerRow, 3)).textFormat);
    const Sheet sheet = ReadSheet(path);
    // Sheet rows exclude the heading row and count from 0, so sheet row 22 is index 20.
    QCOMPARE(sheet.rows.value(footerRow - 2).value(1), QStringLiteral("合计标签很长很长"));
    QCOMPARE(sheet.rows.value(footerRow - 1).value(1), QStringLiteral("13812345678"));
    QCOMPARE(sheet.rows.value(footerRow - 2).value(2), QStringLiteral("12345678"));
}

void ReportOutputTest::openingAndWritingFailures()
{
    AddClients();
    auto query = Clients();
    TKWExcel excel;
    excel.DataSet = query.get();
    excel.ReportName = kReport;

    // No program for .xlsx: the message says where the workbook is.
    m_openerWorks = false;
    // With the opener failing, the workbook is still written in full (three rows) and the message
    // ends with its path.
    excel.ExportToExcel(ClientFields(), {});
    QCOMPARE(m_opened.size(), 1);
    QCOMPARE(m_prompts->takeTexts(),
             QStringList{QStringLiteral("必须安装Microsoft Excel才能将数据导出到Excel中 \n") +
                         m_opened.first()});
    QCOMPARE(ReadSheet(m_opened.first()).rows.size(), 3);
    // An earlier workbook may still be open: the next one gets its own name.
    m_openerWorks = true;
    excel.ExportToExcel(ClientFields(), {});
    QCOMPARE(m_opened.size(), 2);
    // The first workbook is only deleted in cleanup, so it still exists and the second export is
    // named with "(2)".
    QCOMPARE(QFileInfo(m_opened.last()).fileName(), QStringLiteral("快递记录(2).xlsx"));

    // A field the record set lacks: nothing written, nothing opened, the
    // file that was there is kept.
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("list.xlsx"));
    QFile old(path);
    QVERIFY(old.open(QIODevice::WriteOnly));
    old.write("old");
    old.close();
    TExcelFieldArray wrong = ClientFields();
    wrong << TExcelFieldName{QStringLiteral("NO_SUCH_FIELD"), QStringLiteral("无")};
    // The message names the field the record set lacks, and the return value is false.
    QVERIFY(!excel.ExportToFile(path, wrong, {}));
    QCOMPARE(m_prompts->takeTexts(),
             QStringList{QStringLiteral("Excel打开过程发生错误\n没有字段: NO_SUCH_FIELD")});
    excel.ExportToExcel(wrong, {});
    // ExportToExcel with the same bad fields shows one message and hands no new path to the
    // opener.
    QCOMPARE(m_prompts->takeTexts().size(), 1);
    QCOMPARE(m_opened.size(), 2);
    QVERIFY(old.open(QIODevice::ReadOnly));
    QCOMPARE(old.readAll(), QByteArray("old"));
    old.close();
    QCOMPARE(dir.path(), QFileInfo(path).absolutePath());
    // Hidden files are listed too, so no partly written or temporary file may remain beside
    // list.xlsx.
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{"list.xlsx"});

    // A folder that is not there.
    QVERIFY(
        !excel.ExportToFile(dir.filePath(QStringLiteral("gone/list.xlsx")), ClientFields(), {}));
    const QStringList texts = m_prompts->takeTexts();
    QCOMPARE(texts.size(), 1);
    QVERIFY2(texts.first().startsWith(QStringLiteral("Excel打开过程发生错误\n")),
             qPrintable(texts.first()));

    // Writing over the old file replaces it whole.
    QVERIFY(excel.ExportToFile(path, ClientFields(), {}));
    // The old three-byte file is now a readable workbook whose first heading is 收件人.
    QCOMPARE(ReadSheet(path).columns.value(0), QStringLiteral("收件人"));
}

void ReportOutputTest::sheetNames_data()
{
    QTest::addColumn<QString>("report");
    QTest::addColumn<QString>("sheet");
    QTest::newRow("plain") << "员工列表"
                           << "员工列表";
    QTest::newRow("forbidden characters") << "a[b]c:d*e?f/g\\h"
                                          << "a_b_c_d_e_f_g_h";
    QTest::newRow("too long") << QString(40, u'表') << QString(31, u'表');
    QTest::newRow("apostrophes at the ends") << "'O'Brien'"
                                             << "O'Brien";
    QTest::newRow("control characters trimmed") << "\t清单\r\n"
                                                << "清单";
}

void ReportOutputTest::sheetNames()
{
    QFETCH(QString, report);
    QFETCH(QString, sheet);
    QCOMPARE(SheetNameFor(report), sheet);
}

void ReportOutputTest::footerTextOfGrid_data()
{
    // The footer for a field comes from its FooterKind in the fields data: @Sum of 0.1, 0.2 and
    // 0.3 gives "0.6", and @Count over three records gives "3". Field names match in any case. A
    // field with no kind, or not among the shown columns, gives an empty text. A field shown twice
    // still gives its value, and a grid of a single column gives none.
    QTest::addColumn<QStringList>("columns");
    QTest::addColumn<QString>("field");
    QTest::addColumn<QString>("footer");
    const QStringList three{"CLIENT_NAME", "FAST_MONEY", "CLIENT_ORDER_ID"};
    QTest::newRow("sum") << three << "FAST_MONEY"
                         << "0.6";
    QTest::newRow("count") << three << "CLIENT_ORDER_ID"
                           << "3";
    QTest::newRow("name in another case") << three << "fast_money"
                                          << "0.6";
    QTest::newRow("no footer") << three << "CLIENT_NAME"
                               << "";
    QTest::newRow("not shown") << three << "CLIENT_PHONE"
                               << "";
    QTest::newRow("shown twice") << QStringList{"CLIENT_NAME", "FAST_MONEY", "FAST_MONEY"}
                                 << "FAST_MONEY"
                                 << "0.6";
    QTest::newRow("single column") << QStringList{"FAST_MONEY"} << "FAST_MONEY"
                                   << "";
}

void ReportOutputTest::footerTextOfGrid()
{
    QFETCH(QStringList, columns);
    QFETCH(QString, field);
    QFETCH(QString, footer);
    AddClients();
    // The grid is built on the closed record set, its fields data is set, and only then is the
    // data opened, which is the order the grid expects here.
    auto query = Clients(false);
    TKWNDBGrid grid(query.get());
    TFieldsData money{QStringLiteral("FAST_MONEY"), QStringLiteral("快递费用"), 10};
    money.FooterKind = QStringLiteral("@Sum");
    money.DataType = QStringLiteral("N");
    TFieldsData order{QStringLiteral("CLIENT_ORDER_ID"), QStringLiteral("订单编号"), 10};
    order.FooterKind = QStringLiteral("@Count");
    TFieldsData name{QStringLiteral("CLIENT_NAME"), QStringLiteral("收件人"), 10};
    grid.SetFieldsData({name, money, order});
    query->OpenData();
    // pinColumns limits the grid to the listed columns; the count check confirms the footer lookup
    // runs on exactly those.
    grid.model()->pinColumns(columns);
    QCOMPARE(grid.model()->columnCount(), columns.size());
    QCOMPARE(GetFooterText(grid, field), footer);
}

void ReportOutputTest::pageMoves_data()
{
    // Each step is either a button caption or a key name from the table in pageMoves. Moves stop
    // at the first and last page, so "past the last" and "before the first" leave the page
    // unchanged.
    QTest::addColumn<int>("pages");
    QTest::addColumn<QStringList>("steps"); // captions, or keys by name
    QTest::addColumn<int>("page");
    QTest::addColumn<QString>("status");
    QTest::newRow("next") << 3 << QStringList{"下一页"} << 2 << "总共3页, 第2页";
    QTest::newRow("last") << 3 << QStringList{"末一页"} << 3 << "总共3页, 第3页";
    QTest::newRow("past the last") << 3 << QStringList{"末一页", "下一页"} << 3 << "总共3页, 第3页";
    QTest::newRow("before the first") << 3 << QStringList{"前一页"} << 1 << "总共3页, 第1页";
    QTest::newRow("back to the first")
        << 3 << QStringList{"末一页", "前一页", "第一页"} << 1 << "总共3页, 第1页";
    QTest::newRow("keys") << 3 << QStringList{"PageDown", "PageDown", "PageUp"} << 2
                          << "总共3页, 第2页";
    QTest::newRow("end and home keys") << 3 << QStringList{"End"} << 3 << "总共3页, 第3页";
    QTest::newRow("home key") << 3 << QStringList{"End", "Home"} << 1 << "总共3页, 第1页";
    QTest::newRow("one page: next") << 1 << QStringList{"下一页"} << 1 << "总共1页, 第1页";
    QTest::newRow("one page: last")
        << 1 << QStringList{"末一页", "PageDown"} << 1 << "总共1页, 第1页";
}

void ReportOutputTest::pageMoves()
{
    QFETCH(int, pages);
    QFETCH(QStringList, steps);
    QFETCH(int, page);
    QFETCH(QString, status);
    OpenPreview preview(pages);
    QVERIFY(preview.active);
    // Before any step, the title, the status text and the page actually painted must all show page
    // 1.
    QCOMPARE(preview.form->windowTitle(), QStringLiteral("打印预览窗口"));
    QCOMPARE(preview.form->StatusText(), QStringLiteral("总共%1页, 第1页").arg(pages));
    QCOMPARE(preview.shownPage(), 1);
    const QHash<QString, Qt::Key> keys{{"PageUp", Qt::Key_PageUp},
                                       {"PageDown", Qt::Key_PageDown},
                                       {"Home", Qt::Key_Home},
                                       {"End", Qt::Key_End}};
    // Key names are sent as key presses to the form; anything else is looked up as a button
    // caption and clicked.
    for (const QString& step : steps) {
        if (keys.contains(step))
            QTest::keyClick(preview.form, keys[step]);
        else
            ButtonOf(preview.form, step)->click();
    }
    // The page number, the status text and the page that is painted must agree after the moves.
    QCOMPARE(preview.form->CurrentPage(), page);
    QCOMPARE(preview.form->StatusText(), status);
    QCOMPARE(preview.shownPage(), page);
    QCOMPARE(preview.form->findChild<QStatusBar*>(QStringLiteral("sbarPrint"))->isVisible(), true);
}

// With the current page already 1, an added page leaves it there and updates the total; when page
// 2 is shown and a third is added, the view returns to page 1. The count is raised before
// OnPageAdded because the form reads PageCount.
void ReportOutputTest::addedPagesKeepPageOne()
{
    OpenPreview preview(1);
    ButtonOf(preview.form, QStringLiteral("下一页"))->click();
    QCOMPARE(preview.form->CurrentPage(), 1);
    preview.pages->count = 2;
    preview.pages->OnPageAdded(2);
    QCOMPARE(preview.form->StatusText(), QStringLiteral("总共2页, 第1页"));
    ButtonOf(preview.form, QStringLiteral("下一页"))->click();
    QCOMPARE(preview.form->CurrentPage(), 2);
    preview.pages->count = 3;
    preview.pages->OnPageAdded(3);
    QCOMPARE(preview.form->CurrentPage(), 1);
    QCOMPARE(preview.form->StatusText(), QStringLiteral("总共3页, 第1页"));
    QCOMPARE(preview.shownPage(), 1);
    ButtonOf(preview.form, QStringLiteral("末一页"))->click();
    QCOMPARE(preview.form->StatusText(), QStringLiteral("总共3页, 第3页"));
}

void ReportOutputTest::closing_data()
{
    // Three ways to close: the Escape key, the F4 key, and the button captioned "F4 关闭".
    QTest::addColumn<QString>("how");
    QTest::newRow("Esc") << "Esc";
    QTest::newRow("F4") << "F4";
    QTest::newRow("button") << "F4 关闭";
}

void ReportOutputTest::closing()
{
    QFETCH(QString, how);
    OpenPreview preview(2);
    QVERIFY(preview.active);
    if (how == u"Esc")
        QTest::keyClick(preview.form, Qt::Key_Escape);
    else if (how == u"F4")
        QTest::keyClick(preview.form, Qt::Key_F4);
    else
        ButtonOf(preview.form, how)->click();
    // Closing defers deletion of the form, so the deferred delete is delivered before checking
    // that the QPointer is null.
    FreeDeletedWindows();
    QVERIFY(preview.form.isNull());
    // The pages no longer call into the freed window.
    QVERIFY(!preview.pages->OnPageAdded);
}

// While the export button is hidden, no key, shortcut or menu action may start an export; if one
// did, a "没有数据源" prompt would show up.
void ReportOutputTest::hiddenExportIsOutOfReach()
{
    OpenPreview preview(2);
    QVERIFY(preview.active);
    // Any export would say "没有数据源": no record set is given.
    for (int key = Qt::Key_F1; key <= Qt::Key_F12; ++key)
        if (key != Qt::Key_F4 && key != Qt::Key_F11)
            QTest::keyClick(preview.form, Qt::Key(key));
    for (Qt::Key key : {Qt::Key_E, Qt::Key_X, Qt::Key_S, Qt::Key_P, Qt::Key_Return})
        QTest::keyClick(preview.form, key, Qt::ControlModifier);
    QTest::keyClick(preview.form, Qt::Key_Return);
    for (QMenu* menu : preview.form->findChildren<QMenu*>())
        for (QAction* action : menu->actions())
            action->trigger();
    QVERIFY(!preview.form.isNull());
    // shown is read without taking the texts; any text would also make cleanup fail.
    QCOMPARE(m_prompts->shown.size(), 0);
    for (QAbstractButton* b : preview.form->findChildren<QAbstractButton*>())
        if (b->text() == u"导到Excel")
            QVERIFY(!b->isVisible());

    // Once made visible, the same button does start an export and gives the no-source message.
    preview.form->SetExcelVisible(true);
    ButtonOf(preview.form, QStringLiteral("导到Excel"))->click();
    QCOMPARE(m_prompts->takeTexts(), QStringList{QStringLiteral("没有数据源")});
}

void ReportOutputTest::exportFromPreview()
{
    // Rows are inserted out of id order to show that the export follows the query's ORDER BY.
    QVERIFY(RunSQL(kDatabaseName,
                   QStringLiteral("INSERT INTO SYS_USER_TABLE(USE_ID,USE_NAME,STOP_RIGHT,NOTE,"
                                  "CREATE_DATE) VALUES ('A02','李四','停用',NULL,'2024-03-06'),"
                                  "('A01','张三','有效','仓库 ','2024-03-05')")));
    TKWQuery users;
    users.DatabaseName = kDatabaseName;
    users.SQL = QStringLiteral("SELECT * FROM SYS_USER_TABLE ORDER BY USE_ID");
    users.OpenData();
    OpenPreview preview(1);
    // What the user list gives its preview.
    preview.form->ExcelSerial = true;
    preview.form->SetExcelVisible(true);
    preview.form->KWExcel->DataSet = &users;
    preview.form->KWExcel->ReportName = QStringLiteral("员工列表");
    preview.form->ExcelFields = {{QStringLiteral("USE_ID"), QStringLiteral("员工编号")},
                                 {QStringLiteral("USE_NAME"), QStringLiteral("员工姓名")},
                                 {QStringLiteral("STOP_RIGHT"), QStringLiteral("登陆权限")},
                                 {QStringLiteral("NOTE"), QStringLiteral("备注")},
                                 {QStringLiteral("CREATE_DATE"), QStringLiteral("建档日期")}};
    ButtonOf(preview.form, QStringLiteral("导到Excel"))->click();
    QCOMPARE(m_opened.size(), 1);
    QCOMPARE(QFileInfo(m_opened.first()).fileName(), QStringLiteral("员工列表.xlsx"));
    const Sheet sheet = ReadSheet(m_opened.first());
    QCOMPARE(sheet.columns,
             (QStringList{"序号", "员工编号", "员工姓名", "登陆权限", "备注", "建档日期"}));
    // The NOTE '仓库 ' is trimmed to "仓库", and the NULL note becomes an empty cell.
    QCOMPARE(sheet.rows, (QList<SheetRow>{{"1", "A01", "张三", "有效", "仓库", "2024-03-05"},
                                          {"2", "A02", "李四", "停用", "", "2024-03-06"}}));
}

void ReportOutputTest::zoom()
{
    OpenPreview preview(1);
    QVERIFY(QTest::qWaitForWindowExposed(preview.form));
    const double dpi = preview.form->screen()->logicalDotsPerInchX();
    // The margins are whatever the page view's minimum width holds beyond the page itself at the
    // current zoom; at 96 dpi a 148 mm page is 148/25.4*96 ≈ 559 px at 100%.
    const int margins = preview.form->PageView()->minimumWidth() -
                        qRound(148 / 25.4 * dpi * preview.form->Zoom() / 100);
    auto pageWidth = [&] { return preview.form->PageView()->minimumWidth() - margins; };
    QCOMPARE(preview.form->Zoom(), 100);
    QCOMPARE(pageWidth(), qRound(148 / 25.4 * dpi)); // true size

    // Ctrl+Up and Ctrl+Down change the zoom by 1 percent; at 96 dpi, 101% gives about 565 px.
    QTest::keyClick(preview.form, Qt::Key_Up, Qt::ControlModifier);
    QCOMPARE(preview.form->Zoom(), 101);
    QCOMPARE(pageWidth(), qRound(148 / 25.4 * dpi * 1.01));
    QTest::keyClick(preview.form, Qt::Key_Down, Qt::ControlModifier);
    QTest::keyClick(preview.form, Qt::Key_Down, Qt::ControlModifier);
    QCOMPARE(preview.form->Zoom(), 99);

    // The whole page fits, and one step more would not.
    ButtonOf(preview.form, QStringLiteral("整页显示"))->click();
    const QSize room = preview.form->findChild<QScrollArea*>()->viewport()->size();
    const QSize fitted = preview.form->PageView()->minimumSize();
    QVERIFY2(fitted.width() <= room.width() && fitted.height() <= room.height(),
             qPrintable(QStringLiteral("%1 in %2").arg(fitted.height()).arg(room.height())));
    QTest::keyClick(preview.form, Qt::Key_Up, Qt::ControlModifier);
    const QSize larger = preview.form->PageView()->minimumSize();
    QVERIFY(larger.width() > room.width() || larger.height() > room.height());

    ButtonOf(preview.form, QStringLiteral("按1:1显示"))->click();
    QCOMPARE(preview.form->Zoom(), 100);
    // SetZoom clamps its argument to the range 10 to 400.
    preview.form->SetZoom(100000);
    QCOMPARE(preview.form->Zoom(), 400);
    preview.form->SetZoom(-5);
    QCOMPARE(preview.form->Zoom(), 10);
}

namespace {

// A printer that keeps what it was asked to print.
class RecordingPrinter : public PrinterBackend
{
public:
    // Offers one printer, which is also the default, and reports an empty queue.
    QStringList printerNames() override { return {QStringLiteral("柜台打印机")}; }
    QString defaultPrinter() override { return printerNames().first(); }
    int queueLength(const QString&) override { return 0; }
    // Returns no job; only printPages is expected to be used by the preview's printing.
    std::unique_ptr<PrintJob> beginJob(const QString&, const QSizeF&) override { return {}; }
    bool printPages(const QString& title, const QSizeF& paperMm, int pageCount,
                    const PaintPage&) override
    {
        // Each job is stored as title, paper size in mm and page count, for example "员工列表 148x105
        // 3".
        jobs << QStringLiteral("%1 %2x%3 %4")
                    .arg(title)
                    .arg(paperMm.width())
                    .arg(paperMm.height())
                    .arg(pageCount);
        return true;
    }
    QStringList jobs;
};

} // namespace

void ReportOutputTest::printsAndSavesPdf()
{
    RecordingPrinter printer;
    // The guard installs the recording printer for the rest of the test.
    PrinterBackendGuard guard(&printer);
    OpenPreview preview(3);
    QVERIFY(preview.active);
    // The F11 key and the "F11 打印" button each print once, giving two identical jobs.
    QTest::keyClick(preview.form, Qt::Key_F11);
    ButtonOf(preview.form, QStringLiteral("F11 打印"))->click();
    QCOMPARE(printer.jobs, QStringList(2, QStringLiteral("员工列表 148x105 3")));

    QTemporaryDir dir;
    // Queued answers for the two save dialogs: an empty path stands for cancelling, then a name
    // without extension, saved as 员工.pdf.
    m_prompts->paths << QString() << dir.filePath(QStringLiteral("员工"));
    ButtonOf(preview.form, QStringLiteral("保存PDF"))->click(); // cancelled
    QVERIFY(QDir(dir.path()).isEmpty());
    ButtonOf(preview.form, QStringLiteral("保存PDF"))->click();
    const QString pdf = PdfText(dir.filePath(QStringLiteral("员工.pdf")));
    // The header text is drawn once per page, so three pages give three matches.
    QVERIFY2(pdf.count(QStringLiteral("快递记录清单")) == 3, qPrintable(pdf));
}

void ReportOutputTest::userListPageTexts()
{
    QVERIFY(RunSQL(kDatabaseName,
                   QStringLiteral("INSERT INTO SYS_USER_TABLE(USE_ID,USE_NAME,STOP_RIGHT,"
                                  "CREATE_DATE) VALUES ('A01','张三','有效','2024-03-05')")));
    TKWQuery users;
    users.DatabaseName = kDatabaseName;
    users.SQL = QStringLiteral("SELECT * FROM SYS_USER_TABLE ORDER BY USE_ID");
    users.OpenData();
    // PreviewUserList gives no handle to its form, so the visible top-level TPrevForm is looked up
    // instead.
    PreviewUserList(users, nullptr);
    TPrevForm* preview = nullptr;
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* form = qobject_cast<TPrevForm*>(w); form && form->isVisible())
            preview = form;
    QVERIFY(preview);
    QTemporaryDir dir;
    m_prompts->paths << dir.filePath(QStringLiteral("用户"));
    ButtonOf(preview, QStringLiteral("保存PDF"))->click();
    // The form is closed and actually destroyed before the PDF is read, so no window outlives the
    // test.
    preview->close();
    FreeDeletedWindows();
    const QString pdf = PdfText(dir.filePath(QStringLiteral("用户.pdf")));
    // One page: its count, number and the day of printing once each.
    QCOMPARE(pdf.count(QStringLiteral("打印日期")), 1);
    for (const char* text : {"用户列表", "张三", "共:1页", "第:1页", "打印日期:"})
        QVERIFY2(pdf.contains(QString::fromUtf8(text)), qPrintable(pdf));
}

// The preview fills the available screen area and stays on top. Its page view shows white paper on
// a grey border, and the painted page is the one moved to.
void ReportOutputTest::paperOnGrey()
{
    OpenPreview preview(3);
    QVERIFY(QTest::qWaitForWindowExposed(preview.form));
    const QScreen* screen = preview.form->screen();
    QCOMPARE(preview.form->frameGeometry(), screen->availableGeometry());
    QVERIFY(preview.form->windowFlags() & Qt::WindowStaysOnTopHint);
    ButtonOf(preview.form, QStringLiteral("下一页"))->click();

    const QImage view = preview.form->PageView()->grab().toImage();
    // The page view is 32 px larger than the paper in each direction, 16 px on every side, and the
    // paper is centred in the grabbed image.
    const QSize paper = preview.form->PageView()->minimumSize() - QSize(32, 32);
    const QPoint paperTopLeft((view.width() - paper.width()) / 2,
                              (view.height() - paper.height()) / 2);
    // Two pixels in from the corner lie on the grey border, while three pixels inside the paper's
    // corner must be pure white.
    QVERIFY(view.pixelColor(2, 2) != QColor(Qt::white));
    QCOMPARE(view.pixelColor(paperTopLeft + QPoint(3, 3)), QColor(Qt::white));
    // The page's own number sits in the middle of the paper.
    bool ink = false;
    const QPoint centre = paperTopLeft + QPoint(paper.width() / 2, paper.height() / 2);
    // Scans 41 pixels along the centre row for a dark one, since the large page number is drawn
    // centred on the paper.
    for (int dx = -20; dx <= 20 && !ink; ++dx)
        ink = view.pixelColor(centre + QPoint(dx, 0)).lightness() < 128;
    QVERIFY(ink);
    // Index 1 is the second page, the one moved to with "下一页".
    QCOMPARE(preview.pages->painted.last(), 1);

    // For a look by eye: KWFAST_PREVIEW_SHOT=/tmp/preview.png
    const QString shot = qEnvironmentVariable("KWFAST_PREVIEW_SHOT");
    if (!shot.isEmpty())
        QVERIFY(preview.form->grab().save(shot));
}

// Creates the application object that the widget tests need and runs every private slot in order.
QTEST_MAIN(ReportOutputTest)
#include "tst_report_output.moc"
