// The load of a busy office: DESKS desk processes for SECONDS against one
// PostgreSQL server, each adding, editing and batch-printing shipment
// records (to PDF files) as fast as it can; desks 0 and 1 edit the same
// five records on purpose. Each edit adds 1 to NUMBER_FIELD1 of a record,
// so a lost update shows as a sum smaller than the edits that were saved.
// Last line: saves=… conflicts=… lost=… duplicate_numbers=… double_prints=…
//
//   load_desks [--postgres URI] [--desks 8] [--seconds 60]
//
// Without a URI the run starts a throw-away server of its own. A desk is
// this program started with --desk N ADDRESS FOLDER SECONDS OUT_FILE.
#include "bench_server.h"
#include "bench_setup.h"

#include "data/errors.h"
#include "data/helpers.h"
#include "data/record_set.h"
#include "data/rules.h"
#include "model/courier.h"
#include "model/waybill_printing.h"
#include "platform/printers.h"

#include <QApplication>
#include <QDateTime>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QHash>
#include <QProcess>
#include <QRandomGenerator>
#include <QTextStream>
#include <cstdio>

namespace {

const QString kChanged = QStringLiteral("该记录已被其它用户修改,请重新读取数据后再修改");

// Keeps what a desk would have been told.
class DeskPrompter : public CountingPrompter
{
public:
    QStringList texts;
    void message(QWidget*, Icon, const QString&, const QString& text) override
    {
        ++shown;
        texts << text;
    }
};

QString thisMonth()
{
    return QDate::currentDate().toString(QStringLiteral("yyyyMM"));
}

// The shipment records with the main window's rules for new rows.
void prepareRecords(TKWQuery& records, const QString& sql, const QString& verifier)
{
    records.SetTableName(QStringLiteral("KW_CLIENT_TABLE"));
    records.SQL = sql;
    records.YearMonth = thisMonth();
    records.Day = QDate::currentDate().toString(QStringLiteral("yyyyMMdd"));
    records.VerifyName = verifier;
    records.VerifyDate = QDate::currentDate().toString(Qt::ISODate);
    const QString a = QStringLiteral("A");
    const QString today = QDate::currentDate().toString(Qt::ISODate);
    records.SetInsertData(
        {InsertRule(QStringLiteral("CREATE_NAME"), a, verifier),
         InsertRule(QStringLiteral("CREATE_DATE"), a, today),
         InsertRule(QStringLiteral("CLIENT_ORDER_DATE"), a, today),
         InsertRule(QStringLiteral("CLIENT_RECORD_ID"), QStringLiteral("T"), QString(), 12),
         InsertRule(QStringLiteral("STATUS"), a, QStringLiteral("未打单")),
         InsertRule(QStringLiteral("CLIENT_ORDER_ID"), QStringLiteral("M"), QString(), 10)});
    const QString table = QStringLiteral("KW_CLIENT_TABLE");
    records.SetCheckData(
        {UniqueCheck(table, QStringLiteral("CLIENT_RECORD_ID"), QStringLiteral("纪录编号重复")),
         UniqueCheck(table, QStringLiteral("CLIENT_ORDER_ID"), QStringLiteral("订单编号重复"))});
}

struct DeskCounts
{
    int saves = 0;
    int conflicts = 0;
    int increments = 0;
    int refused = 0; // any other refusal: there should be none
    int skipped = 0; // printed by another desk meanwhile
    QStringList printed;
};

int runDesk(int desk, const QString& address, const QString& folder, int seconds,
            const QString& outFile)
{
    QTemporaryDir home;
    qputenv("KWFAST_HOME", home.path().toUtf8());
    config::Alias alias;
    alias.driver = QStringLiteral("QPSQL");
    alias.connection = address;
    alias.path = folder;
    config::WriteAlias(kAliasName, alias);
    OpenSession();
    DeskPrompter prompts;
    SetPrompter(&prompts);
    PdfFilePrinters pdf(home.filePath(QStringLiteral("pdf")));
    SetPrinterBackend(&pdf);
    const WaybillCourier courier = CourierByName(QStringLiteral("顺丰速运"));
    const auto sender = ReadSenderRow();
    const QString name = QStringLiteral("desk%1").arg(desk);
    const bool contested = desk < 2;

    TKWQuery records;
    prepareRecords(records,
                   QStringLiteral("SELECT * FROM KW_CLIENT_TABLE ORDER BY CLIENT_RECORD_ID"), name);
    DeskCounts counts;
    QRandomGenerator random(quint32(desk) * 7919u + 17u);
    const QDeadlineTimer deadline(qint64(seconds) * 1000);
    int operations = 0;
    auto refusal = [&] {
        if (records.Editing())
            records.CancelData();
        if (prompts.texts.contains(kChanged)) {
            ++counts.conflicts;
            records.RefreshRow();
        } else {
            ++counts.refused;
            for (const QString& text : prompts.texts)
                std::fprintf(stderr, "%s: %s\n", qPrintable(name), qPrintable(text));
        }
        prompts.texts.clear();
    };
    while (!deadline.hasExpired()) {
        if (operations++ % 50 == 0) {
            records.CloseData();
            records.OpenData();
        }
        const quint32 roll = random.bounded(10u);
        try {
            if (roll < 3 && !contested) {
                records.AppendData();
                records.SetFieldText(QStringLiteral("CLIENT_NAME"), name);
                records.SetFieldText(QStringLiteral("CLIENT_ADD"), QStringLiteral("上海市徐汇区"));
                records.SaveData();
                ++counts.saves;
            } else if (roll < 7 || contested) {
                const int rows = records.RecordCount();
                if (rows == 0)
                    continue;
                records.SetRecNo(int(random.bounded(quint32(contested ? qMin(rows, 5) : rows))));
                records.EditData();
                const double value =
                    ParseNumber(records.FieldText(QStringLiteral("NUMBER_FIELD1")));
                records.SetFieldText(QStringLiteral("NUMBER_FIELD1"), QString::number(value + 1));
                records.SaveData();
                ++counts.saves;
                ++counts.increments;
            } else {
                TKWQuery unprinted;
                prepareRecords(
                    unprinted,
                    QStringLiteral("SELECT * FROM KW_CLIENT_TABLE WHERE STATUS = '未打单' "
                                   "ORDER BY CLIENT_RECORD_ID"),
                    name);
                unprinted.OpenData();
                for (int i = 0; i < 10 && i < unprinted.RecordCount(); ++i) {
                    unprinted.SetRecNo(i);
                    const QString key = unprinted.FieldText(QStringLiteral("CLIENT_RECORD_ID"));
                    switch (PrintOneWaybill(unprinted, courier, sender, PaperVariant::Batch)) {
                    case PrintOutcome::Printed:
                        counts.printed << key;
                        break;
                    default:
                        ++counts.skipped;
                        break;
                    }
                }
            }
        } catch (const SilentAbort&) {
            refusal();
        } catch (const std::exception& e) {
            ++counts.refused;
            std::fprintf(stderr, "%s: %s\n", qPrintable(name), e.what());
            if (records.Editing())
                records.CancelData();
        }
    }
    SetPrinterBackend(nullptr);
    SetPrompter(nullptr);
    QFile out(outFile);
    if (!out.open(QIODevice::WriteOnly))
        return 1;
    QTextStream s(&out);
    s << "saves " << counts.saves << "\nconflicts " << counts.conflicts << "\nincrements "
      << counts.increments << "\nrefused " << counts.refused << "\nskipped " << counts.skipped
      << "\n";
    for (const QString& key : counts.printed)
        s << "printed " << key << "\n";
    std::printf("%s: saves=%d conflicts=%d printed=%lld skipped=%d refused=%d files=%lld\n",
                qPrintable(name), counts.saves, counts.conflicts,
                static_cast<long long>(counts.printed.size()), counts.skipped, counts.refused,
                static_cast<long long>(
                    QDir(home.filePath(QStringLiteral("pdf"))).entryList(QDir::Files).size()));
    CloseSession();
    return 0;
}

int intArgument(QStringList& args, const QString& name, int fallback)
{
    const qsizetype at = args.indexOf(name);
    if (at < 0 || at + 1 >= args.size())
        return fallback;
    const int value = args[at + 1].toInt();
    args.remove(at, 2);
    return value > 0 ? value : fallback;
}

} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QStringList args = app.arguments().mid(1);
    if (args.value(0) == QLatin1String("--desk"))
        return runDesk(args.value(1).toInt(), args.value(2), args.value(3), args.value(4).toInt(),
                       args.value(5));

    const int desks = intArgument(args, QStringLiteral("--desks"), 8);
    const int seconds = intArgument(args, QStringLiteral("--seconds"), 60);
    // Always on a server: the given one, else one of the run's own.
    if (!args.contains(QStringLiteral("--postgres")))
        args << QStringLiteral("--postgres");
    BenchServer server(args);
    const QString address = server.createDatabase(QStringLiteral("kwload"));
    if (address.isEmpty())
        return 1;
    QTemporaryDir home;
    if (!OpenBenchDatabase(home, true, address))
        return 1;
    const QString folder = home.filePath(QStringLiteral("data"));

    std::printf("%d desks for %d s on %s\n", desks, seconds, qPrintable(address));
    std::fflush(stdout);
    QList<QProcess*> running;
    for (int desk = 0; desk < desks; ++desk) {
        auto* process = new QProcess(&app);
        process->setProcessChannelMode(QProcess::ForwardedChannels);
        process->start(QCoreApplication::applicationFilePath(),
                       {QStringLiteral("--desk"), QString::number(desk), address, folder,
                        QString::number(seconds),
                        home.filePath(QStringLiteral("desk%1").arg(desk))});
        running << process;
    }
    bool allEnded = true;
    for (QProcess* process : running)
        allEnded =
            process->waitForFinished((seconds + 60) * 1000) && process->exitCode() == 0 && allEnded;

    int saves = 0;
    int conflicts = 0;
    int increments = 0;
    int refused = 0;
    QHash<QString, int> printed;
    for (int desk = 0; desk < desks; ++desk) {
        QFile file(home.filePath(QStringLiteral("desk%1").arg(desk)));
        if (!file.open(QIODevice::ReadOnly))
            continue;
        for (const QString& line : QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'))) {
            const QString word = line.section(QLatin1Char(' '), 0, 0);
            const QString value = line.section(QLatin1Char(' '), 1);
            if (word == QLatin1String("saves"))
                saves += value.toInt();
            else if (word == QLatin1String("conflicts"))
                conflicts += value.toInt();
            else if (word == QLatin1String("increments"))
                increments += value.toInt();
            else if (word == QLatin1String("refused"))
                refused += value.toInt();
            else if (word == QLatin1String("printed"))
                ++printed[value];
        }
    }
    const int stored = int(GetSQLNumber(
        kDatabaseName,
        QStringLiteral("SELECT COALESCE(SUM(NUMBER_FIELD1), 0) FROM KW_CLIENT_TABLE")));
    const int duplicates = int(GetSQLNumber(
        kDatabaseName, QStringLiteral("SELECT COUNT(*) FROM (SELECT CLIENT_ORDER_ID FROM "
                                      "KW_CLIENT_TABLE WHERE CLIENT_ORDER_ID IS NOT NULL GROUP BY "
                                      "CLIENT_ORDER_ID HAVING COUNT(*) > 1) AS twice")));
    int doublePrints = 0;
    for (int times : std::as_const(printed))
        doublePrints += times > 1 ? times - 1 : 0;
    const int unmarked =
        int(GetSQLNumber(
            kDatabaseName,
            QStringLiteral("SELECT COUNT(*) FROM KW_CLIENT_TABLE WHERE STATUS = '已打单' "
                           "AND VERIFY_NAME LIKE 'desk%'"))) -
        int(printed.size());
    std::printf(
        "records=%d printed=%lld printed_rows_without_page=%d refused=%d%s\n",
        int(GetSQLNumber(kDatabaseName, QStringLiteral("SELECT COUNT(*) FROM KW_CLIENT_TABLE"))),
        static_cast<long long>(printed.size()), unmarked, refused,
        allEnded ? "" : " (a desk did not end well)");
    std::printf("saves=%d conflicts=%d lost=%d duplicate_numbers=%d double_prints=%d\n", saves,
                conflicts, qMax(0, increments - stored), duplicates, doublePrints);
    return allEnded ? 0 : 1;
}
