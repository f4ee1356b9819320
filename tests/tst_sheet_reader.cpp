#include "sheets/ole2_container.h"
#include "sheets/sheet_reader.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QtEndian>
#include <QtTest>
#include <csignal>
#include <sys/stat.h>

// The workbooks are made by tests/data/sheets/make_sheets.py.

Q_DECLARE_METATYPE(SheetLimits)

class SheetReaderTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void reads_data();
    void reads();
    void refuses_data();
    void refuses();
    void limits_data();
    void limits();
    void stops();
    void longNumbers_data();
    void longNumbers();
    void farColumnCostsOneCell();
    void formatFromContentNotName();
    void xlsDirectoryChecked_data();
    void xlsDirectoryChecked();
    void xlsReaderFailures_data();
    void xlsReaderFailures();
    void xlsReaderWaitIsBounded_data();
    void xlsReaderWaitIsBounded();
    void xlsReaderEndsWithItsProgram();
    void hostileXlsCostsOnlyTheImport();
};

namespace {

QString Fixture(const QString& name)
{
    return QDir(QFINDTESTDATA("data/sheets")).filePath(name);
}

using Rows = QList<QStringList>;
using Cells = QList<std::pair<int, int>>;

QStringList Blank(int width)
{
    return QStringList(width);
}

// The rows as wide as the columns, to compare with a table.
Rows Texts(const Sheet& sheet)
{
    Rows rows;
    for (const SheetRow& row : sheet.rows)
        rows << row.texts(int(sheet.columns.size()));
    return rows;
}

} // namespace

void SheetReaderTest::reads_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<QStringList>("columns");
    QTest::addColumn<Rows>("rows");

    QTest::newRow("shared, rich, inline, formula, boolean and error cells")
        << "strings.xlsx" << QStringList{"收件人", "电话 ", "备注", "公式", "真假", "错误"}
        << Rows{{"张三", "13800138000", "第一行\r\n第二行", "张三先生", "TRUE", "#N/A"},
                {"李四", "3", "", "0.75", "FALSE", "#DIV/0!"}};
    QTest::newRow("numbers as shown, without float noise")
        << "numbers.xlsx" << QStringList{"名称", "数值"}
        << Rows{{"和", "0.3"},           {"整数", "42"},
                {"整的小数", "42"},      {"负数", "-3.5"},
                {"电话", "13800138000"}, {"金额", "1234567.891"},
                {"小", "0.000123"},      {"三分之一", "0.333333333333333"},
                {"负零", "0"},           {"大", "1E+20"},
                {"格式", "45000"}};
    const Rows dates{
        {"日期", "2024-03-05"}, {"内置日期", "2024-03-05"}, {"日期时间", "2024-03-05 14:30:15"},
        {"零点", "2024-03-05"}, {"时间", "08:05:00"},       {"中文格式", "2023-12-31"},
        {"红色", "2024-02-29"}};
    QTest::newRow("dates and times by their number format")
        << "dates.xlsx" << QStringList{"种类", "值"}
        << dates +
               Rows{{"序号59", "1900-02-28"}, {"序号60", "1900-02-29"}, {"序号61", "1900-03-01"}};
    QTest::newRow("1904 date system") << "dates_1904.xlsx" << QStringList{"种类", "值"} << dates;
    QTest::newRow("gaps kept, widest column, styled rows dropped")
        << "gaps.xlsx" << QStringList{"单号", "", "电话", "", ""}
        << Rows{{"D001", "", "13800138000", "", ""},
                Blank(5),
                {"", "只在B", "", "", "超出"},
                Blank(5),
                Blank(5),
                {"D007", "", "", "", ""}};
    QTest::newRow("rows and cells without references")
        << "no_refs.xlsx" << QStringList{"A", "B", "C"}
        << Rows{{"1", "", "3"}, Blank(3), {"", "5", "6"}, {"7", "", ""}};
    QTest::newRow("merged cells: the top-left one holds the value")
        << "merged.xlsx" << QStringList{"省", "市", "区"}
        << Rows{{"广东", "深圳", "南山"},
                {"", "", "福田"},
                {"浙江", "杭州", ""},
                Blank(3),
                {"备注", "", ""}};
    QTest::newRow("xls merged cells, long number")
        << "merged_long.xls" << QStringList{"快递单号", "件数"}
        << Rows{{"1.23456789012346E+19", "3"}, {"合并", ""}, Blank(2), {"SF1", ""}};
    QTest::newRow("zero padding, percent and text formats")
        << "formats.xlsx" << QStringList{"种类", "值"}
        << Rows{{"邮编", "010020"},
                {"负的邮编", "-00042"},
                {"带小数的邮编", "10020.5"},
                {"百分比", "50%"},
                {"两位百分比", "12.34%"},
                {"自定百分比", "7.5%"},
                {"文本格式的数", "10020"},
                {"文本格式的文本", "007"},
                {"文本格式的日期数", "45000"},
                {"长单号", "9.87654321098765E+19"},
                {"长单号文本", "98765432109876543210"}};
    QTest::newRow("first sheet stored as sheet2.xml")
        << "second_part.xlsx" << QStringList{"单号", "件数"} << Rows{{"D100", "2"}};
    QTest::newRow("xls") << "waybills.xls"
                         << QStringList{"收件人", "件数", "重量", "日期", "时间点", "时间"}
                         << Rows{{"张三", "3", "0.3", "2024-03-05", "2024-03-05 14:30:15",
                                  "08:05:00"},
                                 Blank(6),
                                 {"李四", "13800138000", "-2.5", "", "2024-03-06", ""}};
}

void SheetReaderTest::reads()
{
    QFETCH(QString, file);
    QFETCH(QStringList, columns);
    QFETCH(Rows, rows);

    QString error;
    const std::optional<Sheet> sheet = ReadFirstSheet(Fixture(file), &error);
    QVERIFY2(sheet, qPrintable(error));
    QCOMPARE(sheet->columns, columns);
    QCOMPARE(Texts(*sheet), rows);
}

void SheetReaderTest::refuses_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<QString>("reason");

    QTest::newRow("missing") << "missing.xlsx"
                             << "文件不存在或不能读取";
    QTest::newRow("folder") << ""
                            << "文件不存在或不能读取";
    QTest::newRow("empty file") << "empty.xlsx"
                                << "不是Excel文件";
    QTest::newRow("text named .xlsx") << "text.xlsx"
                                      << "不是Excel文件";
    QTest::newRow("zip without a workbook") << "plain.zip.xlsx"
                                            << "不是Excel文件";
    QTest::newRow("truncated zip") << "truncated.xlsx"
                                   << "Excel文件已损坏";
    QTest::newRow("malformed sheet") << "bad_xml.xlsx"
                                     << "Excel文件已损坏";
    QTest::newRow("string index out of range") << "bad_string_index.xlsx"
                                               << "Excel文件已损坏";
    QTest::newRow("column beyond XFD") << "bad_column.xlsx"
                                       << "Excel文件已损坏";
    QTest::newRow("row beyond 1048576") << "bad_row.xlsx"
                                        << "Excel文件已损坏";
    QTest::newRow("password") << "encrypted.xlsx"
                              << "Excel文件有密码保护,不能读取";
    QTest::newRow("no sheets") << "no_sheets.xlsx"
                               << "Excel文件里没有工作表";
    QTest::newRow("empty sheet") << "empty_sheet.xlsx"
                                 << "Excel文件里没有数据";
    QTest::newRow("only styled cells") << "styled_only.xlsx"
                                       << "Excel文件里没有数据";
    QTest::newRow("shared strings inflating a thousandfold") << "strings_bomb.xlsx"
                                                             << "Excel文件已损坏";
    // Found by fuzz_sheet: the reader library read the name of a directory
    // entry with the length the entry claims, far past its 64 bytes.
    QTest::newRow("xls directory entry claiming a longer name") << "long_entry_name.xls"
                                                                << "Excel文件已损坏";
}

void SheetReaderTest::refuses()
{
    QFETCH(QString, file);
    QFETCH(QString, reason);

    const QString path = Fixture(file);
    QString error;
    QVERIFY(!ReadFirstSheet(path, &error));
    QCOMPARE(error, reason + QStringLiteral(": ") + path);
    QVERIFY(!ReadFirstSheet(path, nullptr));
}

void SheetReaderTest::limits_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<SheetLimits>("limits");

    SheetLimits cells;
    cells.cells = 10;
    SheetLimits strings;
    strings.strings = 2;
    SheetLimits part;
    part.partBytes = 1000;
    QTest::newRow("cells") << "shipments.xlsx" << cells;
    QTest::newRow("cells of an xls") << "waybills.xls" << cells;
    QTest::newRow("shared strings") << "strings.xlsx" << strings;
    QTest::newRow("inflated part") << "shipments.xlsx" << part;
}

void SheetReaderTest::limits()
{
    QFETCH(QString, file);
    QFETCH(SheetLimits, limits);

    const QString path = Fixture(file);
    QString error;
    QVERIFY(ReadFirstSheet(path, &error));
    QVERIFY(!ReadFirstSheet(path, &error, nullptr, limits));
    QVERIFY2(error.startsWith(QStringLiteral("Excel文件太大")) ||
                 error.startsWith(QStringLiteral("Excel文件已损坏")),
             qPrintable(error));
}

void SheetReaderTest::stops()
{
    for (const char* file : {"shipments.xlsx", "waybills.xls"}) {
        SheetReadControl control;
        control.stop = true;
        QString error;
        QVERIFY(!ReadFirstSheet(Fixture(file), &error, &control));
        QCOMPARE(error, QStringLiteral("已停止读取Excel文件: ") + Fixture(file));
    }
}

void SheetReaderTest::longNumbers_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<Cells>("cells");

    QTest::newRow("xlsx") << "formats.xlsx" << Cells{{9, 1}};
    QTest::newRow("xls") << "merged_long.xls" << Cells{{0, 0}};
    QTest::newRow("1E+20") << "numbers.xlsx" << Cells{{9, 1}};
    QTest::newRow("phone numbers are whole") << "waybills.xls" << Cells{};
}

void SheetReaderTest::longNumbers()
{
    QFETCH(QString, file);
    QFETCH(Cells, cells);

    QString error;
    const std::optional<Sheet> sheet = ReadFirstSheet(Fixture(file), &error);
    QVERIFY2(sheet, qPrintable(error));
    const QSet<std::pair<int, int>> expected(cells.cbegin(), cells.cend());
    QCOMPARE(sheet->longNumbers, expected);
}

// Each row keeps only its cells, however far right one of them lies.
void SheetReaderTest::farColumnCostsOneCell()
{
    QString error;
    const std::optional<Sheet> sheet = ReadFirstSheet(Fixture("far_column.xlsx"), &error);
    QVERIFY2(sheet, qPrintable(error));
    QCOMPARE(sheet->columns.size(), 16384);
    QCOMPARE(sheet->rows.size(), 3000);
    QCOMPARE(sheet->rows.first().value(16383), QStringLiteral("远"));
    QCOMPARE(sheet->rows.first().cells().size(), 3);
    for (const SheetRow& row : std::as_const(sheet->rows).mid(1))
        QCOMPARE(row.cells().size(), 2);
    QCOMPARE(sheet->rows.last().value(1), QStringLiteral("张三"));
}

void SheetReaderTest::formatFromContentNotName()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString xlsAsXlsx = dir.filePath("waybills.xlsx");
    const QString xlsxAsXls = dir.filePath("second_part.xls");
    QVERIFY(QFile::copy(Fixture("waybills.xls"), xlsAsXlsx));
    QVERIFY(QFile::copy(Fixture("second_part.xlsx"), xlsxAsXls));

    QString error;
    const std::optional<Sheet> xls = ReadFirstSheet(xlsAsXlsx, &error);
    QVERIFY2(xls, qPrintable(error));
    QCOMPARE(xls->columns.first(), QStringLiteral("收件人"));
    const std::optional<Sheet> xlsx = ReadFirstSheet(xlsxAsXls, &error);
    QVERIFY2(xlsx, qPrintable(error));
    QCOMPARE(Texts(*xlsx), (Rows{{"D100", "2"}}));
}

namespace {

void PutWord(QByteArray& bytes, qsizetype at, quint32 value)
{
    qToLittleEndian(value, bytes.data() + at);
}

// A compound file of 512-byte sectors large enough that its FAT needs a
// DIFAT sector, with its directory in two sectors near the end: sector
// 14000, then 14001, whose second entry claims a name of `nameBytes`.
QByteArray LargeCompoundFile(quint16 nameBytes)
{
    constexpr quint32 kEnd = 0xFFFFFFFE, kFree = 0xFFFFFFFF, kFat = 0xFFFFFFFD, kDifat = 0xFFFFFFFC;
    constexpr qsizetype kSectors = 14002, kFatSectors = 111, kDifatSector = 111;
    QByteArray file((kSectors + 1) * 512, '\0');
    const auto sector = [](qsizetype n) { return (n + 1) * 512; };
    file.replace(0, 8, QByteArray::fromHex("d0cf11e0a1b11ae1"));
    PutWord(file, 0x18, 0x0003003E);
    PutWord(file, 0x1C, 0x0009FFFE); // byte order, sectors of 2^9 bytes
    PutWord(file, 0x20, 6);          // mini sectors of 2^6
    PutWord(file, 0x2C, kFatSectors);
    PutWord(file, 0x30, 14000);
    PutWord(file, 0x3C, kEnd);
    PutWord(file, 0x44, kDifatSector);
    PutWord(file, 0x48, 1);
    for (qsizetype i = 0; i < 109; ++i)
        PutWord(file, 0x4C + 4 * i, quint32(i));
    for (qsizetype i = 0; i < 127; ++i)
        PutWord(file, sector(kDifatSector) + 4 * i, i < 2 ? quint32(109 + i) : kFree);
    PutWord(file, sector(kDifatSector) + 508, kEnd);
    for (qsizetype n = 0; n < kSectors; ++n) {
        const quint32 next = n < kFatSectors     ? kFat
                             : n == kDifatSector ? kDifat
                             : n == 14000        ? 14001
                             : n == 14001        ? kEnd
                                                 : kFree;
        PutWord(file, sector(n / 128) + 4 * (n % 128), next);
    }
    const QByteArray root = QStringLiteral("Root Entry").toUtf8();
    for (int i = 0; i < root.size(); ++i)
        file[sector(14000) + 2 * i] = root[i];
    file[sector(14000) + 0x40] = char(2 * root.size() + 2);
    file[sector(14000) + 0x42] = 5; // the root
    file[sector(14001) + 128 + 0x40] = char(nameBytes & 0xFF);
    file[sector(14001) + 128 + 0x41] = char(nameBytes >> 8);
    return file;
}

} // namespace

void SheetReaderTest::xlsDirectoryChecked_data()
{
    QTest::addColumn<quint16>("nameBytes");
    QTest::addColumn<int>("headerAt"); // a header word to change, or -1
    QTest::addColumn<quint32>("headerWord");
    QTest::addColumn<bool>("sound");
    QTest::newRow("names within their entries") << quint16(64) << -1 << 0u << true;
    // The reader library would read 65 535 bytes from a 128-byte entry.
    QTest::newRow("a longer name, in a sector found through the DIFAT")
        << quint16(65535) << -1 << 0u << false;
    QTest::newRow("one byte too long") << quint16(65) << -1 << 0u << false;
    // It would allocate for every sector claimed (found by fuzz_sheet).
    QTest::newRow("more DIFAT sectors than the file holds")
        << quint16(64) << 0x48 << 0xFFFFFFFEu << false;
    QTest::newRow("more FAT sectors than the file holds") << quint16(64) << 0x2C << 20000u << false;
}

// The check before FreeXL follows the directory's sectors however far the
// FAT reaches, so a large workbook is read and a hostile one refused.
void SheetReaderTest::xlsDirectoryChecked()
{
    QFETCH(quint16, nameBytes);
    QFETCH(int, headerAt);
    QFETCH(quint32, headerWord);
    QFETCH(bool, sound);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("large.xls"));
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    QByteArray bytes = LargeCompoundFile(nameBytes);
    if (headerAt >= 0)
        PutWord(bytes, headerAt, headerWord);
    QCOMPARE(file.write(bytes), bytes.size());
    file.close();
    QCOMPARE(Ole2ContainerSound(path), sound);
}

QTEST_GUILESS_MAIN(SheetReaderTest)
#include "tst_sheet_reader.moc"

// The .xls child as it fails: each fake child is a real process that
// writes what a dying or broken reader would, then ends as given.
void SheetReaderTest::xlsReaderFailures_data()
{
    QTest::addColumn<QByteArray>("script");
    QTest::addColumn<QString>("message");

    const QString damaged = QStringLiteral("Excel文件已损坏: ");
    QTest::newRow("killed half way")
        << QByteArray("printf 'P\\001\\000'; kill -SEGV $$") << damaged;
    QTest::newRow("a stream of nonsense") << QByteArray("printf 'Zjunk'") << damaged;
    QTest::newRow("cut short in a cell")
        << QByteArray("printf 'C\\000\\000\\000\\000\\000\\000\\000\\005\\000\\000\\000ab'")
        << damaged;
    QTest::newRow("a cell claiming 4 GB")
        << QByteArray("printf 'C\\000\\000\\000\\000\\000\\000\\000\\377\\377\\377\\377'; "
                      "sleep 30")
        << damaged;
    QTest::newRow("all said, then a failing exit")
        << QByteArray(
               "printf 'C\\000\\000\\000\\000\\000\\000\\000\\001\\000\\000\\000aE\\000'; exit 3")
        << damaged;
    QTest::newRow("no reading program")
        << QByteArray() << QStringLiteral("不能启动读取.xls文件的程序 %1,请重新安装本程序: ");
}

void SheetReaderTest::xlsReaderFailures()
{
    QFETCH(QByteArray, script);
    QFETCH(QString, message);

    QTemporaryDir dir;
    const QString child = dir.filePath(QStringLiteral("reader"));
    if (!script.isEmpty()) {
        QFile file(child);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("#!/bin/sh\n" + script + "\n");
        file.close();
        QVERIFY(file.setPermissions(QFile::ReadOwner | QFile::ExeOwner));
    }
    const QByteArray built = qgetenv("KWFAST_XLS_READER");
    qputenv("KWFAST_XLS_READER", QFile::encodeName(child));
    const auto restore = qScopeGuard([&] { qputenv("KWFAST_XLS_READER", built); });

    QString error;
    QVERIFY(!ReadFirstSheet(Fixture("waybills.xls"), &error));
    QCOMPARE(error, message.replace(QStringLiteral("%1"), child) + Fixture("waybills.xls"));
}

namespace {

// Makes a fake .xls reader in `dir` from a shell script and uses it while
// the guard lives.
[[nodiscard]] auto UseFakeReader(const QTemporaryDir& dir, const QByteArray& script)
{
    const QString child = dir.filePath(QStringLiteral("reader"));
    QFile file(child);
    if (file.open(QIODevice::WriteOnly))
        file.write("#!/bin/sh\n" + script + "\n");
    file.close();
    file.setPermissions(QFile::ReadOwner | QFile::ExeOwner);
    const QByteArray built = qgetenv("KWFAST_XLS_READER");
    qputenv("KWFAST_XLS_READER", QFile::encodeName(child));
    return qScopeGuard([built] { qputenv("KWFAST_XLS_READER", built); });
}

// Two cells, "a" over "b", and the outcome None: a whole sheet.
const QByteArray kWholeStream = "printf 'C\\000\\000\\000\\000\\000\\000\\000\\001\\000\\000\\000a"
                                "C\\001\\000\\000\\000\\000\\000\\000\\001\\000\\000\\000b"
                                "E\\000'";

} // namespace

// The wait for the reader has bounds of its own (short ones here): a
// reader that blocks or idles costs its import, and one slow to end after
// its whole result does not spoil it.
void SheetReaderTest::xlsReaderWaitIsBounded_data()
{
    QTest::addColumn<QByteArray>("script");
    QTest::addColumn<QString>("error"); // empty: read

    const QString timedOut = QStringLiteral("读取Excel文件超时,文件可能已损坏: ");
    QTest::newRow("never writes") << QByteArray("exec sleep 30") << timedOut;
    QTest::newRow("writes only progress")
        << QByteArray("while :; do printf 'P\\001\\000'; sleep 0.05; done") << timedOut;
    QTest::newRow("a cell, then silence")
        << QByteArray("printf 'C\\000\\000\\000\\000\\000\\000\\000\\001\\000\\000\\000a'; "
                      "exec sleep 30")
        << timedOut;
    QTest::newRow("lingers after its whole result")
        << kWholeStream + "; exec sleep 30" << QString();
    QTest::newRow("ends after its whole result") << kWholeStream << QString();
}

void SheetReaderTest::xlsReaderWaitIsBounded()
{
    QFETCH(QByteArray, script);
    QFETCH(QString, error);
    QTemporaryDir dir;
    const auto restore = UseFakeReader(dir, script);
    SheetLimits limits;
    limits.xlsChild = {.silenceMs = 400, .totalMs = 1500, .exitMs = 300};
    QElapsedTimer took;
    took.start();
    QString failure;
    const std::optional<Sheet> sheet =
        ReadFirstSheet(Fixture("waybills.xls"), &failure, nullptr, limits);
    QVERIFY2(took.elapsed() < 10000, qPrintable(QString::number(took.elapsed())));
    if (!error.isEmpty()) {
        QVERIFY(!sheet);
        QCOMPARE(failure, error + Fixture("waybills.xls"));
        return;
    }
    QVERIFY2(sheet, qPrintable(failure));
    QCOMPARE(sheet->columns, QStringList{"a"});
    QCOMPARE(Texts(*sheet), (Rows{{"b"}}));
}

// A reader whose program died ends too; so does one whose program died
// before it could ask to be ended with it.
void SheetReaderTest::xlsReaderEndsWithItsProgram()
{
    QTemporaryDir dir;
    // A file that never comes: the reader waits in its open for ever.
    const QString never = dir.filePath(QStringLiteral("never.xls"));
    QVERIFY(::mkfifo(QFile::encodeName(never).constData(), 0600) == 0);
    const QString reader = QStringLiteral(KWFAST_XLS_READER_BUILT);
    auto gone = [](qint64 pid) {
        QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
        if (!stat.open(QIODevice::ReadOnly))
            return true;
        const QByteArray text = stat.readAll();
        const qsizetype name = text.lastIndexOf(')');
        return name < 0 || text.mid(name + 2, 1) == "Z"; // ended, not yet reaped
    };

    // A program that starts the reader, says its process ID and dies.
    QProcess program;
    program.start(QStringLiteral("/bin/sh"),
                  {QStringLiteral("-c"),
                   QStringLiteral("KWFAST_XLS_PARENT=$$ \"$0\" \"$1\" & echo $!; exec sleep 60"),
                   reader, never});
    QVERIFY(program.waitForReadyRead(10000));
    const qint64 pid = program.readLine().trimmed().toLongLong();
    QVERIFY(pid > 0);
    const auto cleanUp = qScopeGuard([pid] { ::kill(pid_t(pid), SIGKILL); });
    QTest::qWait(200);
    QVERIFY(!gone(pid));
    program.kill();
    QVERIFY(program.waitForFinished(10000));
    QTRY_VERIFY_WITH_TIMEOUT(gone(pid), 10000);

    // Its program died before the reader asked: it ends at once.
    QProcess orphan;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("KWFAST_XLS_PARENT"), QStringLiteral("999999999"));
    orphan.setProcessEnvironment(environment);
    orphan.start(reader, {never});
    const bool ended = orphan.waitForFinished(10000);
    if (!ended)
        orphan.kill();
    QVERIFY(ended);
}

// FreeXL reads past its buffer on this file (a shared string longer than
// its record). The child may die of it or read nonsense; the program goes on.
void SheetReaderTest::hostileXlsCostsOnlyTheImport()
{
    QString error;
    // What it reads depends on the memory behind the buffer.
    if (!ReadFirstSheet(Fixture("hostile_shared_string.xls"), &error))
        QVERIFY2(error.startsWith(QStringLiteral("Excel文件")), qPrintable(error));
    // The same reader still reads a sound file afterwards.
    QVERIFY2(ReadFirstSheet(Fixture("waybills.xls"), &error), qPrintable(error));
}
