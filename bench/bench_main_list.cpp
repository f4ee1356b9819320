// Measures the main window's shipment list on `--rows N` records (100 000
// unless told) spread over two years: start-up to the first painted screen,
// choosing "全部快递" and "本月快递" in the date tree until the first rows
// are painted, a jump to the last row, a find within this month, the
// resident memory, then scrolling page by page. Ends with
// `all_ms=… month_ms=… find_ms=… end_ms=… startup_ms=… rss_mb=… rows=N`.
#include "bench_server.h"
#include "bench_setup.h"

#include "controls/find_condition.h"

#include "app/main_form.h"
#include "controls/grid.h"
#include "controls/tree.h"
#include "data/connection.h"
#include "data/helpers.h"
#include "data/record_model.h"
#include "data/record_set.h"
#include "model/date_nodes.h"
#include "model/settings.h"
#include "platform/clock.h"
#include "platform/prompts.h"
#include "session/app_globals.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QHeaderView>
#include <QScrollBar>
#include <QSqlQuery>
#include <QTableView>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

// Fills KW_CLIENT_TABLE with kRows shipments spread evenly over 730 days that end on the 20th of
// the current month, with the clock fixed to that day. It then drives a TMainForm offscreen:
// start-up, repeated date-tree choices, footer texts, jumps to the last row, a LIKE find, and
// scrolling down and across. choose() is the unit of every timed list change; each timed choice is
// preceded by another node so the tree sees a change. A CountingPrompter counts messages, and any
// message makes the run exit 1. kRows is the only mutable global and is set from --rows before
// fillTable.
int kRows = 100000;
constexpr int kRepeats = 3;
// Scrolling page by page stops here: a million rows would take minutes.
constexpr int kMaxPages = 5000;
// Rows per INSERT: one round trip each, well under both engines' limits of parameters.
constexpr int kRowsPerInsert = 400;
// A page or step slower than this counts as a stall in step().
constexpr double kStallMs = 50;

// Takes a copy and sorts it, then takes the upper middle for even sizes, so {1, 2, 3, 4} gives 3.
// An empty list gives 0.
double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values.empty() ? 0 : values[values.size() / 2];
}

// One string per UTF-16 unit of the text, used to index single surname and given-name characters.
QStringList chars(const char* utf8)
{
    QStringList out;
    for (QChar c : QString::fromUtf8(utf8))
        out << QString(c);
    return out;
}

struct Place
{
    const char* province;
    const char* city;
    const char* area; // telephone area code
    const char* postcode;
    const char* districts[3];
    const char* streets[3];
};

// Ten places. Row i uses (i * 31 / 7) % 10, then districts[i % 3] and streets[(i / 3) % 3].
const Place kPlaces[] = {
    {"北京市",
     "北京市",
     "010",
     "100020",
     {"朝阳区", "海淀区", "东城区"},
     {"建国路", "中关村大街", "东直门内大街"}},
    {"上海市",
     "上海市",
     "021",
     "200120",
     {"浦东新区", "徐汇区", "静安区"},
     {"世纪大道", "漕溪北路", "南京西路"}},
    {"广东省",
     "广州市",
     "020",
     "510620",
     {"天河区", "越秀区", "海珠区"},
     {"天河路", "中山五路", "新港中路"}},
    {"广东省",
     "深圳市",
     "0755",
     "518057",
     {"南山区", "福田区", "宝安区"},
     {"科技园南路", "深南大道", "新安六路"}},
    {"浙江省",
     "杭州市",
     "0571",
     "310012",
     {"西湖区", "滨江区", "拱墅区"},
     {"文三路", "江南大道", "莫干山路"}},
    {"江苏省",
     "南京市",
     "025",
     "210008",
     {"鼓楼区", "玄武区", "建邺区"},
     {"中山北路", "珠江路", "江东中路"}},
    {"四川省",
     "成都市",
     "028",
     "610041",
     {"武侯区", "锦江区", "青羊区"},
     {"人民南路", "春熙路", "蜀都大道"}},
    {"湖北省",
     "武汉市",
     "027",
     "430071",
     {"武昌区", "洪山区", "江汉区"},
     {"中南路", "珞喻路", "解放大道"}},
    {"山东省",
     "济南市",
     "0531",
     "250011",
     {"历下区", "市中区", "槐荫区"},
     {"泉城路", "经十路", "纬二路"}},
    {"陕西省",
     "西安市",
     "029",
     "710061",
     {"雁塔区", "碑林区", "未央区"},
     {"长安南路", "南大街", "凤城八路"}},
};

const char* const kBuildings[] = {"大厦", "花园", "小区", "广场", "公寓", "科技园", "商务中心"};
// Five of the twelve slots are empty, so about 5 records in 12 have no company.
const char* const kCompanies[] = {"", "",           "华信电子有限公司", "东方贸易公司",
                                  "", "宏达机械厂", "新世纪书店",       "",
                                  "", "金桥物流",   "明珠服装店",       "天成软件有限公司"};
const char* const kNotes[] = {"易碎品，请轻放", "周末不收件", "到付", "请先电话联系", "放门卫室"};
const char* const kSenders[] = {"李四", "王五", "赵六"};

struct Courier
{
    const char* name;
    const char* prefix;
};
const Courier kCouriers[] = {{"顺丰速运", "SF"}, {"圆通速递", "YT"}, {"中通快递", "7"},
                             {"申通快递", "77"}, {"韵达快递", "43"}, {"EMS", "E"}};

// A deterministic name from i: surname (i * 7) mod count, first given character (i * 13) mod g,
// and a second character unless i is a multiple of 3. So i = 0 gives 王伟.
QString personName(int i)
{
    static const QStringList surnames =
        chars("王李张刘陈杨黄赵吴周徐孙马朱胡郭何高林罗郑梁谢宋唐许韩冯邓曹彭曾肖田董袁潘于蒋蔡余"
              "杜叶程苏魏吕丁任沈姚卢姜崔钟谭陆汪范金石廖贾夏韦付方白邹孟熊秦邱江尹薛段雷侯龙");
    static const QStringList given =
        chars("伟芳娜敏静丽强磊军洋勇艳杰娟涛明超兰霞平刚英华建国志海燕晓东红梅丹玉鹏飞宇浩然子轩"
              "欣怡佳琪雨婷俊杰");
    const int g = int(given.size());
    QString name = surnames[(i * 7) % surnames.size()] + given[(i * 13) % g];
    if (i % 3)
        name += given[(i / 3 * 17 + 5) % g];
    return name;
}

// Dates run from two years ago to `today`, in the order the records were made.
void fillTable(const QDate& today, const QString& user)
{
    QSqlDatabase db = QSqlDatabase::database(kDatabaseName);
    db.transaction();
    constexpr int kColumns = 24;
    // A multi-row INSERT with one group of 24 placeholders per row; 400 rows give 9 600
    // parameters.
    auto statement = [](int rows) {
        QStringList marks;
        const QString one = QLatin1Char('(') +
                            QStringList(kColumns, QStringLiteral("?")).join(QLatin1Char(',')) +
                            QLatin1Char(')');
        for (int r = 0; r < rows; ++r)
            marks << one;
        return QStringLiteral(
                   "INSERT INTO KW_CLIENT_TABLE (CLIENT_RECORD_ID, CLIENT_ORDER_ID, "
                   "CLIENT_ORDER_DATE, CLIENT_NAME, CLIENT_PHONE, CLIENT_HANDSET_PHONE, "
                   "CLIENT_ADD, CLIENT_POSTCODE, FAST_NAME, FAST_ID, FAST_MONEY, "
                   "CLIENT_EMPLOYEE_NAME, TEXT_FIELD1, TEXT_FIELD2, TEXT_FIELD3, TEXT_NOTE, "
                   "CLIENT_POSTCODE_WIDTH, STATUS, VERIFY_NAME, VERIFY_DATE, EDIT_NAME, EDIT_DATE, "
                   "CREATE_NAME, CREATE_DATE) VALUES ") +
               marks.join(QLatin1Char(','));
    };
    QSqlQuery full(db);
    // The full-size statement is prepared once and reused for every full batch.
    full.prepare(statement(kRowsPerInsert));
    QList<QVariant> pending;
    // Sends the rows gathered so far; the last batch may be short.
    auto flush = [&](bool last) {
        const int rows = int(pending.size()) / kColumns;
        if (rows == 0 || (!last && rows < kRowsPerInsert))
            return true;
        QSqlQuery shorter(db);
        QSqlQuery& insert = rows == kRowsPerInsert ? full : shorter;
        if (rows != kRowsPerInsert)
            insert.prepare(statement(rows));
        for (int v = 0; v < int(pending.size()); ++v)
            insert.bindValue(v, pending[v]);
        pending.clear();
        return insert.exec();
    };
    // Row i is created on day i * 730 / kRows after first, so days run 0..729. With 100 000 rows,
    // row 99 999 lands on day 729, which is today.
    const QDate first = today.addDays(-729);
    const QString iso = QStringLiteral("yyyy-MM-dd");
    for (int i = 0; i < kRows; ++i) {
        const QDate created = first.addDays(qint64(i) * 730 / kRows);
        // Orders precede their record by 0..2 days.
        const QDate ordered = created.addDays(-(i % 3));
        const Place& place = kPlaces[(i * 31 / 7) % std::size(kPlaces)];
        const Courier& courier = kCouriers[(i * 5 / 3) % std::size(kCouriers)];
        // Recent records still wait for their waybill; old ones are nearly all printed.
        const bool printed = created.daysTo(today) > 10 ? i % 50 != 0 : i % 5 >= 2;
        const QString createdText = created.toString(iso);
        QString address = QString::fromUtf8(place.province);
        // Municipalities have province equal to city, so the name is written once.
        if (qstrcmp(place.province, place.city) != 0)
            address += QString::fromUtf8(place.city);
        address +=
            QString::fromUtf8(place.districts[i % 3]) +
            QString::fromUtf8(place.streets[(i / 3) % 3]) +
            QStringLiteral("%1号").arg(1 + (i * 37) % 480) +
            QString::fromUtf8(kBuildings[(i / 7) % std::size(kBuildings)]) +
            QStringLiteral("%1栋%2室").arg(1 + i % 12).arg(101 + (i * 13) % 30 * 100 + i % 8);
        const QVariant values[] = {
            created.toString(QStringLiteral("yyMMdd")) + QString::number(i).rightJustified(6, u'0'),
            QStringLiteral("DD") + ordered.toString(QStringLiteral("yyyyMMdd")) +
                QString::number(i).rightJustified(6, u'0'),
            ordered.toString(iso),
            personName(i),
            i % 4 ? QVariant()
                  : QVariant(QString::fromLatin1(place.area) + QLatin1Char('-') +
                             QString::number(60000000 + (qint64(i) * 7919) % 39999999)),
            QStringLiteral("1%1%2")
                .arg(QLatin1Char("358"[i % 3]))
                .arg((qint64(i) * 104729) % 1000000000, 9, 10, QLatin1Char('0')),
            address,
            QString::fromLatin1(place.postcode),
            QString::fromUtf8(courier.name),
            QString::fromLatin1(courier.prefix) +
                QString::number(qint64(312000000000) + qint64(i) * 7919),
            8.0 + (i * 7) % 23 + (i % 2 ? 0.5 : 0.0),
            QString::fromUtf8(kSenders[i % std::size(kSenders)]),
            QString::fromUtf8(kCompanies[i % std::size(kCompanies)]),
            QString::fromUtf8(place.province),
            QString::fromUtf8(place.city),
            i % 6 ? QVariant() : QVariant(QString::fromUtf8(kNotes[(i / 6) % std::size(kNotes)])),
            3.0,
            printed ? QStringLiteral("已打单") : QStringLiteral("未打单"),
            printed ? QVariant(user) : QVariant(),
            printed ? QVariant(created.addDays(1).toString(iso)) : QVariant(),
            i % 20 ? QVariant() : QVariant(user),
            i % 20 ? QVariant() : QVariant(createdText),
            user,
            createdText,
        };
        static_assert(sizeof(values) / sizeof(values[0]) == kColumns);
        for (const QVariant& v : values)
            pending << v;
        // Offered after every row; only full batches, or the final one, are sent. On failure the
        // loop stops, and what was sent is still committed.
        if (!flush(i + 1 == kRows)) {
            std::fprintf(stderr, "insert failed before row %d\n", i);
            break;
        }
    }
    db.commit();
}

// The enrolled administrator with every right, as enrolment leaves them.
void logOn(const QString& id, const QString& name)
{
    RunSQL(kDatabaseName,
           QStringLiteral("INSERT INTO SYS_COMPANY_TABLE(COMPANY_ID,COMPANY_NAME,"
                          "COMPANY_EMPLOYEE_NAME,COMPANY_ADDRESS,COMPANY_POSTCODE,COMPANY_PHONE,"
                          "COMPANY_POSTCODE_WIDTH) VALUES('000001','凯维贸易有限公司','李四',"
                          "'上海市徐汇区漕溪北路88号圣爱大厦1808室','200030','021-64871234',3)"));
    RunSQL(kDatabaseName,
           QStringLiteral("INSERT INTO SYS_USER_TABLE(USE_PASSWORD,USE_ID,USE_NAME,SYS_USER,"
                          "STOP_RIGHT,CREATE_NAME,CREATE_DATE) VALUES('1',%1,%2,'是','有效',%2,%3)")
               .arg(QuotedStr(id), QuotedStr(name), QuotedStr(AppGlobals.WorkDate)));
    // Rights on five compose/program pairs, all granted.
    const int programs[][2] = {{1, 1}, {1, 2}, {1, 3}, {2, 1}, {2, 2}};
    for (const auto& p : programs)
        RunSQL(kDatabaseName,
               QStringLiteral("INSERT INTO SYS_RIGHT_TABLE(USE_ID,COMPOSE_ID,PROGRAM_ID,ADD_RIGHT,"
                              "EDIT_RIGHT,DELETE_RIGHT,BROWSE_RIGHT,PRINT_RIGHT,VERIFY_RIGHT,"
                              "CURRENCY_RIGHT) VALUES(%1,%2,%3,'是','是','是','是','是','是','是')")
                   .arg(QuotedStr(id))
                   .arg(p[0])
                   .arg(p[1]));
    AppGlobals.UserID = id;
    AppGlobals.UserName = name;
    AppGlobals.IsSysUser = true;
    AppGlobals.CompanyName = QStringLiteral("凯维贸易有限公司");
}

struct Choice
{
    double loadMs = 0;  // the tree's selection until the records are read
    double paintMs = 0; // the window's pending paint: first rows and footer
    double rowsMs = 0;  // a second paint of the rows alone
    double restMs = 0;  // the events left after it
    int rows = 0;
};

// Selects a date node the way a click does and waits for the first rows.
Choice choose(TMainForm& main, int node)
{
    QTableView* view = main.Grid()->view();
    Choice c;
    QElapsedTimer timer;
    timer.start();
    // loadMs counts only the work done inside setCurrentItem. Anything the window defers to the
    // event loop falls into restMs.
    main.Tree()->setCurrentItem(main.Tree()->topLevelItem(node));
    c.loadMs = timer.nsecsElapsed() / 1e6;
    view->viewport()->repaint();
    // The timer keeps running across the repaint, so load time is subtracted.
    c.paintMs = timer.nsecsElapsed() / 1e6 - c.loadMs;
    timer.start();
    QCoreApplication::processEvents();
    c.restMs = timer.nsecsElapsed() / 1e6;
    timer.start();
    view->viewport()->repaint();
    c.rowsMs = timer.nsecsElapsed() / 1e6;
    c.rows = main.Records()->RecordCount();
    return c;
}

struct Scroll
{
    int pages = 0;
    double totalMs = 0;
    double worstMs = 0;
    int stalls = 0;
};

// One page: move the bar, repaint the viewport, drain events. The page counts as a stall when it
// exceeds kStallMs.
void step(Scroll& s, QScrollBar* bar, QWidget* viewport, int value)
{
    QElapsedTimer timer;
    timer.start();
    bar->setValue(value);
    viewport->repaint();
    QCoreApplication::processEvents();
    const double ms = timer.nsecsElapsed() / 1e6;
    ++s.pages;
    s.totalMs += ms;
    s.worstMs = qMax(s.worstMs, ms);
    s.stalls += ms > kStallMs;
}

Scroll scrollDown(QTableView* view)
{
    QScrollBar* bar = view->verticalScrollBar();
    bar->setValue(0);
    QCoreApplication::processEvents();
    Scroll s;
    // Stops at the bar's maximum or after kMaxPages pages. The last step is clamped to the
    // maximum.
    for (int value = 0; value < bar->maximum() && s.pages < kMaxPages;) {
        value = qMin(value + bar->pageStep(), bar->maximum());
        step(s, bar, view->viewport(), value);
    }
    return s;
}

// From the top of a freshly chosen list to its last row painted.
double scrollToEnd(TMainForm& main, int allNode, int otherNode)
{
    // Choosing another node first makes the all-records node reload, so the jump starts from the
    // top of a fresh list.
    choose(main, otherNode);
    choose(main, allNode);
    QTableView* view = main.Grid()->view();
    QElapsedTimer timer;
    timer.start();
    view->verticalScrollBar()->setValue(view->verticalScrollBar()->maximum());
    view->viewport()->repaint();
    QCoreApplication::processEvents();
    return timer.nsecsElapsed() / 1e6;
}

Scroll scrollAcross(QTableView* view)
{
    QScrollBar* bar = view->horizontalScrollBar();
    bar->setValue(0);
    QCoreApplication::processEvents();
    Scroll s;
    for (int value = 0; value < bar->maximum();) {
        // qMax(1, ...) keeps a zero page step from looping forever.
        value = qMin(value + qMax(1, bar->pageStep()), bar->maximum());
        step(s, bar, view->viewport(), value);
    }
    return s;
}

} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QStringList args = app.arguments();
    BenchServer server(args);
    if (const qsizetype at = args.indexOf(QStringLiteral("--rows")); at >= 0) {
        // A missing or non-numeric value gives 0, which the range check below refuses.
        kRows = args.value(at + 1).toInt();
        // The generated record keys have room for six digits of row number.
        if (kRows < 1 || kRows > 1000000) {
            std::fprintf(stderr, "--rows wants a number of records from 1 to 1000000\n");
            return 1;
        }
    }
    const std::optional<QString> database = server.databaseFor(QStringLiteral("kwbench_main_list"));
    if (!database)
        return 1;
    const QString& address = *database;
    QTemporaryDir home;
    // Apart from a running program and from parallel runs.
    qputenv("KWFAST_INSTANCE", home.path().toUtf8().toHex().right(16));
    if (!OpenBenchDatabase(home, false, address))
        return 1;
    CountingPrompter prompts;
    SetPrompter(&prompts);

    // The 20th of this month: "本月快递" then holds about 2 700 records.
    const QDate now = QDate::currentDate();
    const QDate today(now.year(), now.month(), 20);
    // Fixed at 10:00 on that day, so the date nodes and WorkDate agree.
    SetFixedDateTime(QDateTime(today, QTime(10, 0)));
    AppGlobals.WorkDate = today.toString(QStringLiteral("yyyy-MM-dd"));
    logOn(QStringLiteral("A01"), QStringLiteral("王五"));
    // Start-up is measured without the backup question the desk would answer.
    SetSysValue(QStringLiteral("不自动数据备份"), QStringLiteral("是"));

    QElapsedTimer timer;
    timer.start();
    // The printed time covers the fill and, on a server, the VACUUM too.
    fillTable(today, AppGlobals.UserName);
    // A server that has been in use has vacuumed and analysed the table by
    // itself; a fresh bulk load has not.
    if (UsesServer())
        RunSQL(kDatabaseName, QStringLiteral("VACUUM ANALYZE KW_CLIENT_TABLE"));
    std::printf("rows=%d generated in %.2f s, today %s\n", kRows, timer.elapsed() / 1000.0,
                qPrintable(AppGlobals.WorkDate));

    // Node positions come from the date-node names, so a reordered tree still finds its nodes.
    const int allNode = int(DateNodeNames().indexOf(QStringLiteral("全部快递")));
    const int monthNode = int(DateNodeNames().indexOf(QStringLiteral("本月快递")));
    const int todayNode = int(DateNodeNames().indexOf(QStringLiteral("今日快递")));

    // Start-up: the window made, shown, and its default list's first screen painted.
    QElapsedTimer startup;
    startup.start();
    timer.start();
    TMainForm main;
    main.resize(1280, 800);
    // createMs covers construction alone; showMs covers showing, draining events and one grid
    // repaint.
    const double createMs = timer.nsecsElapsed() / 1e6;
    timer.start();
    main.show();
    QCoreApplication::processEvents();
    main.Grid()->view()->viewport()->repaint();
    const double showMs = timer.nsecsElapsed() / 1e6;
    const double startupMs = startup.nsecsElapsed() / 1e6;
    std::printf("window made in %.1f ms, shown and painted with all %d rows in %.1f ms, "
                "resident %.1f MB\n",
                createMs, main.Records()->RecordCount(), showMs, residentMb());

    std::vector<double> all, month, allLoad, monthLoad, allPaint, monthPaint, allRest, monthRest,
        allRowsOnly, monthRowsOnly;
    int allRows = 0;
    int monthRows = 0;
    for (int i = 0; i < kRepeats; ++i) {
        // From another node each time, so the tree reports a change.
        choose(main, todayNode);
        Choice c = choose(main, monthNode);
        month.push_back(c.loadMs + c.paintMs);
        monthLoad.push_back(c.loadMs);
        monthPaint.push_back(c.paintMs);
        monthRest.push_back(c.restMs);
        monthRowsOnly.push_back(c.rowsMs);
        monthRows = c.rows;
        c = choose(main, allNode);
        all.push_back(c.loadMs + c.paintMs);
        allLoad.push_back(c.loadMs);
        allPaint.push_back(c.paintMs);
        allRest.push_back(c.restMs);
        allRowsOnly.push_back(c.rowsMs);
        allRows = c.rows;
    }
    // "paint" is the whole window's pending paint (footer included); "rows" a
    // second paint of the grid's rows alone.
    std::printf("全部快递: %d rows, median %.1f ms (read %.1f, paint %.1f, rows %.1f; then %.1f "
                "ms of events)\n",
                allRows, median(all), median(allLoad), median(allPaint), median(allRowsOnly),
                median(allRest));
    std::printf("本月快递: %d rows, median %.1f ms (read %.1f, paint %.1f, rows %.1f; then %.1f "
                "ms of events)\n",
                monthRows, median(month), median(monthLoad), median(monthPaint),
                median(monthRowsOnly), median(monthRest));

    // The footers under the columns, as painted after each load.
    TKWNDBGrid* grid = main.Grid();
    timer.start();
    // Times computing every column's footer text on the last loaded list.
    for (int column = 0; column < grid->model()->columnCount(); ++column)
        grid->GetFooterText(column);
    std::printf("footer texts of all columns: %.1f ms\n", timer.nsecsElapsed() / 1e6);

    std::vector<double> ends;
    for (int i = 0; i < kRepeats; ++i)
        ends.push_back(scrollToEnd(main, allNode, todayNode));
    std::printf("全部快递 from the top to its last row: median %.1f ms\n", median(ends));

    // A find as the find window writes it: a text condition within this month.
    FindInput byName;
    byName.field.FieldName = QStringLiteral("CLIENT_ADD");
    byName.field.DataType = QStringLiteral("C");
    byName.field.FindKind = QStringLiteral("T");
    byName.op = QStringLiteral("Like");
    byName.value = QStringLiteral("中关村");
    std::vector<double> found;
    int foundRows = 0;
    for (int i = 0; i < kRepeats; ++i) {
        // Cleared before the today choice so that list loads unfiltered; set afterwards so only
        // the month choice carries the find.
        main.FindCondition.clear();
        choose(main, todayNode);
        // Wrapped in parentheses so it can be joined to the window's own conditions.
        main.FindCondition = QLatin1Char('(') + BuildFindCondition(byName).sql + QLatin1Char(')');
        const Choice c = choose(main, monthNode);
        found.push_back(c.loadMs + c.paintMs);
        foundRows = c.rows;
    }
    main.FindCondition.clear();
    std::printf("find in 本月快递: %d rows, median %.1f ms\n", foundRows, median(found));
    // What a desk holds after the lists above, before reading every row by scrolling.
    const double residentAfterUse = residentMb();
    std::printf("resident after the lists above %.1f MB\n", residentAfterUse);

    choose(main, todayNode);
    // Reloads the full list so scrolling starts at its top.
    choose(main, allNode);
    const Scroll down = scrollDown(grid->view());
    std::printf("scrolled %d rows: pages=%d (at most %d) total %.0f ms, worst page %.1f ms, stalls "
                "(>%.0f ms) "
                "%d\n",
                main.Records()->RecordCount(), down.pages, kMaxPages, down.totalMs, down.worstMs,
                kStallMs, down.stalls);
    const Scroll across = scrollAcross(grid->view());
    std::printf("scrolled across: steps=%d total %.0f ms, worst step %.1f ms, stalls %d\n",
                across.pages, across.totalMs, across.worstMs, across.stalls);
    std::printf("resident after scrolling %.1f MB\n", residentMb());
    if (prompts.shown > 0)
        std::fprintf(stderr, "unexpected messages: %d\n", prompts.shown);

    // Restores the prompter and the real clock before the session closes.
    main.hide();
    SetPrompter(nullptr);
    SetFixedDateTime({});
    std::printf("all_ms=%.1f month_ms=%.1f find_ms=%.1f end_ms=%.1f startup_ms=%.1f rss_mb=%.1f "
                "rows=%d\n",
                median(all), median(month), median(found), median(ends), startupMs,
                residentAfterUse, kRows);
    std::fflush(stdout);
    CloseSession();
    return prompts.shown > 0 ? 1 : 0;
}
