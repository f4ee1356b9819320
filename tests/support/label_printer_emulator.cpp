#include "label_printer_emulator.h"

#include "tspl_reader.h"
#include "zpl_reader.h"

#include <QDeadlineTimer>
#include <QHostAddress>
#include <QMutex>
#include <QMutexLocker>
#include <QTcpServer>
#include <QTcpSocket>
#include <QThread>
#include <QWaitCondition>

#include <chrono>

struct LabelPrinterEmulator::State
{
    Language language;
    mutable QMutex mutex;
    QWaitCondition changed; // a label made, a connection closed
    int dpi;
    bool setBitPrints = false;
    Answer answer = Answer::Ready;
    int afterLabels = 0;
    bool keepImages = true;
    QList<Label> labels;
    QStringList errors;
    int connections = 0;
    int closedConnections = 0;
    quint16 port = 0;
    QThread thread;
    QObject* server = nullptr;
};

namespace {

using State = LabelPrinterEmulator::State;

constexpr qint64 kMaxUnreadAnswers = 1 << 20;
using Answer = LabelPrinterEmulator::Answer;

// One client: its bytes go to a reader of the emulator's language, the reader's
// answers back to it. Lives on the emulator's thread.
class EmulatorConnection : public QObject, public LabelSink
{
public:
    EmulatorConnection(State& state, QTcpSocket* socket, QObject* parent)
        : QObject(parent), m_state(state), m_socket(socket)
    {
        m_socket->setParent(this);
        QMutexLocker lock(&m_state.mutex);
        m_number = ++m_state.connections;
        if (m_state.language == LabelPrinterEmulator::Language::Tspl)
            m_reader = std::make_unique<TsplReader>(*this, m_state.dpi, m_state.setBitPrints);
        else
            m_reader = std::make_unique<ZplReader>(*this, m_state.dpi);
        lock.unlock();
        QObject::connect(m_socket, &QTcpSocket::readyRead, this, [this] { read(); });
        QObject::connect(m_socket, &QTcpSocket::disconnected, this, [this] { close(); });
    }

    // Ending with the emulator: the stream is not finished, nothing is reported.
    ~EmulatorConnection() override { QObject::disconnect(m_socket, nullptr, this, nullptr); }

    PrinterCondition condition() const override
    {
        QMutexLocker lock(&m_state.mutex);
        PrinterCondition condition;
        if (m_state.labels.size() < m_state.afterLabels)
            return condition;
        condition.paperOut = m_state.answer == Answer::PaperOut;
        condition.headOpen = m_state.answer == Answer::HeadOpen;
        condition.paperJam = m_state.answer == Answer::PaperJam;
        condition.ribbonOut = m_state.answer == Answer::RibbonOut;
        condition.paused = m_state.answer == Answer::Paused;
        condition.silent = m_state.answer == Answer::Silent;
        return condition;
    }

    bool keepImages() const override
    {
        QMutexLocker lock(&m_state.mutex);
        return m_state.keepImages;
    }

    void send(const QByteArray& answer) override
    {
        if (m_socket->state() != QAbstractSocket::ConnectedState)
            return; // the rest of a stream read after the client left
        // A client that asks and never reads would otherwise fill memory with answers.
        if (m_socket->bytesToWrite() > kMaxUnreadAnswers) {
            if (!m_answersDropped)
                error(QStringLiteral("the client does not read its status answers"));
            m_answersDropped = true;
            return;
        }
        // Written when this piece of the stream is read, which is at once; a
        // flush here could report the client gone in the middle of the reading.
        m_socket->write(answer);
    }

    void labelMade(const QImage& image, const QByteArray& bytes,
                   const QStringList& settings) override
    {
        QMutexLocker lock(&m_state.mutex);
        LabelPrinterEmulator::Label label{{}, {}, settings, m_chunkNs, m_reader->lastLabelLength()};
        if (m_state.keepImages) {
            label.image = image;
            label.bytes = bytes;
        }
        m_state.labels.append(label);
        m_state.changed.wakeAll();
    }

    void error(const QString& what) override
    {
        QMutexLocker lock(&m_state.mutex);
        // Bounded: a hostile stream may say the same thing a million times.
        if (m_state.errors.size() < 1000)
            m_state.errors.append(QStringLiteral("#%1: %2").arg(m_number).arg(what));
    }

private:
    void read()
    {
        if (m_reading)
            return;
        m_reading = true;
        while (m_socket->bytesAvailable() > 0) {
            m_chunkNs = LabelPrinterEmulator::SteadyNowNs();
            m_reader->feed(m_socket->readAll());
        }
        m_reading = false;
        if (m_closeWaiting)
            close();
    }

    void close()
    {
        if (m_reading) {
            m_closeWaiting = true; // the reader finishes once it is out of this piece
            return;
        }
        if (m_closed)
            return;
        if (m_socket->bytesAvailable() > 0)
            read();
        m_reader->finish();
        m_closed = true;
        {
            QMutexLocker lock(&m_state.mutex);
            ++m_state.closedConnections;
            m_state.changed.wakeAll();
        }
        deleteLater();
    }

    State& m_state;
    QTcpSocket* m_socket;
    std::unique_ptr<LabelStreamReader> m_reader;
    int m_number = 0;
    bool m_closed = false;
    bool m_reading = false;
    bool m_closeWaiting = false;
    bool m_answersDropped = false;
    qint64 m_chunkNs = 0;
};

// Accepts the connections; lives on the emulator's thread, its children too.
class EmulatorServer : public QObject
{
public:
    explicit EmulatorServer(State& state) : m_state(state) {}

    quint16 listen()
    {
        m_server = new QTcpServer(this);
        QObject::connect(m_server, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket* socket = m_server->nextPendingConnection())
                new EmulatorConnection(m_state, socket, this);
        });
        if (!m_server->listen(QHostAddress::LocalHost, 0))
            qFatal("label printer emulator: cannot listen: %s",
                   qPrintable(m_server->errorString()));
        return m_server->serverPort();
    }

private:
    State& m_state;
    QTcpServer* m_server = nullptr;
};

} // namespace

LabelPrinterEmulator::LabelPrinterEmulator(Language language, int dpi)
    : m_state(std::make_unique<State>())
{
    m_state->language = language;
    m_state->dpi = dpi;
    auto* server = new EmulatorServer(*m_state);
    m_state->server = server;
    server->moveToThread(&m_state->thread);
    QObject::connect(&m_state->thread, &QThread::finished, server, &QObject::deleteLater);
    m_state->thread.start();
    quint16 port = 0;
    QMetaObject::invokeMethod(
        server, [server, &port] { port = server->listen(); }, Qt::BlockingQueuedConnection);
    m_state->port = port;
}

LabelPrinterEmulator::~LabelPrinterEmulator()
{
    m_state->thread.quit();
    m_state->thread.wait();
}

quint16 LabelPrinterEmulator::port() const
{
    return m_state->port;
}

QString LabelPrinterEmulator::uri(int dpi, const QString& options) const
{
    QMutexLocker lock(&m_state->mutex);
    QString text = QStringLiteral("%1://127.0.0.1:%2?dpi=%3")
                       .arg(m_state->language == Language::Tspl ? QStringLiteral("tspl")
                                                                : QStringLiteral("zpl"))
                       .arg(m_state->port)
                       .arg(dpi > 0 ? dpi : m_state->dpi);
    if (!options.isEmpty())
        text += u'&' + options;
    return text;
}

void LabelPrinterEmulator::setDpi(int dpi)
{
    QMutexLocker lock(&m_state->mutex);
    m_state->dpi = dpi;
}

void LabelPrinterEmulator::setTsplSetBitPrints(bool setBitPrints)
{
    QMutexLocker lock(&m_state->mutex);
    m_state->setBitPrints = setBitPrints;
}

void LabelPrinterEmulator::setAnswer(Answer answer, int afterLabels)
{
    QMutexLocker lock(&m_state->mutex);
    m_state->answer = answer;
    m_state->afterLabels = afterLabels;
}

void LabelPrinterEmulator::setKeepImages(bool keep)
{
    QMutexLocker lock(&m_state->mutex);
    m_state->keepImages = keep;
}

QList<LabelPrinterEmulator::Label> LabelPrinterEmulator::labels() const
{
    QMutexLocker lock(&m_state->mutex);
    return m_state->labels;
}

int LabelPrinterEmulator::labelCount() const
{
    QMutexLocker lock(&m_state->mutex);
    return int(m_state->labels.size());
}

bool LabelPrinterEmulator::waitForLabels(int count, int timeoutMs)
{
    QDeadlineTimer deadline(timeoutMs);
    QMutexLocker lock(&m_state->mutex);
    while (m_state->labels.size() < count) {
        if (!m_state->changed.wait(&m_state->mutex, deadline))
            return m_state->labels.size() >= count;
    }
    return true;
}

bool LabelPrinterEmulator::waitForClosedConnections(int count, int timeoutMs)
{
    QDeadlineTimer deadline(timeoutMs);
    QMutexLocker lock(&m_state->mutex);
    while (m_state->closedConnections < count) {
        if (!m_state->changed.wait(&m_state->mutex, deadline))
            return m_state->closedConnections >= count;
    }
    return true;
}

QStringList LabelPrinterEmulator::errors() const
{
    QMutexLocker lock(&m_state->mutex);
    return m_state->errors;
}

qint64 LabelPrinterEmulator::SteadyNowNs()
{
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}
