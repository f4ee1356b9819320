#include "labels/label_connection.h"

#include <QDeadlineTimer>
#include <QFile>
#include <QTcpSocket>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

// One way to reach the printer: bytes out and in, each step bounded by a
// deadline. Failures are the words after "…：" or a whole message.
class LabelConnection::Transport
{
public:
    virtual ~Transport() = default;
    virtual bool write(const QByteArray& bytes, QDeadlineTimer deadline) = 0;
    // Some bytes, or false on timeout or error.
    virtual bool read(QByteArray* bytes, QDeadlineTimer deadline) = 0;
    QString error;
    bool timedOut = false;
};

namespace {

QString Seconds(int ms)
{
    return QString::number(ms / 1000.0, 'g', 6);
}

class TcpTransport : public LabelConnection::Transport
{
public:
    bool connect(const QString& host, quint16 port, int timeoutMs)
    {
        m_socket.connectToHost(host, port);
        if (m_socket.waitForConnected(timeoutMs)) {
            // A status query is a few bytes waiting for an answer.
            m_socket.setSocketOption(QAbstractSocket::LowDelayOption, 1);
            return true;
        }
        error = m_socket.error() == QAbstractSocket::SocketTimeoutError
                    ? QStringLiteral("连接超时（%1 秒）").arg(Seconds(timeoutMs))
                    : m_socket.errorString();
        m_socket.abort();
        return false;
    }

    bool write(const QByteArray& bytes, QDeadlineTimer deadline) override
    {
        if (m_socket.write(bytes) != bytes.size())
            return failed();
        while (m_socket.bytesToWrite() > 0) {
            if (!m_socket.waitForBytesWritten(int(deadline.remainingTime())))
                return failed();
        }
        return true;
    }

    bool read(QByteArray* bytes, QDeadlineTimer deadline) override
    {
        if (m_socket.bytesAvailable() == 0 &&
            !m_socket.waitForReadyRead(int(deadline.remainingTime())))
            return failed();
        *bytes = m_socket.readAll();
        return true;
    }

private:
    bool failed()
    {
        timedOut = m_socket.error() == QAbstractSocket::SocketTimeoutError;
        error = m_socket.errorString();
        return false;
    }
    QTcpSocket m_socket;
};

class DeviceTransport : public LabelConnection::Transport
{
public:
    ~DeviceTransport() override
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }

    bool open(const QString& path)
    {
        m_fd =
            ::open(QFile::encodeName(path).constData(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
        if (m_fd < 0)
            error = QString::fromLocal8Bit(std::strerror(errno));
        return m_fd >= 0;
    }

    bool write(const QByteArray& bytes, QDeadlineTimer deadline) override
    {
        qsizetype done = 0;
        while (done < bytes.size()) {
            const ssize_t written =
                ::write(m_fd, bytes.constData() + done, size_t(bytes.size() - done));
            if (written > 0) {
                done += written;
            } else if (written < 0 && errno != EAGAIN && errno != EINTR) {
                return failed(errno);
            } else if (!wait(POLLOUT, deadline)) {
                return false;
            }
        }
        return true;
    }

    bool read(QByteArray* bytes, QDeadlineTimer deadline) override
    {
        for (;;) {
            char buffer[512];
            const ssize_t got = ::read(m_fd, buffer, sizeof buffer);
            if (got > 0) {
                *bytes = QByteArray(buffer, got);
                return true;
            }
            if (got == 0)
                return failed(EIO);
            if (errno != EAGAIN && errno != EINTR)
                return failed(errno);
            if (!wait(POLLIN, deadline))
                return false;
        }
    }

private:
    bool wait(short events, QDeadlineTimer deadline)
    {
        pollfd fd{m_fd, events, 0};
        const int ready = ::poll(&fd, 1, int(deadline.remainingTime()));
        if (ready > 0)
            return true;
        if (ready < 0 && errno == EINTR)
            return !deadline.hasExpired();
        if (ready < 0)
            return failed(errno);
        timedOut = true;
        return false;
    }

    bool failed(int code)
    {
        error = QString::fromLocal8Bit(std::strerror(code));
        return false;
    }

    int m_fd = -1;
};

} // namespace

LabelConnection::LabelConnection(LabelPrinterAddress address) : m_address(std::move(address)) {}

LabelConnection::~LabelConnection() = default;

bool LabelConnection::open()
{
    close();
    if (m_address.device.isEmpty()) {
        auto tcp = std::make_unique<TcpTransport>();
        if (!tcp->connect(m_address.host, m_address.port, m_address.timeoutMs))
            return fail(
                QStringLiteral("无法连接标签打印机 %1：%2").arg(m_address.place(), tcp->error));
        m_transport = std::move(tcp);
    } else {
        auto device = std::make_unique<DeviceTransport>();
        if (!device->open(m_address.device))
            return fail(
                QStringLiteral("无法打开标签打印机 %1：%2").arg(m_address.place(), device->error));
        m_transport = std::move(device);
    }
    m_error.clear();
    return true;
}

bool LabelConnection::isOpen() const
{
    return m_transport != nullptr;
}

void LabelConnection::close()
{
    m_transport.reset();
}

bool LabelConnection::fail(const QString& error)
{
    m_error = error;
    close();
    return false;
}

bool LabelConnection::send(const QByteArray& bytes)
{
    if (!m_transport && !open())
        return false;
    if (m_transport->write(bytes, QDeadlineTimer(m_address.timeoutMs)))
        return true;
    if (m_transport->timedOut)
        return fail(
            QStringLiteral("标签打印机没有应答（%1 秒）").arg(Seconds(m_address.timeoutMs)));
    return fail(QStringLiteral("写入标签打印机失败：%1").arg(m_transport->error));
}

bool LabelConnection::status(LabelPrinterProblem* problem)
{
    *problem = LabelPrinterProblem::None;
    if (!m_address.askStatus)
        return true;
    if (!send(LabelStatusQuery(m_address.language)))
        return false;
    const QDeadlineTimer deadline(m_address.timeoutMs);
    QByteArray received;
    for (;;) {
        QByteArray more;
        if (!m_transport->read(&more, deadline)) {
            if (m_transport->timedOut || deadline.hasExpired())
                return fail(QStringLiteral("标签打印机没有应答（%1 秒）")
                                .arg(Seconds(m_address.timeoutMs)));
            return fail(QStringLiteral("读取标签打印机状态失败：%1").arg(m_transport->error));
        }
        received += more;
        const LabelStatusAnswer answer = ReadLabelStatus(m_address.language, received);
        if (answer.outcome == LabelStatusAnswer::Outcome::Garbage)
            return fail(QStringLiteral("标签打印机的应答无法识别"));
        if (answer.outcome == LabelStatusAnswer::Outcome::Answer) {
            *problem = answer.problem;
            return true;
        }
    }
}
