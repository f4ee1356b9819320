// Lays out a list report of 10 000 shipment records of 8 columns and writes
// it to a PDF file, then exports the same records from a record set to
// .xlsx. Ends with `report_pages_per_s=… export_rows_per_s=…`.
#include "bench_setup.h"

#include "data/connection.h"
#include "data/record_set.h"
#include "reports/excel_export.h"
#include "reports/page_output.h"
#include "reports/report_run.h"

#include <QSqlDatabase>
#include <QSqlQuery>

#include <QApplication>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QTemporaryDir>
#include <cstdio>

namespace {

// A smaller run for profiling: BENCH_REPORT_RECORDS=500.
const int kRecords = qEnvironmentVariableIntValue("BENCH_REPORT_RECORDS") > 0
                         ? qEnvironmentVariableIntValue("BENCH_REPORT_RECORDS")
                         : 10000;

// Rows made up in memory, as a record set would give them.
class GeneratedRecords : public ReportRecords
{
public:
    explicit GeneratedRecords(int count) : m_count(count) {}
    int Count() const override { return m_count; }
    // Every field is computed from the row number alone, so repeated calls give the same text and
    // the PDF and the table below see identical data. For row 5: ID is "SF100000005", DATE is
    // 2024-01-06, NAME is the second entry in names, and PHONE is "139" followed by 10000000 + 35.
    // MONEY is 8 + 5 × 0.5 = "10.50" and WEIGHT is 0.2 + 5 × 0.1 = "0.7". Any other field name
    // gives an empty string.
    QString Text(int row, const QString& field) const override
    {
        // These lists are function-local statics, so they are built only on the first call.
        static const QStringList names{QStringLiteral("张三"), QStringLiteral("李四丰"),
                                       QStringLiteral("王五"), QStringLiteral("欧阳晓明")};
        static const QStringList cities{QStringLiteral("上海市徐汇区漕溪北路88号圣爱大厦1808室"),
                                        QStringLiteral("北京市朝阳区建国路甲6号"),
                                        QStringLiteral("广州市天河区体育西路191号"),
                                        QStringLiteral("成都市武侯区人民南路四段")};
        static const QStringList couriers{QStringLiteral("顺丰速运"), QStringLiteral("圆通速递"),
                                          QStringLiteral("中通快递")};
        if (field == QLatin1String("ID"))
            return QStringLiteral("SF%1").arg(100000000 + row);
        // Taking row % 366 keeps every date inside 2024, which is a leap year of 366 days.
        if (field == QLatin1String("DATE"))
            return QDate(2024, 1, 1).addDays(row % 366).toString(QStringLiteral("yyyy-MM-dd"));
        if (field == QLatin1String("NAME"))
            return names.at(row % names.size());
        // The expression is evaluated as (row * 7) % 90000000 before adding 10000000, which keeps
        // the suffix at eight digits.
        if (field == QLatin1String("PHONE"))
            return QStringLiteral("139%1").arg(10000000 + row * 7 % 90000000);
        if (field == QLatin1String("ADDRESS"))
            return cities.at(row % cities.size());
        if (field == QLatin1String("COURIER"))
            return couriers.at(row % couriers.size());
        if (field == QLatin1String("MONEY"))
            return QString::number(8 + row % 50 * 0.5, 'f', 2);
        if (field == QLatin1String("WEIGHT"))
            return QString::number(0.2 + row % 30 * 0.1, 'f', 1);
        return {};
    }

private:
    // m_count is the row count that Count reports.
    int m_count;
};

// Builds a print field from only a name and a caption; every other member keeps its default.
TPrintFields field(const char* name, const QString& caption)
{
    TPrintFields f;
    f.FieldName = QString::fromLatin1(name);
    f.Caption = caption;
    return f;
}

} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    // The temporary folder holds the PDF, the .xlsx file and the database, and it is removed when
    // main returns.
    QTemporaryDir out;

    const TPrintFieldsArray fields{
        field("ID", QStringLiteral("运单号")),    field("DATE", QStringLiteral("日期")),
        field("NAME", QStringLiteral("收件人")),  field("PHONE", QStringLiteral("电话")),
        field("ADDRESS", QStringLiteral("地址")), field("COURIER", QStringLiteral("快递公司")),
        field("MONEY", QStringLiteral("运费")),   field("WEIGHT", QStringLiteral("重量"))};
    ReportTemplate report = DefaultListReport(QStringLiteral("快递记录"), fields);
    // first() requires DefaultListReport to have produced at least one footer cell; this line
    // replaces that cell's text.
    report.footer.cells.first().text = QStringLiteral("共 [计数] 条, 运费 [合计:运费] 元");
    const GeneratedRecords records(kRecords);

    QElapsedTimer timer;
    timer.start();
    // The timer spans both layout and PDF writing. layOutMs records the first part, and seconds at
    // 272 covers both.
    ReportDocument document(report, fields, records, QStringLiteral("凯维贸易有限公司"), true);
    document.LayOut();
    const double layOutMs = timer.nsecsElapsed() / 1e6;
    const QString file = out.filePath(QStringLiteral("report.pdf"));
    QString error;
    if (!WritePagesPdf(document, file, &error)) {
        std::fprintf(stderr, "%s\n", qPrintable(error));
        return 1;
    }
    const double seconds = timer.nsecsElapsed() / 1e9;
    std::printf("%d records, %d pages in %.2f s (layout %.1f ms), %lld KB\n", kRecords,
                document.PageCount(), seconds, layOutMs,
                static_cast<long long>(QFileInfo(file).size() / 1024));
    // Pages per second is measured over layout plus writing, not over writing alone.
    const double pagesPerSecond = document.PageCount() / seconds;

    // The same rows in the shipment table, exported as the main window does.
    if (!OpenBenchDatabase(out, false))
        return 1;
    // From here on, any message shown makes main return 1 at 324.
    CountingPrompter prompts;
    SetPrompter(&prompts);
    {
        // The same generated rows are inserted in one transaction, committed at 299.
        QSqlDatabase db = QSqlDatabase::database(kDatabaseName);
        db.transaction();
        QSqlQuery insert(db);
        insert.prepare(QStringLiteral(
            "INSERT INTO KW_CLIENT_TABLE(CLIENT_RECORD_ID,CLIENT_ORDER_ID,CLIENT_ORDER_DATE,"
            "CLIENT_NAME,CLIENT_HANDSET_PHONE,CLIENT_ADD,FAST_NAME,FAST_MONEY,TEXT_NOTE) "
            "VALUES(?,?,?,?,?,?,?,?,?)"));
        for (int row = 0; row < kRecords; ++row) {
            // Record ids are 260000000000 + row, which stay 12 digits for any realistic count.
            // That makes text order match row order, so the ORDER BY at 302 gives row order
            // whatever the column type is.
            insert.addBindValue(QString::number(260000000000LL + row));
            // The six texts fill CLIENT_ORDER_ID through FAST_NAME in the INSERT's order: ID, then
            // DATE, NAME, PHONE, ADDRESS and COURIER.
            for (const char* f : {"ID", "DATE", "NAME", "PHONE", "ADDRESS", "COURIER"})
                insert.addBindValue(records.Text(row, QString::fromLatin1(f)));
            // MONEY is bound as a number for FAST_MONEY, and WEIGHT goes into TEXT_NOTE, matching
            // that column's caption in `columns` below.
            insert.addBindValue(records.Text(row, QStringLiteral("MONEY")).toDouble());
            insert.addBindValue(records.Text(row, QStringLiteral("WEIGHT")));
            insert.exec();
        }
        db.commit();
    }
    TKWQuery query;
    // The record set is opened from an explicit SQL statement rather than from a table name, so
    // the export follows the ORDER BY.
    query.SQL = QStringLiteral("SELECT * FROM KW_CLIENT_TABLE ORDER BY CLIENT_RECORD_ID");
    query.OpenData();
    // Each pair is a field name and its column caption, listed in the order the columns are
    // exported.
    const TExcelFieldArray columns{{QStringLiteral("CLIENT_ORDER_ID"), QStringLiteral("运单号")},
                                   {QStringLiteral("CLIENT_ORDER_DATE"), QStringLiteral("日期")},
                                   {QStringLiteral("CLIENT_NAME"), QStringLiteral("收件人")},
                                   {QStringLiteral("CLIENT_HANDSET_PHONE"), QStringLiteral("电话")},
                                   {QStringLiteral("CLIENT_ADD"), QStringLiteral("地址")},
                                   {QStringLiteral("FAST_NAME"), QStringLiteral("快递公司")},
                                   {QStringLiteral("FAST_MONEY"), QStringLiteral("运费")},
                                   {QStringLiteral("TEXT_NOTE"), QStringLiteral("重量")}};
    TKWExcel excel;
    // The exporter reads rows through this pointer, so `query` must stay alive until ExportToFile
    // returns.
    excel.DataSet = &query;
    excel.ReportName = QStringLiteral("快递记录");
    excel.ID = true;
    timer.start();
    if (!excel.ExportToFile(out.filePath(QStringLiteral("records.xlsx")), columns, {}))
        return 1;
    const double exportSeconds = timer.nsecsElapsed() / 1e9;
    std::printf("%d rows exported in %.2f s\n", query.RecordCount(), exportSeconds);
    std::printf("report_pages_per_s=%.0f export_rows_per_s=%.0f\n", pagesPerSecond,
                query.RecordCount() / exportSeconds);
    CloseSession();
    return prompts.shown > 0 ? 1 : 0;
}
