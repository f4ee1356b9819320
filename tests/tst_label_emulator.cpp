#include "label_images.h"
#include "label_printer_emulator.h"
#include "model/barcode.h"
#include "tspl_reader.h"
#include "zpl_reader.h"

#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QHostAddress>
#include <QPainter>
#include <QRandomGenerator>
#include <QTcpSocket>
#include <QtTest>

Q_DECLARE_METATYPE(LabelPrinterEmulator::Language)
Q_DECLARE_METATYPE(LabelPrinterEmulator::Answer)

// The label printer the print tests talk to: hand-written TSPL and ZPL become
// the dots they describe, status queries get the answers set, and broken or
// hostile streams end in errors(), never in a hang.
class LabelEmulatorTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void tsplDots_data();
    void tsplDots();
    void zplDots_data();
    void zplDots();
    void z64CrcMismatchDropsTheGraphic();
    void statusAnswers_data();
    void statusAnswers();
    void answerChangesAfterLabels_data();
    void answerChangesAfterLabels();
    void silentPrinterTakesEverything_data();
    void silentPrinterTakesEverything();
    void hostStatusInsideAFormat();
    void labelsInOneAndInTwoConnections_data();
    void labelsInOneAndInTwoConnections();
    void countsWithoutImages();
    void brokenStreamsEndInErrors_data();
    void brokenStreamsEndInErrors();
    void randomBytesAreBounded_data();
    void randomBytesAreBounded();
    void piecesReadAsTheWhole_data();
    void piecesReadAsTheWhole();
    void longGraphicInSmallPieces();
    void fullPageLabelsReadBack_data();
    void fullPageLabelsReadBack();
    void uriAndShutdownWithClientsConnected();
    void blankLabelReadsNoBarcode();
    void barsAreWholeModules_data();
    void barsAreWholeModules();
};

namespace {

using Language = LabelPrinterEmulator::Language;
using Answer = LabelPrinterEmulator::Answer;

// Every wait is bounded: a fault shows as a failure, not a hung test.
constexpr int kWaitMs = 30000; // generous: the sanitizer build reads a million queries slowly

// A client as the program is: writes its stream, reads the answers.
class Client
{
public:
    explicit Client(const LabelPrinterEmulator& printer)
    {
        m_socket.connectToHost(QHostAddress::LocalHost, printer.port());
        m_socket.waitForConnected(kWaitMs);
    }
    bool write(const QByteArray& bytes)
    {
        m_socket.write(bytes);
        while (m_socket.bytesToWrite() > 0) {
            if (!m_socket.waitForBytesWritten(kWaitMs))
                return false;
        }
        return m_socket.state() == QAbstractSocket::ConnectedState;
    }
    // Reads until `count` bytes or `lines` line ends came, or the time is up.
    QByteArray read(int count, int lines = 0, int timeoutMs = kWaitMs)
    {
        QByteArray got;
        QDeadlineTimer deadline(timeoutMs);
        const auto done = [&] {
            return lines > 0 ? got.count('\n') >= lines : got.size() >= count;
        };
        while (!done()) {
            if (m_socket.bytesAvailable() == 0 &&
                !m_socket.waitForReadyRead(int(qMax<qint64>(1, deadline.remainingTime()))))
                break;
            got += m_socket.readAll();
        }
        return got;
    }
    void close()
    {
        m_socket.disconnectFromHost();
        if (m_socket.state() != QAbstractSocket::UnconnectedState)
            m_socket.waitForDisconnected(kWaitMs);
    }

private:
    QTcpSocket m_socket;
};

// Sends a whole stream on its own connection and waits until it was read.
bool SendAndClose(LabelPrinterEmulator& printer, const QByteArray& stream, int connectionNumber)
{
    Client client(printer);
    const bool written = client.write(stream);
    client.close();
    return written && printer.waitForClosedConnections(connectionNumber, kWaitMs);
}

QList<QPoint> PrintedDots(const QImage& image)
{
    QList<QPoint> dots;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            if (image.pixelIndex(x, y) == 1)
                dots.append(QPoint(x, y));
        }
    }
    return dots;
}

QList<QPoint> Row(int y, int fromX, int toX)
{
    QList<QPoint> dots;
    for (int x = fromX; x <= toX; ++x)
        dots.append(QPoint(x, y));
    return dots;
}

QByteArray Z64(const QByteArray& bytes, bool rightCrc = true)
{
    const QByteArray encoded = qCompress(bytes).mid(4).toBase64(); // zlib without Qt's length
    quint16 crc = ZplReader::crc16(encoded);
    if (!rightCrc)
        crc ^= 0x1234;
    return ":Z64:" + encoded + ':' + QByteArray::number(crc, 16).rightJustified(4, '0').toUpper();
}

QByteArray B64(const QByteArray& bytes)
{
    const QByteArray encoded = bytes.toBase64();
    return ":B64:" + encoded + ':' +
           QByteArray::number(ZplReader::crc16(encoded), 16).rightJustified(4, '0');
}

QString ReadyFlags(Language language)
{
    return language == Language::Tspl ? QStringLiteral("00") : QStringLiteral("b=0 c=0 o=0 p=0");
}

QByteArray StatusQuery(Language language)
{
    return language == Language::Tspl ? QByteArray("\x1b!?") : QByteArray("~HS");
}

// The answer's flags: TSPL's byte in hex; of ZPL's three strings paper out (b),
// pause (c), head up (o), ribbon out (p).
QString Flags(Language language, const QByteArray& reply)
{
    if (language == Language::Tspl)
        return reply.size() == 1 ? QString::number(uchar(reply[0]), 16).rightJustified(2, u'0')
                                 : QStringLiteral("%1 bytes").arg(reply.size());
    const QList<QByteArray> lines = reply.split('\n');
    if (lines.size() != 4 || !reply.startsWith('\x02') || !reply.endsWith("\x03\r\n"))
        return QStringLiteral("not three strings: ") + QString::fromLatin1(reply.toHex());
    const QList<QByteArray> first = lines[0].mid(1).chopped(2).split(',');
    const QList<QByteArray> second = lines[1].mid(1).chopped(2).split(',');
    if (first.size() != 12 || second.size() != 11 ||
        lines[2].mid(1).chopped(2).split(',').size() != 2)
        return QStringLiteral("wrong field counts: ") + QString::fromLatin1(reply);
    return QStringLiteral("b=%1 c=%2 o=%3 p=%4")
        .arg(QString::fromLatin1(first[1]), QString::fromLatin1(first[2]),
             QString::fromLatin1(second[2]), QString::fromLatin1(second[3]));
}

QByteArray Query(Client& client, Language language)
{
    if (!client.write(StatusQuery(language)))
        return {};
    return language == Language::Tspl ? client.read(1) : client.read(0, 3);
}

// A small label in each language with one dot at (x, y).
QByteArray OneDotLabel(Language language, int x, int y)
{
    if (language == Language::Tspl)
        return "SIZE 4 mm,2 mm\r\nCLS\r\nBITMAP " + QByteArray::number(x) + ',' +
               QByteArray::number(y) + ",1,1,0,\x7f\r\nPRINT 1,1\r\n";
    return "^XA^PW32^LL16^FO" + QByteArray::number(x) + ',' + QByteArray::number(y) +
           "^GFA,1,1,1,80^FS^PQ1^XZ\r\n";
}

// A 1-bit image's rows as a label language sends them.
QByteArray BitmapRows(const QImage& image, bool printedBit)
{
    QByteArray rows;
    const int widthBytes = (image.width() + 7) / 8;
    for (int y = 0; y < image.height(); ++y) {
        for (int b = 0; b < widthBytes; ++b) {
            uchar byte = 0;
            for (int bit = 0; bit < 8; ++bit) {
                const int x = b * 8 + bit;
                if (x < image.width() && qGray(image.pixel(x, y)) < 128)
                    byte |= uchar(0x80 >> bit);
            }
            rows.append(char(printedBit ? byte : uchar(~byte)));
        }
    }
    return rows;
}

QImage DrawnCode128(const QString& value, int moduleDots, int heightDots)
{
    const BarcodeSymbol symbol = EncodeBarcode(Symbology::Code128, value);
    QImage image(int(symbol.widthModules) * moduleDots, heightDots, QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    for (const QRectF& bar : symbol.bars)
        painter.fillRect(
            QRect(int(bar.x()) * moduleDots, 0, int(bar.width()) * moduleDots, heightDots),
            Qt::black);
    return image;
}

// A 4 x 6 label page: a frame on the edges and a Code 128 at 3 dots a module.
QImage DrawnPage(QSize dots)
{
    QImage page(dots, QImage::Format_RGB32);
    page.fill(Qt::white);
    QPainter painter(&page);
    painter.fillRect(QRect(0, 0, dots.width(), 2), Qt::black);
    painter.fillRect(QRect(0, dots.height() - 2, dots.width(), 2), Qt::black);
    painter.fillRect(QRect(0, 0, 2, dots.height()), Qt::black);
    painter.fillRect(QRect(dots.width() - 2, 0, 2, dots.height()), Qt::black);
    painter.drawImage(40, 100, DrawnCode128(QStringLiteral("SF1234567890"), 3, 200));
    return page;
}

qint64 DotsDiffering(const QImage& label, const QImage& drawn)
{
    if (label.size() != drawn.size())
        return -1;
    qint64 differing = 0;
    for (int y = 0; y < drawn.height(); ++y) {
        for (int x = 0; x < drawn.width(); ++x) {
            const bool printed = label.pixelIndex(x, y) == 1;
            differing += printed != (qGray(drawn.pixel(x, y)) < 128) ? 1 : 0;
        }
    }
    return differing;
}

// The reader's side of a printer, recorded, to feed a stream in pieces.
class RecordingSink : public LabelSink
{
public:
    PrinterCondition condition() const override { return {}; }
    bool keepImages() const override { return true; }
    void send(const QByteArray& answer) override { answers += answer; }
    void labelMade(const QImage& image, const QByteArray& bytes,
                   const QStringList& settings) override
    {
        images << image;
        labelBytes << bytes;
        labelSettings << settings;
    }
    void error(const QString& what) override { errors << what; }

    QByteArray answers;
    QList<QImage> images;
    QList<QByteArray> labelBytes;
    QList<QStringList> labelSettings;
    QStringList errors;
};

} // namespace

void LabelEmulatorTest::tsplDots_data()
{
    QTest::addColumn<QByteArray>("stream");
    QTest::addColumn<bool>("setBitPrints");
    QTest::addColumn<QSize>("size");
    QTest::addColumn<QList<QPoint>>("dots");

    const QByteArray head = "SIZE 4 mm,2 mm\r\nGAP 2 mm,0\r\nDIRECTION 1\r\nCLS\r\n";
    QTest::newRow("bit 0 prints") << head + QByteArray("BITMAP 8,2,2,2,0,\x7f\xff\xff\xfe\r\n"
                                                       "PRINT 1\r\n")
                                  << false << QSize(32, 16) << QList<QPoint>{{8, 2}, {23, 3}};
    QTest::newRow("bit 1 prints") << head + "BITMAP 8,2,2,2,0," + QByteArray::fromHex("80000001") +
                                         "\r\nPRINT 1\r\n"
                                  << true << QSize(32, 16) << QList<QPoint>{{8, 2}, {23, 3}};
    QTest::newRow("inches, LF only, unaligned x")
        << QByteArray("SIZE 0.16,0.08\nCLS\nBITMAP 3,1,1,1,0,\x7f\nPRINT 1\n") << false
        << QSize(32, 16) << QList<QPoint>{{3, 1}};
    QTest::newRow("dots, REFERENCE moves the origin")
        << QByteArray("SIZE 40 dot,20 dot\r\nREFERENCE 10,4\r\nCLS\r\nBITMAP 0,0,1,1,0,\x7f\r\n"
                      "PRINT 1\r\n")
        << false << QSize(40, 20) << QList<QPoint>{{10, 4}};
    // Overwrite 0-3, XOR clears 0-1, OR adds 8, an all-blank overwrite at 16 changes nothing.
    QTest::newRow("overwrite, xor, or")
        << head + QByteArray("BITMAP 0,0,1,1,0,\x0f\r\nBITMAP 0,0,1,1,2,\x3f\r\n"
                             "BITMAP 8,0,1,1,1,\x7f\r\nBITMAP 16,0,1,1,0,\xff\r\nPRINT 1\r\n")
        << false << QSize(32, 16) << QList<QPoint>{{2, 0}, {3, 0}, {8, 0}};
    QTest::newRow("CLS empties the buffer")
        << head + "BITMAP 0,0,1,1,0," + '\0' + "\r\nCLS\r\nPRINT 1\r\n"
        << false << QSize(32, 16) << QList<QPoint>{};
    // 1B 21 3F inside the rows is data, not a status query.
    QTest::newRow("status bytes inside the rows")
        << head + QByteArray("BITMAP 0,0,3,1,0,\x1b\x21\x3f\r\nPRINT 1\r\n") << false
        << QSize(32, 16) << QList<QPoint>{{0, 0},  {1, 0},  {2, 0},  {5, 0},  {8, 0},  {9, 0},
                                          {11, 0}, {12, 0}, {13, 0}, {14, 0}, {16, 0}, {17, 0}};
}

void LabelEmulatorTest::tsplDots()
{
    QFETCH(QByteArray, stream);
    QFETCH(bool, setBitPrints);
    QFETCH(QSize, size);
    QFETCH(QList<QPoint>, dots);

    LabelPrinterEmulator printer(Language::Tspl);
    printer.setTsplSetBitPrints(setBitPrints);
    QVERIFY(SendAndClose(printer, stream, 1));
    QCOMPARE(printer.errors(), QStringList());
    QCOMPARE(printer.labelCount(), 1);
    const QImage image = printer.labels().constFirst().image;
    QCOMPARE(image.size(), size);
    QCOMPARE(PrintedDots(image), dots);
}

void LabelEmulatorTest::zplDots_data()
{
    QTest::addColumn<QByteArray>("format");
    QTest::addColumn<QSize>("size");
    QTest::addColumn<QList<QPoint>>("dots");

    const QList<QPoint> corners{{8, 2}, {23, 3}};
    const QByteArray twoRows("\x80\x00\x00\x01", 4);
    QTest::newRow("plain hex, line breaks")
        << QByteArray("^FO8,2^GFA,4,4,2,8000\r\n0001^FS") << QSize(32, 16) << corners;
    QTest::newRow("Z64") << "^FO8,2^GFA,4,4,2," + Z64(twoRows) + "^FS" << QSize(32, 16) << corners;
    QTest::newRow("B64") << "^FO8,2^GFA,4,4,2," + B64(twoRows) + "^FS" << QSize(32, 16) << corners;
    QTest::newRow("label home adds to the field origin")
        << QByteArray("^LH4,1^FO4,1^GFA,4,4,2,80000001^FS") << QSize(32, 16) << corners;
    // Rows: ',' blank, ':' the row before, '!' all dots, "H0" two zero nibbles.
    QTest::newRow("compressed hex") << QByteArray("^FO0,0^GFA,8,8,2,,:!H080^FS") << QSize(32, 16)
                                    << Row(2, 0, 15) + QList<QPoint>{{8, 3}};
    QTest::newRow("graphics add up") << QByteArray("^FO0,0^GFA,1,1,1,F0^FS^FO2,0^GFA,1,1,1,C0^FS")
                                     << QSize(32, 16) << Row(0, 0, 3);
    QTest::newRow("size from ^PW and ^LL") << QByteArray("^PW40^LL20^FO39,19^GFA,1,1,1,80^FS")
                                           << QSize(40, 20) << QList<QPoint>{{39, 19}};
}

void LabelEmulatorTest::zplDots()
{
    QFETCH(QByteArray, format);
    QFETCH(QSize, size);
    QFETCH(QList<QPoint>, dots);

    LabelPrinterEmulator printer(Language::Zpl);
    QVERIFY(SendAndClose(printer, "^XA^PW32^LL16~SD15^MD0^PR4^MNY" + format + "^PQ1^XZ\r\n", 1));
    QCOMPARE(printer.errors(), QStringList());
    QCOMPARE(printer.labelCount(), 1);
    const QImage image = printer.labels().constFirst().image;
    QCOMPARE(image.size(), size);
    QCOMPARE(PrintedDots(image), dots);
}

void LabelEmulatorTest::z64CrcMismatchDropsTheGraphic()
{
    // The CRC is CRC-16/CCITT with initial 0 (XMODEM): its check value.
    QCOMPARE(ZplReader::crc16("123456789"), quint16(0x31C3));

    // The guide treats a mismatch as an aborted download: the label is
    // printed without the graphic.
    LabelPrinterEmulator printer(Language::Zpl);
    const QByteArray dot("\x80", 1);
    QVERIFY(
        SendAndClose(printer, "^XA^PW32^LL16^FO0,0^GFA,1,1,1," + Z64(dot, false) + "^FS^XZ", 1));
    QCOMPARE(printer.labelCount(), 1);
    QCOMPARE(PrintedDots(printer.labels().constFirst().image), QList<QPoint>());
    QCOMPARE(printer.errors().size(), 1);
    QVERIFY2(printer.errors().constFirst().contains(u"CRC mismatch"),
             qPrintable(printer.errors().constFirst()));
}

void LabelEmulatorTest::statusAnswers_data()
{
    QTest::addColumn<Language>("language");
    QTest::addColumn<Answer>("answer");
    QTest::addColumn<QString>("flags");

    const struct
    {
        const char* name;
        Answer answer;
        const char* tspl;
        const char* zpl;
    } rows[] = {
        {"ready", Answer::Ready, "00", "b=0 c=0 o=0 p=0"},
        {"head open", Answer::HeadOpen, "01", "b=0 c=0 o=1 p=0"},
        {"paper jam", Answer::PaperJam, "02", "b=1 c=0 o=0 p=0"},
        {"paper out", Answer::PaperOut, "04", "b=1 c=0 o=0 p=0"},
        {"ribbon out", Answer::RibbonOut, "08", "b=0 c=0 o=0 p=1"},
        {"paused", Answer::Paused, "10", "b=0 c=1 o=0 p=0"},
    };
    for (const auto& row : rows) {
        QTest::addRow("TSPL %s", row.name)
            << Language::Tspl << row.answer << QString::fromLatin1(row.tspl);
        QTest::addRow("ZPL %s", row.name)
            << Language::Zpl << row.answer << QString::fromLatin1(row.zpl);
    }
}

void LabelEmulatorTest::statusAnswers()
{
    QFETCH(Language, language);
    QFETCH(Answer, answer);
    QFETCH(QString, flags);

    LabelPrinterEmulator printer(language);
    printer.setAnswer(answer);
    Client client(printer);
    QCOMPARE(Flags(language, Query(client, language)), flags);
    if (language == Language::Tspl) {
        // Between the bytes of a command too, and the command still counts.
        QVERIFY(client.write("SIZE 4 mm,\x1b!?2 mm\r\nCLS\r\nPRINT 1\r\n"));
        QCOMPARE(Flags(language, client.read(1)), flags);
        QVERIFY(printer.waitForLabels(1, kWaitMs));
        QCOMPARE(printer.labels().constFirst().image.size(), QSize(32, 16));
    }
    client.close();
    QVERIFY(printer.waitForClosedConnections(1, kWaitMs));
    QCOMPARE(printer.errors(), QStringList());
}

void LabelEmulatorTest::answerChangesAfterLabels_data()
{
    QTest::addColumn<Language>("language");
    QTest::newRow("TSPL") << Language::Tspl;
    QTest::newRow("ZPL") << Language::Zpl;
}

void LabelEmulatorTest::answerChangesAfterLabels()
{
    QFETCH(Language, language);
    const QString ready = ReadyFlags(language);
    const QString paperOut = language == Language::Tspl ? "04" : "b=1 c=0 o=0 p=0";

    LabelPrinterEmulator printer(language);
    printer.setAnswer(Answer::PaperOut, 2);
    Client client(printer);
    QCOMPARE(Flags(language, Query(client, language)), ready);
    for (int label = 1; label <= 3; ++label) {
        // The query right behind the label in the same stream sees it counted.
        QVERIFY(client.write(OneDotLabel(language, label, 0)));
        QCOMPARE(Flags(language, Query(client, language)), label < 2 ? ready : paperOut);
    }
    // Labels sent while the printer reports a fault are still there to see.
    QCOMPARE(printer.labelCount(), 3);
    client.close();
    QVERIFY(printer.waitForClosedConnections(1, kWaitMs));
    QCOMPARE(printer.errors(), QStringList());
}

void LabelEmulatorTest::silentPrinterTakesEverything_data()
{
    answerChangesAfterLabels_data();
}

void LabelEmulatorTest::silentPrinterTakesEverything()
{
    QFETCH(Language, language);
    LabelPrinterEmulator printer(language);
    printer.setAnswer(Answer::Silent, 1);
    Client client(printer);
    QCOMPARE(Query(client, language).isEmpty(), false);
    QVERIFY(client.write(OneDotLabel(language, 0, 0)));
    QVERIFY(client.write(StatusQuery(language)));
    QCOMPARE(client.read(1, 0, 300), QByteArray());
    QVERIFY(client.write(OneDotLabel(language, 1, 0)));
    QVERIFY(printer.waitForLabels(2, kWaitMs));
    // Answering again, it answers only what is asked from then on.
    printer.setAnswer(Answer::Ready);
    const QByteArray reply = Query(client, language);
    QCOMPARE(Flags(language, reply), ReadyFlags(language));
    QCOMPARE(client.read(1, 0, 200), QByteArray());
    client.close();
    QVERIFY(printer.waitForClosedConnections(1, kWaitMs));
    QCOMPARE(printer.errors(), QStringList());
}

void LabelEmulatorTest::hostStatusInsideAFormat()
{
    LabelPrinterEmulator printer(Language::Zpl);
    Client client(printer);
    QVERIFY(client.write("^XA^PW32^LL16^FO0,0^GFA,1,1,1,80^FS~HS"));
    const QList<QByteArray> first = client.read(0, 3).split('\n').value(0).mid(1).split(',');
    QCOMPARE(first.value(3), QByteArray("0016")); // label length in dots
    QCOMPARE(first.value(7), QByteArray("1"));    // a format in progress
    QVERIFY(client.write("^XZ"));
    QVERIFY(printer.waitForLabels(1, kWaitMs));
    QCOMPARE(PrintedDots(printer.labels().constFirst().image), QList<QPoint>{QPoint(0, 0)});
    client.close();
    QVERIFY(printer.waitForClosedConnections(1, kWaitMs));
    QCOMPARE(printer.errors(), QStringList());
}

void LabelEmulatorTest::labelsInOneAndInTwoConnections_data()
{
    answerChangesAfterLabels_data();
}

void LabelEmulatorTest::labelsInOneAndInTwoConnections()
{
    QFETCH(Language, language);
    const QByteArray first = OneDotLabel(language, 1, 0);
    const QByteArray second = OneDotLabel(language, 2, 1);
    const QStringList settings = language == Language::Tspl
                                     ? QStringList{"SIZE 4 mm,2 mm", "PRINT 1,1"}
                                     : QStringList{"^PW32", "^LL16", "^PQ1"};

    LabelPrinterEmulator printer(language);
    const qint64 before = LabelPrinterEmulator::SteadyNowNs();
    QVERIFY(SendAndClose(printer, first + second, 1));
    QVERIFY(SendAndClose(printer, second, 2));
    QVERIFY(SendAndClose(printer, first, 3));
    const qint64 after = LabelPrinterEmulator::SteadyNowNs();
    QCOMPARE(printer.errors(), QStringList());
    const QList<LabelPrinterEmulator::Label> labels = printer.labels();
    QCOMPARE(labels.size(), 4);
    const QList<QByteArray> bytes{first, second, second, first};
    const QList<QList<QPoint>> dots{{{1, 0}}, {{2, 1}}, {{2, 1}}, {{1, 0}}};
    for (int i = 0; i < labels.size(); ++i) {
        QCOMPARE(labels[i].bytes.trimmed(), bytes[i].trimmed());
        QCOMPARE(PrintedDots(labels[i].image), dots[i]);
        QCOMPARE(labels[i].settings, settings);
        QVERIFY(labels[i].lastByteNs >= before && labels[i].lastByteNs <= after);
        QVERIFY(i == 0 || labels[i].lastByteNs >= labels[i - 1].lastByteNs);
    }
}

void LabelEmulatorTest::countsWithoutImages()
{
    LabelPrinterEmulator printer(Language::Zpl);
    printer.setKeepImages(false);
    QVERIFY(SendAndClose(printer, OneDotLabel(Language::Zpl, 0, 0).repeated(3), 1));
    QCOMPARE(printer.labelCount(), 3);
    for (const LabelPrinterEmulator::Label& label : printer.labels()) {
        QVERIFY(label.image.isNull());
        QVERIFY(label.bytes.isEmpty());
        QVERIFY(label.lastByteNs > 0);
    }
    // Bounds are still checked without images.
    QVERIFY(SendAndClose(printer, "^XA^PW32^LL16^FO31,0^GFA,1,1,1,C0^FS^XZ", 2));
    QCOMPARE(printer.errors().size(), 1);
}

void LabelEmulatorTest::brokenStreamsEndInErrors_data()
{
    QTest::addColumn<Language>("language");
    QTest::addColumn<QByteArray>("stream");
    QTest::addColumn<QString>("error");
    QTest::addColumn<int>("labels");

    const QByteArray tspl = "SIZE 4 mm,2 mm\r\nCLS\r\n";
    QTest::newRow("TSPL rows cut short") << Language::Tspl << tspl + "BITMAP 0,0,2,2,0,\xff\xff\xff"
                                         << "1 bytes missing" << 0;
    QTest::newRow("TSPL bitmap beyond the label")
        << Language::Tspl << tspl + "BITMAP 24,8,2,1,0,\xff\xff\r\nPRINT 1\r\n"
        << "bitmap outside the 32 x 16 dot label" << 1;
    // 30 dots wide: the byte at 24 fits by its start, its last two dots print past the edge.
    QTest::newRow("TSPL dots past the edge")
        << Language::Tspl
        << QByteArray("SIZE 30 dot,16 dot\r\nCLS\r\nBITMAP 24,0,1,1,0,") + '\0' + "\r\nPRINT 1\r\n"
        << "2 printed dots outside" << 1;
    QTest::newRow("TSPL huge bitmap")
        << Language::Tspl << tspl + "BITMAP 0,0,100000,100000,0,0123456789"
        << "bitmap too large" << 0;
    QTest::newRow("TSPL huge label") << Language::Tspl << QByteArray("SIZE 99999 mm,10 mm\r\n")
                                     << "label size out of range" << 0;
    QTest::newRow("TSPL unknown command") << Language::Tspl << tspl + "FOO 1\r\nPRINT 1\r\n"
                                          << "unknown command: FOO 1" << 1;
    QTest::newRow("TSPL endless line") << Language::Tspl << QByteArray(100000, 'A') + "\r\n"
                                       << "longer than 4096" << 0;
    QTest::newRow("TSPL PRINT 0") << Language::Tspl << tspl + "PRINT 0\r\n"
                                  << "malformed command: PRINT 0" << 0;
    QTest::newRow("TSPL last line unended") << Language::Tspl << tspl + "PRINT 1"
                                            << "before the end of a line" << 0;
    QTest::newRow("TSPL bitmap without size") << Language::Tspl << tspl + "BITMAP 0,0,x,1,0,\r\n"
                                              << "malformed command: BITMAP" << 0;

    const QByteArray zpl = "^XA^PW32^LL16^FO0,0";
    QTest::newRow("ZPL format unended") << Language::Zpl << zpl << "no ^XZ" << 0;
    QTest::newRow("ZPL end without start")
        << Language::Zpl << QByteArray("^XZ") << "^XZ without ^XA" << 0;
    QTest::newRow("ZPL graphic beyond the label")
        << Language::Zpl << QByteArray("^XA^PW32^LL16^FO30,15^GFA,2,2,1,FFFF^FS^XZ")
        << "graphic outside the 32 x 16 dot label (14 printed dots clipped)" << 1;
    QTest::newRow("ZPL bad hex") << Language::Zpl << zpl + "^GFA,1,1,1,8Z^FS^XZ"
                                 << "unexpected character 'Z'" << 1;
    QTest::newRow("ZPL repeat count at the end") << Language::Zpl << zpl + "^GFA,1,1,1,8X^FS^XZ"
                                                 << "repeat count without a hex digit" << 1;
    QTest::newRow("ZPL fewer bytes than declared") << Language::Zpl << zpl + "^GFA,4,4,2,80^FS^XZ"
                                                   << "4 bytes declared, the data gives 2" << 1;
    QTest::newRow("ZPL graphic cut short") << Language::Zpl << zpl + "^GFA,4,4,2,80"
                                           << "4 bytes declared, the data gives 2" << 0;
    QTest::newRow("ZPL Z64 not zlib")
        << Language::Zpl << zpl + "^GFA,1,1,1," + B64("hello").replace(":B64:", ":Z64:") + "^FS^XZ"
        << "not zlib" << 1;
    QTest::newRow("ZPL Z64 larger than declared")
        << Language::Zpl << zpl + "^GFA,1,1,1," + Z64(QByteArray(64, '\xff')) + "^FS^XZ"
        << "more bytes inflated than declared" << 1;
    QTest::newRow("ZPL width out of range")
        << Language::Zpl << QByteArray("^XA^PW99999^XZ") << "malformed command: ^PW99999" << 1;
}

void LabelEmulatorTest::brokenStreamsEndInErrors()
{
    QFETCH(Language, language);
    QFETCH(QByteArray, stream);
    QFETCH(QString, error);
    QFETCH(int, labels);

    LabelPrinterEmulator printer(language);
    QVERIFY(SendAndClose(printer, stream, 1));
    QCOMPARE(printer.labelCount(), labels);
    const QString errors = printer.errors().join(u'\n');
    QVERIFY2(errors.contains(error), qPrintable(errors));
    // Still a printer: the next connection is answered.
    Client client(printer);
    QCOMPARE(Flags(language, Query(client, language)), ReadyFlags(language));
}

void LabelEmulatorTest::randomBytesAreBounded_data()
{
    answerChangesAfterLabels_data();
}

void LabelEmulatorTest::randomBytesAreBounded()
{
    QFETCH(Language, language);
    QRandomGenerator random(20261214);
    QByteArray junk(1 << 20, Qt::Uninitialized);
    random.fillRange(reinterpret_cast<quint32*>(junk.data()), junk.size() / 4);

    LabelPrinterEmulator printer(language);
    QVERIFY(SendAndClose(printer, junk, 1));
    QVERIFY(printer.errors().size() <= 1000);
    // Asked millions of times and never read: the answers (more than the
    // system's socket buffers take) do not pile up.
    LabelPrinterEmulator asked(language);
    QVERIFY(SendAndClose(
        asked, StatusQuery(language).repeated(language == Language::Tspl ? 1 << 23 : 1 << 20), 1));
    // (Closing with answers unread resets the connection, which may cut its last bytes.)
    QCOMPARE(asked.errors().value(0), "#1: the client does not read its status answers");
    Client client(printer);
    QCOMPARE(Flags(language, Query(client, language)), ReadyFlags(language));
}

void LabelEmulatorTest::piecesReadAsTheWhole_data()
{
    QTest::addColumn<Language>("language");
    QTest::addColumn<QByteArray>("stream");

    const QByteArray cutShort = "SIZE 4 mm,2 mm\r\nBITMAP 0,0,2,1,0,\xff";
    QTest::newRow("TSPL") << Language::Tspl
                          << "\x1b!?SIZE 4 mm,2 mm\r\nGAP 2 mm,0\r\nCLS\r\n"
                             "BITMAP 0,1,3,2,0,\x1b!?\x1b!?\r\n\x1b!?PRINT 1\n" +
                                 OneDotLabel(Language::Tspl, 5, 3) + "FOO\r\n" + cutShort;
    QTest::newRow("ZPL") << Language::Zpl
                         << "~HS^XA^PW32^LL16^LH1,1^FO0,0^GFA,4,4,2,,!^FS~HS^FO8,8^GFA,4,4,2," +
                                Z64(QByteArray::fromHex("0f0ff0f0")) + "^FS^PQ1^XZ\r\n" +
                                OneDotLabel(Language::Zpl, 5, 3) + "^XZ^XA^FO0,0^GFA,2,2,1,8";
}

void LabelEmulatorTest::piecesReadAsTheWhole()
{
    QFETCH(Language, language);
    QFETCH(QByteArray, stream);
    const auto read = [&](qsizetype piece) {
        auto sink = std::make_unique<RecordingSink>();
        std::unique_ptr<LabelStreamReader> reader;
        if (language == Language::Tspl)
            reader = std::make_unique<TsplReader>(*sink, 203, false);
        else
            reader = std::make_unique<ZplReader>(*sink, 203);
        for (qsizetype at = 0; at < stream.size(); at += piece)
            reader->feed(stream.mid(at, piece));
        reader->finish();
        return sink;
    };
    const auto whole = read(stream.size());
    QCOMPARE(whole->images.size(), 2);
    QVERIFY(!PrintedDots(whole->images[0]).isEmpty());
    // Two queries each; the status bytes inside the TSPL rows are none.
    QCOMPARE(language == Language::Tspl ? whole->answers.size() : whole->answers.count('\n'),
             language == Language::Tspl ? 2 : 6);
    QCOMPARE(whole->errors.size(), language == Language::Tspl ? 2 : 3);
    for (const qsizetype piece : {1, 2, 3, 5, 64}) {
        const auto pieces = read(piece);
        QCOMPARE(pieces->answers, whole->answers);
        QCOMPARE(pieces->errors, whole->errors);
        QCOMPARE(pieces->labelBytes, whole->labelBytes);
        QCOMPARE(pieces->labelSettings, whole->labelSettings);
        QCOMPARE(pieces->images, whole->images);
    }
}

void LabelEmulatorTest::longGraphicInSmallPieces()
{
    // A 600 dpi page of hex, 16 bytes at a time as a slow link delivers it:
    // read in one pass, not searched again from its start with every piece.
    const int widthBytes = 300;
    const int rows = 3600;
    const QByteArray count = QByteArray::number(widthBytes * rows);
    const QByteArray stream = "^XA^PW2400^LL3600^FO0,0^GFA," + count + ',' + count + ',' +
                              QByteArray::number(widthBytes) + ',' +
                              QByteArray(widthBytes * rows * 2, '0') + "^FS^XZ";
    RecordingSink sink;
    ZplReader reader(sink, 600);
    QElapsedTimer timer;
    timer.start();
    for (qsizetype at = 0; at < stream.size(); at += 16)
        reader.feed(stream.mid(at, 16));
    reader.finish();
    QVERIFY2(timer.elapsed() < 10000, qPrintable(QString::number(timer.elapsed())));
    QCOMPARE(sink.errors, QStringList());
    QCOMPARE(sink.images.size(), 1);
    QCOMPARE(sink.images.constFirst().size(), QSize(2400, 3600));
}

void LabelEmulatorTest::fullPageLabelsReadBack_data()
{
    QTest::addColumn<Language>("language");
    QTest::addColumn<int>("dpi");
    QTest::addColumn<QByteArray>("size");
    QTest::addColumn<QSize>("dots");

    // 8 dots a millimetre: 6 inches are 1219 dots, 100 mm 800.
    QTest::newRow("TSPL 203 dpi, inches")
        << Language::Tspl << 203 << QByteArray("SIZE 4,6") << QSize(812, 1219);
    QTest::newRow("TSPL 203 dpi, millimetres")
        << Language::Tspl << 203 << QByteArray("SIZE 100 mm,150 mm") << QSize(800, 1200);
    QTest::newRow("TSPL 300 dpi, millimetres")
        << Language::Tspl << 300 << QByteArray("SIZE 101.6 mm,152.4 mm") << QSize(1200, 1800);
    QTest::newRow("ZPL 203 dpi, Z64")
        << Language::Zpl << 203 << QByteArray("^PW812^LL1218") << QSize(812, 1218);
    QTest::newRow("ZPL 300 dpi, hex")
        << Language::Zpl << 300 << QByteArray("^PW1200^LL1800") << QSize(1200, 1800);
}

void LabelEmulatorTest::fullPageLabelsReadBack()
{
    QFETCH(Language, language);
    QFETCH(int, dpi);
    QFETCH(QByteArray, size);
    QFETCH(QSize, dots);

    // The whole page as one bitmap, as the program sends it; 812 dots are 102
    // bytes a row, the last four bits padding that must not print.
    const QImage page = DrawnPage(dots);
    const QByteArray widthBytes = QByteArray::number((dots.width() + 7) / 8);
    const QByteArray height = QByteArray::number(dots.height());
    QByteArray stream;
    if (language == Language::Tspl) {
        stream = size +
                 "\r\nGAP 2 mm,0\r\nDIRECTION 1\r\nDENSITY 8\r\nSPEED 4\r\nCLS\r\n"
                 "BITMAP 0,0," +
                 widthBytes + ',' + height + ",0," + BitmapRows(page, false) + "\r\nPRINT 1,1\r\n";
    } else {
        const QByteArray rows = BitmapRows(page, true);
        const QByteArray count = QByteArray::number(rows.size());
        stream = "^XA" + size + "^FO0,0^GFA," + count + ',' + count + ',' + widthBytes + ',' +
                 (dpi == 203 ? Z64(rows) : rows.toHex().toUpper()) + "^FS^XZ";
    }
    LabelPrinterEmulator printer(language, dpi);
    QVERIFY(SendAndClose(printer, stream, 1));
    QCOMPARE(printer.errors(), QStringList());
    QCOMPARE(printer.labelCount(), 1);
    const QImage label = printer.labels().constFirst().image;
    QCOMPARE(label.size(), dots);
    QCOMPARE(DotsDiffering(label, page), 0);
    QCOMPARE(DecodeLabelBarcodes(label), QStringList{"SF1234567890"});
    QString why;
    QVERIFY2(BarsAreWholeModules(label, QRect(40, 110, 500, 180), &why), qPrintable(why));
}

void LabelEmulatorTest::uriAndShutdownWithClientsConnected()
{
    auto printer = std::make_unique<LabelPrinterEmulator>(Language::Zpl, 300);
    const QString port = QString::number(printer->port());
    QCOMPARE(printer->uri(), "zpl://127.0.0.1:" + port + "?dpi=300");
    QCOMPARE(
        LabelPrinterEmulator(Language::Tspl).uri(203, QStringLiteral("copies=2")).section(u'?', 1),
        QStringLiteral("dpi=203&copies=2"));
    // A client still writing when the test ends: the printer goes away cleanly.
    QTcpSocket client;
    client.connectToHost(QHostAddress::LocalHost, printer->port());
    QVERIFY(client.waitForConnected(kWaitMs));
    client.write("^XA^PW32^LL16^FO0,0^GFA,4,4,2,80");
    QVERIFY(client.waitForBytesWritten(kWaitMs));
    printer.reset();
    QVERIFY(client.state() == QAbstractSocket::UnconnectedState ||
            client.waitForDisconnected(kWaitMs));
}

void LabelEmulatorTest::blankLabelReadsNoBarcode()
{
    QImage blank(812, 1219, QImage::Format_Mono);
    blank.setColorTable({qRgb(255, 255, 255), qRgb(0, 0, 0)});
    blank.fill(0);
    QCOMPARE(DecodeLabelBarcodes(blank), QStringList());
    QString why;
    QVERIFY(!BarsAreWholeModules(blank, QRect(0, 0, 100, 10), &why));
    QCOMPARE(why, QStringLiteral("row 0 crosses no barcode"));
}

void LabelEmulatorTest::barsAreWholeModules_data()
{
    QTest::addColumn<double>("scale");
    QTest::addColumn<bool>("smooth");
    QTest::addColumn<bool>("whole");

    QTest::newRow("as drawn") << 1.0 << false << true;
    QTest::newRow("doubled") << 2.0 << false << true;
    QTest::newRow("scaled by 1.37") << 1.37 << false << false;
    QTest::newRow("scaled by 1.25, smoothed") << 1.25 << true << false;
    QTest::newRow("shrunk by 0.8") << 0.8 << false << false;
}

void LabelEmulatorTest::barsAreWholeModules()
{
    QFETCH(double, scale);
    QFETCH(bool, smooth);
    QFETCH(bool, whole);

    const QImage drawn = DrawnCode128(QStringLiteral("SF1234567890"), 2, 40);
    const QImage scaled =
        drawn.scaled(qRound(drawn.width() * scale), drawn.height(), Qt::IgnoreAspectRatio,
                     smooth ? Qt::SmoothTransformation : Qt::FastTransformation);
    QString why;
    QCOMPARE(BarsAreWholeModules(scaled, scaled.rect().adjusted(0, 5, 0, -5), &why), whole);
    QCOMPARE(why.isEmpty(), whole);
}

QTEST_MAIN(LabelEmulatorTest)
#include "tst_label_emulator.moc"
