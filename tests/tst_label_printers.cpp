#include "barcode_scan.h"
#include "data/connection.h"
#include "data/helpers.h"
#include "data/record_set.h"
#include "label_printer_emulator.h"
#include "labels/label_address.h"
#include "labels/label_bitmap.h"
#include "labels/label_commands.h"
#include "labels/label_connection.h"
#include "labels/label_printers.h"
#include "labels/label_status.h"
#include "model/courier.h"
#include "model/demo_data.h"
#include "model/waybill_printing.h"
#include "platform/config.h"
#include "scripted_prompter.h"
#include "seam_guards.h"
#include "test_database.h"

#include <QElapsedTimer>
#include <QPainter>
#include <QTcpServer>
#include <QtTest>
#include <arpa/inet.h>
#include <atomic>
#include <mutex>
#include <netinet/in.h>
#include <poll.h>
#include <pty.h>
#include <sys/socket.h>
#include <termios.h>
#include <thread>
#include <unistd.h>

Q_DECLARE_METATYPE(LabelLanguage)
Q_DECLARE_METATYPE(LabelPrinterProblem)
Q_DECLARE_METATYPE(LabelStatusAnswer::Outcome)
Q_DECLARE_METATYPE(LabelPrinterEmulator::Language)
Q_DECLARE_METATYPE(LabelPrinterEmulator::Answer)

// Label printers driven without a driver: their addresses, the page at
// their dots, their commands and answers, and the connection to them.
class LabelPrintersTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void addresses_data();
    void addresses();
    void addressParts();
    void z64();
    void pageSizeInDots_data();
    void pageSizeInDots();
    void greyThreshold_data();
    void greyThreshold();
    void linesAndBarsKeepWholeDots();
    void tsplCommands_data();
    void tsplCommands();
    void zplCommands();
    void statusAnswers_data();
    void statusAnswers();
    void nobodyListening();
    void silentPrinterTimesOut();
    void printerHangsUp();
    void printsAndAsksState_data();
    void printsAndAsksState();
    void deviceFile();
    void waybillPageScans_data();
    void waybillPageScans();
    void emulatorGetsTheDotsSent_data();
    void emulatorGetsTheDotsSent();
    void emulatorReportsProblems_data();
    void emulatorReportsProblems();
    void printsFromAnotherThread();
};

namespace {

// A printer on a local port as far as the tests need one: keeps what it
// receives and answers each status query with `answer` (nothing when
// empty). Runs in a thread of its own, connection after connection.
class AnsweringPeer
{
public:
    // `hangUp`: closes each connection as soon as it took it.
    AnsweringPeer(QByteArray query, QByteArray answer, bool hangUp = false)
        : m_query(std::move(query)), m_answer(std::move(answer)), m_hangUp(hangUp)
    {
        m_listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        ::bind(m_listener, reinterpret_cast<sockaddr*>(&address), length);
        ::listen(m_listener, 4);
        ::getsockname(m_listener, reinterpret_cast<sockaddr*>(&address), &length);
        m_port = ntohs(address.sin_port);
        m_thread = std::thread([this] { run(); });
    }
    ~AnsweringPeer()
    {
        m_stop = true;
        m_thread.join();
        ::close(m_listener);
    }
    quint16 port() const { return m_port; }
    QByteArray received() const
    {
        std::lock_guard lock(m_mutex);
        return m_received;
    }
    int hangUps() const { return m_hangUps; }
    void setAnswer(const QByteArray& answer)
    {
        std::lock_guard lock(m_mutex);
        m_answer = answer;
    }

private:
    void run()
    {
        while (!m_stop) {
            pollfd waiting{m_listener, POLLIN, 0};
            if (::poll(&waiting, 1, 20) <= 0)
                continue;
            const int peer = ::accept4(m_listener, nullptr, nullptr, SOCK_CLOEXEC);
            if (!m_hangUp)
                serve(peer);
            else
                ++m_hangUps;
            ::close(peer);
        }
    }
    void serve(int peer)
    {
        QByteArray unanswered;
        while (!m_stop) {
            pollfd reading{peer, POLLIN, 0};
            if (::poll(&reading, 1, 20) <= 0)
                continue;
            char buffer[65536];
            const ssize_t got = ::read(peer, buffer, sizeof buffer);
            if (got <= 0)
                return;
            QByteArray answer;
            {
                std::lock_guard lock(m_mutex);
                m_received.append(buffer, got);
                answer = m_answer;
            }
            unanswered.append(buffer, got);
            for (qsizetype at; (at = unanswered.indexOf(m_query)) >= 0;) {
                unanswered.remove(0, at + m_query.size());
                if (!answer.isEmpty() && ::write(peer, answer.constData(), answer.size()) < 0)
                    return;
            }
            unanswered = unanswered.right(m_query.size());
        }
    }

    QByteArray m_query;
    QByteArray m_answer;
    bool m_hangUp = false;
    std::atomic<int> m_hangUps{0};
    mutable std::mutex m_mutex;
    QByteArray m_received;
    int m_listener = -1;
    quint16 m_port = 0;
    std::atomic<bool> m_stop{false};
    std::thread m_thread;
};

const QByteArray kZplReady = "\x02"
                             "030,0,0,1218,000,0,0,0,000,0,0,0\x03\r\n"
                             "\x02"
                             "000,0,0,0,0,2,4,0,00000000,1,000\x03\r\n"
                             "\x02"
                             "1234,0\x03\r\n";

LabelPrinterAddress Address(const QString& uri)
{
    QString reason;
    const std::optional<LabelPrinterAddress> address = ParseLabelPrinterUri(uri, &reason);
    if (!address)
        qWarning() << uri << reason;
    return address.value_or(LabelPrinterAddress{});
}

// 10 × 2 dots: the first row ink at dots 0 and 9, the second all ink.
LabelBitmap TinyBitmap()
{
    LabelBitmap bitmap;
    bitmap.width = 10;
    bitmap.height = 2;
    bitmap.rows = QByteArray("\x80\x40\xff\xc0", 4);
    return bitmap;
}

} // namespace

void LabelPrintersTest::addresses_data()
{
    QTest::addColumn<QString>("uri");
    QTest::addColumn<QString>("canonical"); // empty: refused
    QTest::addColumn<QString>("reason");

    QTest::newRow("tcp, default port") << "tspl://192.168.1.50?dpi=203"
                                       << "tspl://192.168.1.50?dpi=203"
                                       << "";
    QTest::newRow("tcp, port 9100 dropped") << "zpl://printer.local:9100?dpi=300"
                                            << "zpl://printer.local?dpi=300"
                                            << "";
    QTest::newRow("tcp, other port") << "zpl://10.0.0.7:6101?dpi=600&darkness=30"
                                     << "zpl://10.0.0.7:6101?dpi=600&darkness=30"
                                     << "";
    QTest::newRow("ipv6") << "tspl://[fe80::1]:9101?dpi=203"
                          << "tspl://[fe80::1]:9101?dpi=203"
                          << "";
    QTest::newRow("device, options in canonical order")
        << "tspl:/dev/usb/lp0?status=0&timeout=0.5&invert=1&gap=2.5&media=mark&speed=4.5&"
           "darkness=15&dpi=203"
        << "tspl:/dev/usb/lp0?dpi=203&darkness=15&speed=4.5&media=mark&gap=2.5&invert=1&"
           "timeout=0.5&status=0"
        << "";
    QTest::newRow("defaults written back as nothing")
        << "zpl:/dev/usb/lp1?dpi=203&media=gap&gap=3&invert=0&timeout=5&status=1"
        << "zpl:/dev/usb/lp1?dpi=203"
        << "";
    QTest::newRow("continuous") << "zpl://h?media=continuous&dpi=203"
                                << "zpl://h?dpi=203&media=continuous"
                                << "";

    QTest::newRow("dpi missing") << "tspl://h"
                                 << ""
                                 << "标签打印机地址缺少 dpi（203、300 或 600）";
    QTest::newRow("dpi odd") << "tspl://h?dpi=200"
                             << ""
                             << "标签打印机地址的 dpi 应为 203、300 或 600";
    QTest::newRow("tspl darkness") << "tspl://h?dpi=203&darkness=16"
                                   << ""
                                   << "标签打印机地址的 darkness 应在 0 到 15 之间";
    QTest::newRow("zpl darkness") << "zpl://h?dpi=203&darkness=31"
                                  << ""
                                  << "标签打印机地址的 darkness 应在 0 到 30 之间";
    QTest::newRow("negative darkness") << "zpl://h?dpi=203&darkness=-1"
                                       << ""
                                       << "标签打印机地址的 darkness 应在 0 到 30 之间";
    QTest::newRow("speed") << "tspl://h?dpi=203&speed=15"
                           << ""
                           << "标签打印机地址的 speed 应在 1 到 14 之间";
    QTest::newRow("zpl speed whole") << "zpl://h?dpi=203&speed=2.5"
                                     << ""
                                     << "标签打印机地址的 speed 应为 1 到 14 的整数";
    QTest::newRow("media") << "tspl://h?dpi=203&media=roll"
                           << ""
                           << "标签打印机地址的 media 应为 gap、mark 或 continuous";
    QTest::newRow("gap") << "tspl://h?dpi=203&gap=21"
                         << ""
                         << "标签打印机地址的 gap 应在 0 到 20 毫米之间";
    QTest::newRow("invert") << "tspl://h?dpi=203&invert=yes"
                            << ""
                            << "标签打印机地址的 invert 应为 0 或 1";
    QTest::newRow("timeout") << "tspl://h?dpi=203&timeout=0.1"
                             << ""
                             << "标签打印机地址的 timeout 应在 0.5 到 60 秒之间";
    QTest::newRow("status") << "tspl://h?dpi=203&status=2"
                            << ""
                            << "标签打印机地址的 status 应为 0 或 1";
    QTest::newRow("unknown option") << "tspl://h?dpi=203&copies=2"
                                    << ""
                                    << "标签打印机地址有未知的选项 copies";
    QTest::newRow("twice") << "tspl://h?dpi=203&dpi=300"
                           << ""
                           << "标签打印机地址的选项 dpi 重复";
    QTest::newRow("other scheme") << "ipp://h?dpi=203"
                                  << ""
                                  << "标签打印机地址应以 tspl: 或 zpl: 开头";
    QTest::newRow("empty host") << "zpl://?dpi=203"
                                << ""
                                << "标签打印机地址缺少主机名";
    QTest::newRow("empty host, port") << "zpl://:9100?dpi=203"
                                      << ""
                                      << "标签打印机地址缺少主机名";
    QTest::newRow("port zero") << "zpl://h:0?dpi=203"
                               << ""
                               << "标签打印机地址的端口应在 1 到 65535 之间";
    QTest::newRow("port too big") << "zpl://h:65536?dpi=203"
                                  << ""
                                  << "标签打印机地址的端口应在 1 到 65535 之间";
    QTest::newRow("ipv6 without brackets") << "zpl://fe80::1?dpi=203"
                                           << ""
                                           << "标签打印机地址的端口应在 1 到 65535 之间";
    QTest::newRow("path after host") << "zpl://h/queue?dpi=203"
                                     << ""
                                     << "标签打印机地址的主机名后不能有路径：h/queue";
    QTest::newRow("relative device")
        << "tspl:usb/lp0?dpi=203"
        << ""
        << "标签打印机地址应为 tspl://主机[:端口] 或 tspl:/dev/usb/lp0 这样的设备";
}

void LabelPrintersTest::addresses()
{
    QFETCH(QString, uri);
    QFETCH(QString, canonical);
    QFETCH(QString, reason);
    QVERIFY(IsLabelPrinterUri(uri) || uri.startsWith(QLatin1String("ipp")));
    QString why;
    const std::optional<LabelPrinterAddress> address = ParseLabelPrinterUri(uri, &why);
    QCOMPARE(why, reason);
    QCOMPARE(address.has_value(), !canonical.isEmpty());
    if (!address)
        return;
    QCOMPARE(address->uri(), canonical);
    const std::optional<LabelPrinterAddress> again = ParseLabelPrinterUri(canonical, &why);
    QVERIFY(again);
    QVERIFY(*again == *address);
}

void LabelPrintersTest::addressParts()
{
    const LabelPrinterAddress tcp =
        Address(QStringLiteral("zpl://[::1]:6101?dpi=300&darkness=20&speed=6&media=mark&gap=4"
                               "&invert=1&timeout=0.5&status=0"));
    QCOMPARE(tcp.language, LabelLanguage::Zpl);
    QCOMPARE(tcp.host, QStringLiteral("::1"));
    QCOMPARE(tcp.port, quint16(6101));
    QCOMPARE(tcp.device, QString());
    QCOMPARE(tcp.dpi, 300);
    QCOMPARE(tcp.darkness, std::optional<int>(20));
    QCOMPARE(tcp.speed, std::optional<double>(6));
    QCOMPARE(tcp.media, LabelMedia::Mark);
    QCOMPARE(tcp.gapMm, 4.0);
    QVERIFY(tcp.invert);
    QCOMPARE(tcp.timeoutMs, 500);
    QVERIFY(!tcp.askStatus);
    QCOMPARE(tcp.place(), QStringLiteral("[::1]:6101"));

    const LabelPrinterAddress device = Address(QStringLiteral("tspl:/dev/usb/lp0?dpi=203"));
    QCOMPARE(device.language, LabelLanguage::Tspl);
    QCOMPARE(device.device, QStringLiteral("/dev/usb/lp0"));
    QCOMPARE(device.host, QString());
    QCOMPARE(device.darkness, std::nullopt);
    QCOMPARE(device.media, LabelMedia::Gap);
    QCOMPARE(device.gapMm, 3.0);
    QCOMPARE(device.timeoutMs, 5000);
    QVERIFY(device.askStatus);
}

void LabelPrintersTest::z64()
{
    QCOMPARE(Z64Crc("123456789"), quint16(0x31C3));
    QCOMPARE(Z64Crc(""), quint16(0));

    QByteArray rows(100 * 1200, '\0');
    for (int i = 0; i < rows.size(); i += 37)
        rows[i] = char(i * 7);
    const QByteArray encoded = Z64Encode(rows);
    const qsizetype colon = encoded.lastIndexOf(':');
    const QByteArray base64 = encoded.left(colon);
    const QByteArray crc = encoded.mid(colon + 1);
    QCOMPARE(crc.size(), 4);
    QCOMPARE(crc, crc.toUpper());
    QCOMPARE(crc.toUShort(nullptr, 16), Z64Crc(base64));
    QVERIFY(!base64.contains('\n') && !base64.contains('-') && !base64.contains('_'));
    const QByteArray stream = QByteArray::fromBase64(base64);
    QCOMPARE(quint8(stream.at(0)), quint8(0x78)); // a zlib header
    QByteArray withLength(4, '\0');
    qToBigEndian(quint32(rows.size()), withLength.data());
    QCOMPARE(qUncompress(withLength + stream), rows);
}

void LabelPrintersTest::pageSizeInDots_data()
{
    QTest::addColumn<QSizeF>("paperMm");
    QTest::addColumn<int>("dpi");
    QTest::addColumn<QSize>("dots");
    QTest::newRow("4 × 6 in, 203") << QSizeF(101.6, 152.4) << 203 << QSize(812, 1219);
    QTest::newRow("4 × 6 in, 300") << QSizeF(101.6, 152.4) << 300 << QSize(1200, 1800);
    QTest::newRow("100 × 150, 203") << QSizeF(100, 150) << 203 << QSize(800, 1200);
    QTest::newRow("76 × 130, 600") << QSizeF(76, 130) << 600 << QSize(1795, 3070);
}

void LabelPrintersTest::pageSizeInDots()
{
    QFETCH(QSizeF, paperMm);
    QFETCH(int, dpi);
    QFETCH(QSize, dots);
    const LabelBitmap bitmap = DrawLabelBitmap(paperMm, dpi, [](QPainter&) {});
    QCOMPARE(QSize(bitmap.width, bitmap.height), dots);
    QCOMPARE(bitmap.rows, QByteArray(qsizetype(bitmap.bytesPerRow()) * dots.height(), '\0'));
}

void LabelPrintersTest::greyThreshold_data()
{
    QTest::addColumn<QColor>("colour");
    QTest::addColumn<bool>("ink");
    QTest::newRow("black") << QColor(Qt::black) << true;
    QTest::newRow("dark grey") << QColor(100, 100, 100) << true;
    QTest::newRow("just below mid-grey") << QColor(127, 127, 127) << true;
    QTest::newRow("mid-grey") << QColor(128, 128, 128) << false;
    QTest::newRow("light grey") << QColor(200, 200, 200) << false;
    QTest::newRow("red") << QColor(Qt::red) << true;
    QTest::newRow("yellow") << QColor(Qt::yellow) << false;
}

void LabelPrintersTest::greyThreshold()
{
    QFETCH(QColor, colour);
    QFETCH(bool, ink);
    const LabelBitmap bitmap = DrawLabelBitmap(QSizeF(10, 10), 203, [&](QPainter& painter) {
        painter.fillRect(QRect(0, 0, 40, 40), colour);
    });
    // Every dot of the fill alike: a threshold, no dithering pattern.
    for (int y = 0; y < 40; ++y) {
        for (int x = 0; x < 40; ++x)
            QCOMPARE(bitmap.ink(x, y), ink);
    }
    QVERIFY(!bitmap.ink(45, 45));
}

void LabelPrintersTest::linesAndBarsKeepWholeDots()
{
    const LabelBitmap bitmap = DrawLabelBitmap(QSizeF(30, 30), 203, [](QPainter& painter) {
        // What a caller would switch on; the label has no grey for it.
        painter.setRenderHint(QPainter::Antialiasing, false);
        painter.setPen(QPen(Qt::black, 0));
        painter.drawLine(QPointF(0.5, 0.5), QPointF(99.5, 99.5 * 0.7));
        // Bars of 1, 2 and 3 dots with gaps of 2, as a barcode at whole dots.
        painter.fillRect(QRectF(120, 0, 1, 50), Qt::black);
        painter.fillRect(QRectF(123, 0, 2, 50), Qt::black);
        painter.fillRect(QRectF(127, 0, 3, 50), Qt::black);
    });
    // The line: one dot on every column it crosses, never smeared.
    for (int x = 0; x < 100; ++x) {
        int dots = 0;
        for (int y = 0; y < 80; ++y)
            dots += bitmap.ink(x, y);
        QCOMPARE(dots, 1);
    }
    for (int y = 0; y < 50; ++y) {
        QString row;
        for (int x = 118; x < 132; ++x)
            row += bitmap.ink(x, y) ? QLatin1Char('#') : QLatin1Char('.');
        QCOMPARE(row, QStringLiteral("..#..##..###.."));
    }
}

void LabelPrintersTest::tsplCommands_data()
{
    QTest::addColumn<QString>("options");
    QTest::addColumn<QByteArray>("settings");
    QTest::addColumn<QByteArray>("rows");

    // TSPL prints where a bit is 0: by default the ink goes as 0 bits.
    const QByteArray inverted("\x7f\xbf\x00\x3f", 4);
    QTest::newRow("gap, defaults") << "" << QByteArray("GAP 3 mm,0 mm\r\n") << inverted;
    QTest::newRow("black mark, darkness, speed")
        << "&media=mark&gap=2.5&darkness=8&speed=3.5"
        << QByteArray("BLINE 2.5 mm,0 mm\r\nDIRECTION 1,0\r\nREFERENCE 0,0\r\nDENSITY 8\r\n"
                      "SPEED 3.5\r\n")
        << inverted;
    QTest::newRow("continuous, set bits print")
        << "&media=continuous&invert=1" << QByteArray("GAP 0,0\r\n") << TinyBitmap().rows;
}

void LabelPrintersTest::tsplCommands()
{
    QFETCH(QString, options);
    QFETCH(QByteArray, settings);
    QFETCH(QByteArray, rows);
    const LabelPrinterAddress address = Address(QStringLiteral("tspl://h?dpi=203") + options);
    const QByteArray label = TsplLabel(TinyBitmap(), QSizeF(101.6, 50), address);
    QVERIFY2(label.startsWith("SIZE 101.6 mm,50 mm\r\n"), label.constData());
    QVERIFY2(label.contains("mm\r\n" + settings) || label.contains("\r\n" + settings),
             label.constData());
    if (!options.contains(QLatin1String("darkness")))
        QVERIFY(!label.contains("DENSITY") && !label.contains("SPEED"));
    QVERIFY(label.contains("\r\nDIRECTION 1,0\r\nREFERENCE 0,0\r\n"));
    QVERIFY2(label.endsWith("CLS\r\nBITMAP 0,0,2,2,0," + rows + "\r\nPRINT 1,1\r\n"),
             label.toHex().constData());
}

void LabelPrintersTest::zplCommands()
{
    const LabelBitmap tiny = TinyBitmap();
    const QByteArray image = Z64Encode(tiny.rows);
    QCOMPARE(ZplLabel(tiny, Address(QStringLiteral("zpl://h?dpi=203"))),
             "^XA^PW10^LL2^LH0,0^MNY^FO0,0^GFA,4,4,2,:Z64:" + image + "^FS^PQ1^XZ");
    QCOMPARE(
        ZplLabel(tiny, Address(QStringLiteral("zpl://h?dpi=203&darkness=5&speed=4&media=mark"))),
        "~SD05^XA^PW10^LL2^LH0,0^PR4^MNM^FO0,0^GFA,4,4,2,:Z64:" + image + "^FS^PQ1^XZ");
    QCOMPARE(ZplLabel(tiny, Address(QStringLiteral("zpl://h?dpi=203&media=continuous&invert=1"))),
             "^XA^PW10^LL2^LH0,0^MNN^FO0,0^GFA,4,4,2,:Z64:" +
                 Z64Encode(QByteArray("\x7f\xbf\x00\x3f", 4)) + "^FS^PQ1^XZ");
    // The Z64 of the rows, taken apart by hand.
    const qsizetype colon = image.lastIndexOf(':');
    QByteArray withLength("\0\0\0\4", 4);
    QCOMPARE(qUncompress(withLength + QByteArray::fromBase64(image.left(colon))), tiny.rows);
}

void LabelPrintersTest::statusAnswers_data()
{
    using Outcome = LabelStatusAnswer::Outcome;
    QTest::addColumn<LabelLanguage>("language");
    QTest::addColumn<QByteArray>("received");
    QTest::addColumn<Outcome>("outcome");
    QTest::addColumn<LabelPrinterProblem>("problem");

    const auto tspl = LabelLanguage::Tspl;
    QTest::newRow("tspl nothing yet")
        << tspl << QByteArray() << Outcome::Incomplete << LabelPrinterProblem::None;
    const struct
    {
        const char* name;
        char byte;
        LabelPrinterProblem problem;
    } bytes[] = {
        {"tspl ready", 0x00, LabelPrinterProblem::None},
        {"tspl printing", 0x20, LabelPrinterProblem::None},
        {"tspl head open", 0x01, LabelPrinterProblem::HeadOpen},
        {"tspl paper jam", 0x02, LabelPrinterProblem::PaperJam},
        {"tspl paper out", 0x04, LabelPrinterProblem::PaperOut},
        {"tspl paper out and head open", 0x05, LabelPrinterProblem::HeadOpen},
        {"tspl ribbon out", 0x08, LabelPrinterProblem::RibbonOut},
        {"tspl paused", 0x10, LabelPrinterProblem::Paused},
        {"tspl paused while printing", 0x30, LabelPrinterProblem::Paused},
        {"tspl other error", char(0x80), LabelPrinterProblem::Other},
    };
    for (const auto& row : bytes)
        QTest::newRow(row.name) << tspl << QByteArray(1, row.byte) << Outcome::Answer
                                << row.problem;

    const auto zpl = LabelLanguage::Zpl;
    // Line 1: b paper out, c pause; line 2: o head up, p ribbon out.
    const auto answer = [](const char* b, const char* c, const char* o, const char* p) {
        return QByteArray("\x02"
                          "030,") +
               b + ',' + c +
               ",1218,000,0,0,0,000,0,0,0\x03\r\n\x02"
               "000,0," +
               o + ',' + p +
               ",0,2,4,0,00000000,1,000\x03\r\n\x02"
               "1234,0\x03\r\n";
    };
    QTest::newRow("zpl ready") << zpl << kZplReady << Outcome::Answer << LabelPrinterProblem::None;
    QTest::newRow("zpl paper out")
        << zpl << answer("1", "0", "0", "0") << Outcome::Answer << LabelPrinterProblem::PaperOut;
    QTest::newRow("zpl paused") << zpl << answer("0", "1", "0", "0") << Outcome::Answer
                                << LabelPrinterProblem::Paused;
    QTest::newRow("zpl paper out, so paused")
        << zpl << answer("1", "1", "0", "0") << Outcome::Answer << LabelPrinterProblem::PaperOut;
    QTest::newRow("zpl head up") << zpl << answer("0", "0", "1", "0") << Outcome::Answer
                                 << LabelPrinterProblem::HeadOpen;
    QTest::newRow("zpl ribbon out")
        << zpl << answer("0", "0", "0", "1") << Outcome::Answer << LabelPrinterProblem::RibbonOut;
    QTest::newRow("zpl without the last CR LF")
        << zpl << kZplReady.chopped(2) << Outcome::Answer << LabelPrinterProblem::None;
    QTest::newRow("zpl nothing yet")
        << zpl << QByteArray() << Outcome::Incomplete << LabelPrinterProblem::None;
    QTest::newRow("zpl in the first line")
        << zpl << kZplReady.left(10) << Outcome::Incomplete << LabelPrinterProblem::None;
    QTest::newRow("zpl two lines") << zpl
                                   << kZplReady.left(kZplReady.indexOf("\x02"
                                                                       "1234"))
                                   << Outcome::Incomplete << LabelPrinterProblem::None;
    QTest::newRow("zpl not a status")
        << zpl << QByteArray("HELLO\r\n") << Outcome::Garbage << LabelPrinterProblem::Other;
    QTest::newRow("zpl flag not 0 or 1")
        << zpl << answer("7", "0", "0", "0") << Outcome::Garbage << LabelPrinterProblem::Other;
    QTest::newRow("zpl letters") << zpl << answer("0", "x", "0", "0") << Outcome::Garbage
                                 << LabelPrinterProblem::Other;
    QTest::newRow("zpl short line") << zpl
                                    << QByteArray("\x02"
                                                  "1,2\x03\x02"
                                                  "1\x03\x02"
                                                  "1\x03")
                                    << Outcome::Garbage << LabelPrinterProblem::Other;
    QTest::newRow("zpl endless line")
        << zpl << ("\x02" + QByteArray(300, '0')) << Outcome::Garbage << LabelPrinterProblem::Other;
    QTest::newRow("zpl STX inside a line") << zpl
                                           << QByteArray("\x02"
                                                         "030,0\x02")
                                           << Outcome::Garbage << LabelPrinterProblem::Other;
}

void LabelPrintersTest::statusAnswers()
{
    QFETCH(LabelLanguage, language);
    QFETCH(QByteArray, received);
    QFETCH(LabelStatusAnswer::Outcome, outcome);
    QFETCH(LabelPrinterProblem, problem);
    const LabelStatusAnswer answer = ReadLabelStatus(language, received);
    QCOMPARE(answer.outcome, outcome);
    if (outcome == LabelStatusAnswer::Outcome::Incomplete)
        return;
    QCOMPARE(answer.problem, problem);
    if (outcome == LabelStatusAnswer::Outcome::Answer && language == LabelLanguage::Zpl)
        QCOMPARE(answer.length, received.size());
}

void LabelPrintersTest::nobodyListening()
{
    quint16 port = 0;
    {
        QTcpServer server;
        QVERIFY(server.listen(QHostAddress::LocalHost));
        port = server.serverPort();
    }
    LabelPrinters printers(QStringLiteral("标签"),
                           Address(QStringLiteral("tspl://127.0.0.1:%1?dpi=203").arg(port)));
    QElapsedTimer clock;
    clock.start();
    const QString problem = printers.problem();
    QVERIFY2(problem.startsWith(QStringLiteral("无法连接标签打印机 127.0.0.1:%1：").arg(port)),
             qPrintable(problem));
    const std::unique_ptr<PrintJob> job = printers.beginJob(QString(), QSizeF(100, 150));
    QVERIFY(!job->print([](QPainter&) {}));
    QVERIFY2(
        job->failure().startsWith(QStringLiteral("无法连接标签打印机 127.0.0.1:%1：").arg(port)),
        qPrintable(job->failure()));
    QVERIFY(clock.elapsed() < 2000);

    // An IPv6 address is tried as an address, not looked up as a name.
    LabelPrinters v6(QStringLiteral("标签"),
                     Address(QStringLiteral("zpl://[::1]:%1?dpi=203").arg(port)));
    const QString refused = v6.problem();
    QVERIFY2(refused.startsWith(QStringLiteral("无法连接标签打印机 [::1]:%1：").arg(port)),
             qPrintable(refused));
    QVERIFY2(!refused.contains(QLatin1String("Name or service")), qPrintable(refused));
}

void LabelPrintersTest::silentPrinterTimesOut()
{
    for (const QString& scheme : {QStringLiteral("tspl"), QStringLiteral("zpl")}) {
        AnsweringPeer silent(
            LabelStatusQuery(Address(scheme + QStringLiteral(":/x?dpi=203")).language), {});
        LabelPrinters printers(QStringLiteral("标签"),
                               Address(QStringLiteral("%1://127.0.0.1:%2?dpi=203&timeout=0.5")
                                           .arg(scheme)
                                           .arg(silent.port())));
        QElapsedTimer clock;
        clock.start();
        const std::unique_ptr<PrintJob> job = printers.beginJob(QString(), QSizeF(100, 150));
        QVERIFY(!job->print([](QPainter&) {}));
        QCOMPARE(job->failure(), QStringLiteral("标签打印机没有应答（0.5 秒）"));
        QVERIFY2(clock.elapsed() < 1500, qPrintable(QString::number(clock.elapsed())));
        QCOMPARE(printers.problem(), QStringLiteral("标签打印机没有应答（0.5 秒）"));
    }
}

void LabelPrintersTest::printerHangsUp()
{
    const auto blank = [](QPainter&) {};
    {
        AnsweringPeer peer("\x1b!?", QByteArray(1, '\0'), true);
        LabelPrinters printers(
            QStringLiteral("标签"),
            Address(QStringLiteral("tspl://127.0.0.1:%1?dpi=203").arg(peer.port())));
        for (int i = 0; i < 2; ++i) {
            const std::unique_ptr<PrintJob> job = printers.beginJob(QString(), QSizeF(100, 150));
            QVERIFY(!job->print(blank));
            QCOMPARE(job->failure(), QStringLiteral("读取标签打印机状态失败：连接已断开"));
        }
    }
    // Not asked: labels written into connections the printer closed fail
    // as they may, and never end the program.
    AnsweringPeer peer("\x1b!?", {}, true);
    LabelPrinters printers(
        QStringLiteral("标签"),
        Address(QStringLiteral("tspl://127.0.0.1:%1?dpi=203&status=0").arg(peer.port())));
    QStringList failures;
    for (int i = 0; i < 12; ++i) {
        const std::unique_ptr<PrintJob> job = printers.beginJob(QString(), QSizeF(100, 150));
        if (!job->print(blank))
            failures << job->failure();
        QTRY_VERIFY(peer.hangUps() > i / 2);
    }
    for (const QString& failure : failures)
        QVERIFY2(failure.startsWith(QStringLiteral("写入标签打印机失败：")), qPrintable(failure));
}

void LabelPrintersTest::printsAndAsksState_data()
{
    QTest::addColumn<QString>("uri");
    QTest::addColumn<QByteArray>("answer");
    QTest::addColumn<QString>("failure");

    QTest::newRow("tspl ready") << "tspl://127.0.0.1:%1?dpi=203" << QByteArray(1, '\0') << "";
    QTest::newRow("tspl printing") << "tspl://127.0.0.1:%1?dpi=203" << QByteArray("\x20") << "";
    QTest::newRow("tspl paper out")
        << "tspl://127.0.0.1:%1?dpi=203" << QByteArray("\x04") << "标签打印机：缺纸";
    QTest::newRow("tspl head open")
        << "tspl://127.0.0.1:%1?dpi=203" << QByteArray("\x01") << "标签打印机：打印头未合上";
    QTest::newRow("zpl ready") << "zpl://127.0.0.1:%1?dpi=203" << kZplReady << "";
    QTest::newRow("zpl paper out")
        << "zpl://127.0.0.1:%1?dpi=203" << QByteArray(kZplReady).replace("030,0,0", "030,1,1")
        << "标签打印机：缺纸";
    QTest::newRow("zpl ribbon out")
        << "zpl://127.0.0.1:%1?dpi=203" << QByteArray(kZplReady).replace("000,0,0,0", "000,0,0,1")
        << "标签打印机：碳带用完";
    QTest::newRow("zpl garbage") << "zpl://127.0.0.1:%1?dpi=203" << QByteArray("?\r\n")
                                 << "标签打印机的应答无法识别";
    QTest::newRow("never asked") << "tspl://127.0.0.1:%1?dpi=203&status=0" << QByteArray() << "";
}

void LabelPrintersTest::printsAndAsksState()
{
    QFETCH(QString, uri);
    QFETCH(QByteArray, answer);
    QFETCH(QString, failure);
    const LabelPrinterAddress address = Address(uri.arg(1));
    AnsweringPeer peer(LabelStatusQuery(address.language), answer);
    LabelPrinters printers(QStringLiteral("标签"), Address(uri.arg(peer.port())));
    QCOMPARE(printers.printerNames(), QStringList{QStringLiteral("标签")});
    QCOMPARE(printers.defaultPrinter(), QStringLiteral("标签"));
    QCOMPARE(printers.queueLength(QStringLiteral("标签")), 0);
    QVERIFY(!printers.writesFiles());
    QVERIFY(!printers.printPages(QString(), QSizeF(100, 150), 2, [](int, QPainter&) {}));
    QCOMPARE(printers.problem(), failure);

    const QSizeF paperMm(100, 150);
    const std::unique_ptr<PrintJob> job = printers.beginJob(QString(), paperMm);
    QCOMPARE(job->metrics().logicalDpiX(), 203);
    const auto paint = [](QPainter& painter) { painter.fillRect(QRect(8, 8, 100, 40), Qt::black); };
    QCOMPARE(job->print(paint), failure.isEmpty());
    QCOMPARE(job->failure(), failure);
    const QByteArray label = EncodeLabel(DrawLabelBitmap(paperMm, 203, paint), paperMm, address);
    QTRY_COMPARE_WITH_TIMEOUT(peer.received().contains(label), failure.isEmpty(), 2000);
    if (!failure.isEmpty()) {
        // The printer was asked first: the label never went, so it cannot
        // come out after the record was given back. Fixed, it prints.
        peer.setAnswer(address.language == LabelLanguage::Tspl ? QByteArray(1, '\0') : kZplReady);
        QVERIFY(job->print(paint));
        QCOMPARE(job->failure(), QString());
        QTRY_VERIFY_WITH_TIMEOUT(peer.received().contains(label), 2000);
    }
}

void LabelPrintersTest::deviceFile()
{
    int master = -1;
    int slave = -1;
    QCOMPARE(::openpty(&master, &slave, nullptr, nullptr, nullptr), 0);
    termios raw{};
    QCOMPARE(::tcgetattr(slave, &raw), 0);
    ::cfmakeraw(&raw);
    QCOMPARE(::tcsetattr(slave, TCSANOW, &raw), 0);
    const QString path = QString::fromLocal8Bit(::ttyname(slave));
    const LabelPrinterAddress address =
        Address(QStringLiteral("tspl:%1?dpi=203&timeout=0.5").arg(path));
    const QByteArray label = EncodeLabel(TinyBitmap(), QSizeF(1.3, 0.3), address);

    LabelConnection connection(address);
    QVERIFY2(connection.open(), qPrintable(connection.error()));
    QVERIFY(connection.send(label));
    QCOMPARE(::write(master, "\x04", 1), 1);
    LabelPrinterProblem problem = LabelPrinterProblem::None;
    QVERIFY2(connection.status(&problem), qPrintable(connection.error()));
    QCOMPARE(problem, LabelPrinterProblem::PaperOut);
    QByteArray sent;
    for (char buffer[4096]; sent.size() < label.size() + 3;) {
        pollfd readable{master, POLLIN, 0};
        QVERIFY(::poll(&readable, 1, 1000) > 0);
        const ssize_t got = ::read(master, buffer, sizeof buffer);
        QVERIFY(got > 0);
        sent.append(buffer, got);
    }
    QCOMPARE(sent, label + "\x1b!?");

    // Nobody answers: a failure within the timeout.
    QElapsedTimer clock;
    clock.start();
    QVERIFY(!connection.status(&problem));
    QCOMPARE(connection.error(), QStringLiteral("标签打印机没有应答（0.5 秒）"));
    QVERIFY(clock.elapsed() < 1500);
    QVERIFY(!connection.isOpen());
    ::close(master);
    ::close(slave);

    LabelConnection missing(Address(QStringLiteral("zpl:/nonexistent/lp0?dpi=203")));
    QVERIFY(!missing.open());
    QVERIFY2(missing.error().startsWith(QStringLiteral("无法打开标签打印机 /nonexistent/lp0：")),
             qPrintable(missing.error()));
}

void LabelPrintersTest::waybillPageScans_data()
{
    QTest::addColumn<LabelPrinterEmulator::Language>("language");
    QTest::newRow("tspl") << LabelPrinterEmulator::Language::Tspl;
    QTest::newRow("zpl") << LabelPrinterEmulator::Language::Zpl;
}

void LabelPrintersTest::waybillPageScans()
{
    QFETCH(LabelPrinterEmulator::Language, language);
    TestDatabase db;
    ScriptedPrompter prompts;
    QCOMPARE(InstallDemoData(config::ReadAlias(kAliasName)), QString());
    LabelPrinterEmulator emulator(language);
    LabelPrinters printers(QStringLiteral("标签"), Address(emulator.uri(203)));
    PrinterBackendGuard installed(&printers);
    const WaybillCourier courier = CourierByName(QStringLiteral("快运电子面单"));
    QVERIFY(RunSQL(kDatabaseName, QStringLiteral("UPDATE KW_CLIENT_TABLE SET STATUS = '未打单'")));
    TKWQuery records;
    records.SetTableName(QStringLiteral("KW_CLIENT_TABLE"));
    records.SQL = QStringLiteral("SELECT * FROM KW_CLIENT_TABLE WHERE FAST_NAME = '快运电子面单'");
    records.OpenData();
    QVERIFY(records.RecordCount() > 0);
    QCOMPARE(PrintOneWaybill(records, courier, ReadSenderRow(), PaperVariant::Batch),
             PrintOutcome::Printed);
    QCOMPARE(prompts.takeTexts(), QStringList());
    QVERIFY(emulator.waitForLabels(1, 5000));
    QCOMPARE(emulator.errors(), QStringList());

    const LabelPrinterEmulator::Label label = emulator.labels().constFirst();
    // A 100 × 150 mm label at 203 dpi as one compressed bitmap stays small.
    if (language == LabelPrinterEmulator::Language::Zpl)
        QVERIFY2(label.bytes.size() < 20000, qPrintable(QString::number(label.bytes.size())));
    QCOMPARE(label.image.height(), 1200);
    // The waybill number at the top, read at the printer's own dots.
    const QString top = db.home() + QStringLiteral("/top.png");
    const QImage image = label.image.convertToFormat(QImage::Format_Grayscale8);
    QVERIFY(image.copy(0, 0, image.width(), image.height() / 2).save(top));
    QCOMPARE(ScanBarcodes(top), records.FieldText(QStringLiteral("FAST_ID")));
}

void LabelPrintersTest::emulatorGetsTheDotsSent_data()
{
    QTest::addColumn<LabelPrinterEmulator::Language>("language");
    QTest::addColumn<int>("dpi");
    QTest::addColumn<QString>("options");
    QTest::addColumn<bool>("setBitPrints");
    QTest::addColumn<QString>("setting"); // one the printer must hold

    const auto tspl = LabelPrinterEmulator::Language::Tspl;
    const auto zpl = LabelPrinterEmulator::Language::Zpl;
    QTest::newRow("tspl 203") << tspl << 203 << "" << false << "";
    QTest::newRow("tspl 300, darkness") << tspl << 300 << "darkness=8" << false << "DENSITY 8";
    QTest::newRow("tspl, set bits print") << tspl << 203 << "invert=1" << true << "";
    QTest::newRow("zpl 203") << zpl << 203 << "" << false << "^PW800";
    QTest::newRow("zpl 300, darkness") << zpl << 300 << "darkness=20" << false << "~SD20";
}

void LabelPrintersTest::emulatorGetsTheDotsSent()
{
    QFETCH(LabelPrinterEmulator::Language, language);
    QFETCH(int, dpi);
    QFETCH(QString, options);
    QFETCH(bool, setBitPrints);
    QFETCH(QString, setting);
    LabelPrinterEmulator emulator(language, dpi);
    emulator.setTsplSetBitPrints(setBitPrints);
    LabelPrinters printers(QStringLiteral("标签"), Address(emulator.uri(dpi, options)));
    const QSizeF paperMm(100, 150);
    const auto paint = [](QPainter& painter) {
        painter.setPen(QPen(Qt::black, 3));
        painter.drawEllipse(QRect(40, 40, 300, 200));
        painter.fillRect(QRect(0, 0, 9, 9), Qt::black);
        painter.setFont(QFont(QStringLiteral("黑体"), 12));
        painter.drawText(QPoint(50, 400), QStringLiteral("收件人 张三 SF7000000013"));
    };
    const LabelBitmap sent = DrawLabelBitmap(paperMm, dpi, paint);
    for (int copy = 0; copy < 2; ++copy) {
        const std::unique_ptr<PrintJob> job = printers.beginJob(QString(), paperMm);
        QVERIFY2(job->print(paint), qPrintable(job->failure()));
    }
    QVERIFY(emulator.waitForLabels(2, 5000));
    QCOMPARE(emulator.errors(), QStringList());
    for (const LabelPrinterEmulator::Label& label : emulator.labels()) {
        QCOMPARE(label.image.size(), QSize(sent.width, sent.height));
        if (!setting.isEmpty())
            QVERIFY2(label.settings.contains(setting), qPrintable(label.settings.join(u' ')));
        // Dot for dot what was drawn: ink prints, white does not.
        const QImage image = label.image.convertToFormat(QImage::Format_Grayscale8);
        int differ = 0;
        for (int y = 0; y < sent.height; ++y) {
            for (int x = 0; x < sent.width; ++x)
                differ += sent.ink(x, y) != (image.constScanLine(y)[x] < 128);
        }
        QCOMPARE(differ, 0);
    }
}

void LabelPrintersTest::emulatorReportsProblems_data()
{
    using Answer = LabelPrinterEmulator::Answer;
    QTest::addColumn<LabelPrinterEmulator::Language>("language");
    QTest::addColumn<Answer>("answer");
    QTest::addColumn<int>("afterLabels");
    QTest::addColumn<QString>("failure");

    const auto tspl = LabelPrinterEmulator::Language::Tspl;
    const auto zpl = LabelPrinterEmulator::Language::Zpl;
    QTest::newRow("tspl paper out") << tspl << Answer::PaperOut << 0 << "标签打印机：缺纸";
    QTest::newRow("zpl paper out") << zpl << Answer::PaperOut << 0 << "标签打印机：缺纸";
    QTest::newRow("tspl out after the first")
        << tspl << Answer::PaperOut << 1 << "标签打印机：缺纸";
    QTest::newRow("zpl head open after the first")
        << zpl << Answer::HeadOpen << 1 << "标签打印机：打印头未合上";
    QTest::newRow("tspl jam") << tspl << Answer::PaperJam << 0 << "标签打印机：卡纸";
    QTest::newRow("zpl ribbon") << zpl << Answer::RibbonOut << 0 << "标签打印机：碳带用完";
    QTest::newRow("tspl paused") << tspl << Answer::Paused << 0 << "标签打印机：打印机已暂停";
    QTest::newRow("zpl silent") << zpl << Answer::Silent << 0 << "标签打印机没有应答（0.5 秒）";
}

void LabelPrintersTest::emulatorReportsProblems()
{
    QFETCH(LabelPrinterEmulator::Language, language);
    QFETCH(LabelPrinterEmulator::Answer, answer);
    QFETCH(int, afterLabels);
    QFETCH(QString, failure);
    LabelPrinterEmulator emulator(language);
    emulator.setAnswer(answer, afterLabels);
    LabelPrinters printers(QStringLiteral("标签"),
                           Address(emulator.uri(203, QStringLiteral("timeout=0.5"))));
    const auto paint = [](QPainter& painter) {
        painter.fillRect(QRect(10, 10, 80, 80), Qt::black);
    };
    const std::unique_ptr<PrintJob> job = printers.beginJob(QString(), QSizeF(50, 30));
    // A problem reported after the label went fails it too: the label may
    // not have come out whole.
    QVERIFY(!job->print(paint));
    QCOMPARE(job->failure(), failure);
    QCOMPARE(emulator.labelCount(), afterLabels);
    // Asked before sending: the printer gets no label that would come out
    // once fixed, after its record was given back unprinted.
    QVERIFY(!job->print(paint));
    QCOMPARE(job->failure(), failure);
    QCOMPARE(emulator.labelCount(), afterLabels);
    QCOMPARE(printers.problem(), failure);
    emulator.setAnswer(LabelPrinterEmulator::Answer::Ready);
    QVERIFY2(job->print(paint), qPrintable(job->failure()));
    QVERIFY(emulator.waitForLabels(afterLabels + 1, 5000));
    QCOMPARE(emulator.errors(), QStringList());
}

void LabelPrintersTest::printsFromAnotherThread()
{
    // A run prints from a thread of its own, without an event loop, while
    // the window asks the printer on its thread.
    QTest::failOnWarning(QRegularExpression(QStringLiteral(".*")));
    LabelPrinterEmulator emulator(LabelPrinterEmulator::Language::Tspl);
    emulator.setKeepImages(false);
    LabelPrinters printers(QStringLiteral("标签"), Address(emulator.uri(203)));
    QCOMPARE(printers.problem(), QString());
    constexpr int kLabels = 100;
    QStringList failures;
    std::atomic<bool> done{false};
    std::thread run([&] {
        for (int i = 0; i < kLabels; ++i) {
            const std::unique_ptr<PrintJob> job = printers.beginJob(QString(), QSizeF(100, 150));
            if (!job->print([](QPainter& painter) { painter.drawLine(0, 0, 50, 50); }))
                failures << job->failure();
        }
        done = true;
    });
    QStringList problems;
    while (!done) {
        if (const QString problem = printers.problem(); !problem.isEmpty())
            problems << problem;
    }
    run.join();
    QCOMPARE(failures, QStringList());
    QCOMPARE(problems, QStringList());
    QVERIFY(emulator.waitForLabels(kLabels, 5000));
    QCOMPARE(emulator.errors(), QStringList());
}

QTEST_MAIN(LabelPrintersTest)
#include "tst_label_printers.moc"
