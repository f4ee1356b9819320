// Measures reading a 10 000-row, 14-column workbook (Chinese texts,
// numbers, dates) and importing it into an empty database through the
// import loop the window uses. Ends with `rows_per_s=… read_rows_per_s=…`.
// A workbook the reader refuses (a zip bomb, say) ends with the time the
// refusal took and the peak memory: `refused_in_s=… peak_rss_mb=…`.
// To compare with a spreadsheet program on the same file:
//   BENCH_IMPORT_FILE=f.xlsx bench_import;  time soffice --headless --convert-to csv f.xlsx
#include "bench_server.h"
#include "bench_setup.h"

#include "app/main_form.h"
#include "data/connection.h"
#include "data/helpers.h"
#include "import/record_import.h"
#include "model/field_catalogue.h"
#include "platform/clock.h"
#include "session/app_globals.h"
#include "sheets/sheet_reader.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>
#include <sys/resource.h>
#include <vector>
#include <xlsxwriter.h>

namespace {

// Writes a generated workbook with libxlsxwriter unless BENCH_IMPORT_FILE names one, reads its
// first sheet kReads times, then imports the sheet from the last read. It opens a bench database,
// logs on a user, builds a field-to-caption mapping from the catalogue and runs RecordImport on
// the shown main window's records. A refused read ends the run at once with its time and peak
// memory. The exit status is 0 only when no row failed and no prompt was counted.
constexpr int kRows = 10000;
constexpr int kReads = 3;

// Fourteen captions, written as row 0 in this order; writeWorkbook fills the columns beneath them
// in the same order.
const char* const kHeader[] = {"订单编号", "订单日期", "收件人",   "收件单位", "收件手机",
                               "收件电话", "收件邮编", "收件省份", "收件城市", "快递名称",
                               "快递单号", "快递费用", "收件地址", "备注"};
const char* const kNames[] = {"张伟", "王芳", "李娜", "刘洋", "陈静", "杨磊", "赵敏", "黄强"};
// Row r uses kCities[r % 3], so row 4 gets 上海/上海.
const char* const kCities[][2] = {{"浙江", "杭州"}, {"上海", "上海"}, {"广东", "广州"}};

bool writeWorkbook(const QString& path)
{
    lxw_workbook* book = workbook_new(path.toLocal8Bit().constData());
    if (!book)
        return false;
    lxw_worksheet* sheet = workbook_add_worksheet(book, nullptr);
    lxw_format* date = workbook_add_format(book);
    format_set_num_format(date, "yyyy-mm-dd");
    for (int c = 0; c < 14; ++c)
        worksheet_write_string(sheet, 0, lxw_col_t(c), kHeader[c], nullptr);
    for (int r = 1; r <= kRows; ++r) {
        const auto row = lxw_row_t(r);
        // A fixed prefix plus the row padded to six digits, so row 7 gives 2026000007. The same id
        // is written again as the waybill number in column 10.
        const QByteArray id = QStringLiteral("2026%1").arg(r, 6, 10, QLatin1Char('0')).toUtf8();
        const auto* city = kCities[r % 3];
        const QByteArray phone = QStringLiteral("139%1").arg(r, 8, 10, QLatin1Char('0')).toUtf8();
        const QByteArray address =
            QStringLiteral("%1市中山路%2号").arg(QString::fromUtf8(city[1])).arg(r).toUtf8();
        // Month 1 + r % 12 and day 1 + r % 28 keep every date valid, since no month has fewer than
        // 28 days.
        lxw_datetime day{2026, 1 + r % 12, 1 + r % 28, 0, 0, 0};
        worksheet_write_string(sheet, row, 0, id.constData(), nullptr);
        worksheet_write_datetime(sheet, row, 1, &day, date);
        worksheet_write_string(sheet, row, 2, kNames[r % 8], nullptr);
        worksheet_write_string(sheet, row, 3, "凯维贸易有限公司", nullptr);
        worksheet_write_string(sheet, row, 4, phone.constData(), nullptr);
        worksheet_write_string(sheet, row, 5, "0571-88888888", nullptr);
        worksheet_write_string(sheet, row, 6, "310000", nullptr);
        worksheet_write_string(sheet, row, 7, city[0], nullptr);
        worksheet_write_string(sheet, row, 8, city[1], nullptr);
        worksheet_write_string(sheet, row, 9, "顺丰速运", nullptr);
        worksheet_write_string(sheet, row, 10, id.constData(), nullptr);
        // Fees run from 10 to 34.5 in steps of 0.5.
        worksheet_write_number(sheet, row, 11, 10 + (r % 50) * 0.5, nullptr);
        worksheet_write_string(sheet, row, 12, address.constData(), nullptr);
        // Every fifth row carries a note; the others get an empty string.
        worksheet_write_string(sheet, row, 13, r % 5 ? "" : "易碎品", nullptr);
    }
    return workbook_close(book) == LXW_NO_ERROR;
}

double peakMegabytes()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss / 1024.0; // kilobytes on Linux
}

void logOn()
{
    RunSQL(kDatabaseName,
           QStringLiteral("INSERT INTO SYS_USER_TABLE(USE_PASSWORD,USE_ID,USE_NAME,SYS_USER,"
                          "STOP_RIGHT) VALUES('1','A01','王五','是','有效')"));
    RunSQL(kDatabaseName, QStringLiteral("INSERT INTO SYS_RIGHT_TABLE(USE_ID,COMPOSE_ID,PROGRAM_ID,"
                                         "ADD_RIGHT,BROWSE_RIGHT,PRINT_RIGHT) VALUES('A01',1,1,"
                                         "'是','是','是')"));
    AppGlobals.UserID = QStringLiteral("A01");
    AppGlobals.UserName = QStringLiteral("王五");
    AppGlobals.IsSysUser = true;
    // The main window is shown: no start-up backup question.
    RunSQL(kDatabaseName, QStringLiteral("UPDATE SYS_ID_TABLE SET AUTO_ID = '是' WHERE NAME_ID = "
                                         "'不自动数据备份'"));
}

} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QStringList args = app.arguments();
    BenchServer server(args);
    // An empty address means the local engine; any other is reported as PostgreSQL in the import
    // line.
    const std::optional<QString> database = server.databaseFor(QStringLiteral("kwbench_import"));
    if (!database)
        return 1;
    const QString& address = *database;
    QTemporaryDir home;
    // The last 16 hex characters of the temporary path give each run its own instance name.
    qputenv("KWFAST_INSTANCE", home.path().toUtf8().toHex().right(16));
    // BENCH_IMPORT_FILE: a workbook of one's own instead (to compare readers
    // on the same file); its columns should carry the catalogue's captions.
    const QString given = qEnvironmentVariable("BENCH_IMPORT_FILE");
    const QString workbook =
        given.isEmpty() ? home.filePath(QStringLiteral("records.xlsx")) : given;
    if (given.isEmpty() && !writeWorkbook(workbook)) {
        std::fprintf(stderr, "cannot write %s\n", qPrintable(workbook));
        return 1;
    }

    std::vector<double> reads;
    std::optional<Sheet> sheet;
    // Each read replaces sheet, so the imported sheet is the last one read. A failing read stops
    // the loop at once.
    for (int i = 0; i < kReads; ++i) {
        QElapsedTimer timer;
        timer.start();
        QString error;
        sheet = ReadFirstSheet(workbook, &error);
        reads.push_back(timer.nsecsElapsed() / 1e9);
        if (!sheet) {
            std::fprintf(stderr, "%s\n", qPrintable(error));
            std::printf("refused_in_s=%.3f peak_rss_mb=%.0f\n", reads.back(), peakMegabytes());
            return 1;
        }
    }
    std::sort(reads.begin(), reads.end());
    // Sorted times; with three reads the middle one (index 1) is the median.
    const double readS = reads[reads.size() / 2];
    std::printf("read %lld rows × %lld columns in %.3f s (median of %d)\n",
                qlonglong(sheet->rows.size()), qlonglong(sheet->columns.size()), readS, kReads);

    if (!OpenBenchDatabase(home, false, address))
        return 1;
    CountingPrompter prompts;
    SetPrompter(&prompts);
    AppGlobals.WorkDate = CurrentDate().toString(QStringLiteral("yyyy-MM-dd"));
    logOn();
    EnsureDefaultCatalogue();
    QList<ImportPair> mapping;
    // Pairs each catalogue field with its display caption, so sheet columns are matched by
    // caption.
    for (const CatalogueRow& row : ReadCatalogue())
        mapping << ImportPair{row.fieldName, row.displayName};
    TMainForm main;
    // The window is shown before the import so the import runs against a live record list, as it
    // does in the window.
    main.show();

    RecordImport import(*main.Records());
    QElapsedTimer timer;
    timer.start();
    // Only Run is timed; building the mapping and the window is not counted.
    const ImportOutcome outcome = import.Run(*sheet, mapping);
    const double importS = timer.nsecsElapsed() / 1e9;
    std::printf("imported %d, failed %d, empty %d in %.2f s%s\n", outcome.imported, outcome.failed,
                outcome.emptyRows, importS, address.isEmpty() ? "" : " (PostgreSQL)");
    if (!outcome.failures.isEmpty())
        std::printf("first failure: %s\n", qPrintable(outcome.failures.first()));
    std::printf("rows_per_s=%.0f read_rows_per_s=%.0f peak_rss_mb=%.0f\n",
                outcome.imported / importS, sheet->rows.size() / readS, peakMegabytes());
    CloseSession();
    return outcome.failed == 0 && prompts.shown == 0 ? 0 : 1;
}
