#include "labels/label_connection.h"

#include <QDeadlineTimer>
#include <QFile>
#include <QUrl>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <memory>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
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

// A file descriptor in non-blocking mode, waited on with poll(): a device
// file or a TCP socket alike. Plain descriptors rather than QTcpSocket, whose
// notifiers belong to the thread that made it: a run may ask the printer on
// the window's thread and print on its own.
class DescriptorTransport : public LabelConnection::Transport
{
public:
    ~DescriptorTransport() override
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

    // Tries the host's addresses in turn until one takes the connection.
    bool connect(const QString& host, quint16 port, QDeadlineTimer deadline)
    {
        addrinfo hints{};
        hints.ai_family = AF_UNSPEC;
        hints.ai_socktype = SOCK_STREAM;
        hints.ai_flags = AI_NUMERICSERV;
        addrinfo* found = nullptr;
        // An IPv6 address as it is; a name in its ASCII (punycode) form.
        const QByteArray name =
            host.contains(QLatin1Char(':')) ? host.toLatin1() : QUrl::toAce(host);
        const int lookup =
            ::getaddrinfo(name.constData(), QByteArray::number(port).constData(), &hints, &found);
        if (lookup != 0) {
            error = QString::fromLocal8Bit(::gai_strerror(lookup));
            return false;
        }
        const std::unique_ptr<addrinfo, decltype(&::freeaddrinfo)> addresses(found, ::freeaddrinfo);
        for (const addrinfo* address = found; address; address = address->ai_next) {
            if (tryConnect(*address, deadline) || timedOut)
                return !timedOut;
        }
        return false;
    }

    bool write(const QByteArray& bytes, QDeadlineTimer deadline) override
    {
        qsizetype done = 0;
        while (done < bytes.size()) {
            const char* from = bytes.constData() + done;
            const auto size = size_t(bytes.size() - done);
            // A printer that hung up must not end the program with SIGPIPE.
            const ssize_t written =
                m_socket ? ::send(m_fd, from, size, MSG_NOSIGNAL) : ::write(m_fd, from, size);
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
            if (got == 0 || (got < 0 && errno == ECONNRESET)) {
                error = QStringLiteral("连接已断开");
                return false;
            }
            if (errno != EAGAIN && errno != EINTR)
                return failed(errno);
            if (!wait(POLLIN, deadline))
                return false;
        }
    }

private:
    bool tryConnect(const addrinfo& address, QDeadlineTimer deadline)
    {
        if (m_fd >= 0)
            ::close(m_fd);
        m_fd = ::socket(address.ai_family, address.ai_socktype | SOCK_NONBLOCK | SOCK_CLOEXEC,
                        address.ai_protocol);
        if (m_fd < 0)
            return failed(errno);
        m_socket = true;
        if (::connect(m_fd, address.ai_addr, address.ai_addrlen) != 0) {
            if (errno != EINPROGRESS)
                return failed(errno);
            if (!wait(POLLOUT, deadline))
                return false;
            int result = 0;
            socklen_t length = sizeof result;
            ::getsockopt(m_fd, SOL_SOCKET, SO_ERROR, &result, &length);
            if (result != 0)
                return failed(result);
        }
        // A status query is a few bytes waiting for an answer.
        const int on = 1;
        ::setsockopt(m_fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
        return true;
    }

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
    bool m_socket = false;
};

} // namespace

LabelConnection::LabelConnection(LabelPrinterAddress address) : m_address(std::move(address)) {}

LabelConnection::~LabelConnection() = default;

bool LabelConnection::open()
{
    close();
    auto transport = std::make_unique<DescriptorTransport>();
    if (m_address.device.isEmpty()) {
        if (!transport->connect(m_address.host, m_address.port,
                                QDeadlineTimer(m_address.timeoutMs))) {
            const QString why =
                transport->timedOut
                    ? QStringLiteral("连接超时（%1 秒）").arg(Seconds(m_address.timeoutMs))
                    : transport->error;
            return fail(QStringLiteral("无法连接标签打印机 %1：%2").arg(m_address.place(), why));
        }
    } else if (!transport->open(m_address.device)) {
        return fail(
            QStringLiteral("无法打开标签打印机 %1：%2").arg(m_address.place(), transport->error));
    }
    m_transport = std::move(transport);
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
    if (!isOpen() && !open())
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
