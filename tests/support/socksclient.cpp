/*
 * Holds a blocking SOCKS5 client on one raw IPv4 socket, used without an event loop.
 * connectThrough() connects to the proxy, switches the socket to non-blocking, sends a greeting
 * with exactly one method, runs the user name and password exchange if that method was chosen, and
 * then sends a CONNECT for an IPv4 target. sendAll() and readExactly() drive every exchange; each
 * polls against one deadline and stores the cause of a failure in m_error, which the callers then
 * prefix with the failing stage. After a successful connectThrough() the same descriptor carries
 * the tunnelled bytes, which echo() uses.
 */
#include "support/socksclient.h"

#include <QDeadlineTimer>

#include <arpa/inet.h>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace TestSupport {

SocksClient::~SocksClient()
{
    close();
}

void SocksClient::close()
{
    // Resetting to -1 makes a second close(), or the one in connectThrough() and the destructor,
    // do nothing.
    if (m_fd >= 0)
        ::close(m_fd);
    m_fd = -1;
}

void SocksClient::setCredentials(const QByteArray& user, const QByteArray& password)
{
    m_user = user;
    m_password = password;
    // From here on connectThrough() offers method 2 instead of method 0 in every greeting.
    m_useCredentials = true;
}

bool SocksClient::connectThrough(quint16 proxyPort, quint16 targetPort, int timeoutMs)
{
    return connectThrough(QHostAddress(QHostAddress::LocalHost), proxyPort, targetPort, timeoutMs);
}

bool SocksClient::authenticate(int timeoutMs)
{
    // Each length is sent in a single byte. A 256-byte name would wrap to a length of 0.
    if (m_user.size() > 255 || m_password.size() > 255) {
        m_error = QStringLiteral("user name or password too long");
        return false;
    }
    // RFC 1929 request: version byte 1, then the name length and name, then the password length
    // and password.
    const QByteArray request = QByteArray(1, 1) + char(m_user.size()) + m_user
        + char(m_password.size()) + m_password;
    char status[2];
    if (!sendAll(request.constData(), request.size(), timeoutMs) || !readExactly(status, 2, timeoutMs))
        return false;
    // Only the status byte is checked; any value other than 0 means refusal.
    if (status[1] != 0) {
        m_error = QStringLiteral("user name and password refused");
        return false;
    }
    return true;
}

bool SocksClient::connectThrough(const QHostAddress& proxyAddress, quint16 proxyPort,
                                 quint16 targetPort, int timeoutMs)
{
    return connectThrough(proxyAddress, proxyPort, QHostAddress(QHostAddress::LocalHost), targetPort, timeoutMs);
}

bool SocksClient::connectThrough(const QHostAddress& proxyAddress, quint16 proxyPort, const QHostAddress& target,
                                 quint16 targetPort, int timeoutMs)
{
    // Drops any earlier connection, so one client can be reused for several tunnels.
    close();
    m_fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in proxy{};
    proxy.sin_family = AF_INET;
    proxy.sin_port = htons(proxyPort);
    // toIPv4Address() returns host byte order; an address that is not IPv4 gives 0.
    proxy.sin_addr.s_addr = htonl(proxyAddress.toIPv4Address());
    if (m_fd < 0 || ::connect(m_fd, reinterpret_cast<sockaddr*>(&proxy), sizeof proxy) != 0) {
        m_error = QStringLiteral("connect to proxy: %1").arg(QString::fromLocal8Bit(strerror(errno)));
        close();
        return false;
    }
    // The connect above runs on a blocking socket. From here on send and recv return EAGAIN
    // instead of blocking, and the helpers turn that into a poll bounded by timeoutMs.
    fcntl(m_fd, F_SETFL, O_NONBLOCK);
    // Greeting is version 5 with one method: 2 (user name and password) or 0 (none).
    const char method = m_useCredentials ? 2 : 0;
    const char greeting[] = {5, 1, method};
    char choice[2];
    // The proxy must answer version 5 and name the very method offered. Any other choice, such as
    // 0xFF for "none acceptable", fails here.
    if (!sendAll(greeting, sizeof greeting, timeoutMs) || !readExactly(choice, 2, timeoutMs)
        || choice[0] != 5 || choice[1] != method) {
        m_error = QStringLiteral("SOCKS5 greeting failed: ") + m_error;
        close();
        return false;
    }
    if (m_useCredentials && !authenticate(timeoutMs)) {
        m_error = QStringLiteral("SOCKS5 authentication failed: ") + m_error;
        close();
        return false;
    }
    const quint32 ipv4 = target.toIPv4Address();
    const char request[] = {5, 1, 0, 1, char(ipv4 >> 24), char(ipv4 >> 16), char(ipv4 >> 8), char(ipv4),
                            char(targetPort >> 8), char(targetPort & 0xff)};
    // Ten bytes is the size of a reply whose bound address is IPv4. reply[1] is the reply code,
    // where 0 means granted.
    char reply[10];
    if (!sendAll(request, sizeof request, timeoutMs) || !readExactly(reply, 10, timeoutMs)
        || reply[1] != 0) {
        m_error = QStringLiteral("SOCKS5 CONNECT refused: ") + m_error;
        close();
        return false;
    }
    return true;
}

bool SocksClient::proxyAnswers(quint16 proxyPort, int timeoutMs)
{
    // A throwaway client; its destructor closes the socket on every return path.
    SocksClient client;
    client.m_fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in proxy{};
    proxy.sin_family = AF_INET;
    proxy.sin_port = htons(proxyPort);
    proxy.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (client.m_fd < 0 || ::connect(client.m_fd, reinterpret_cast<sockaddr*>(&proxy), sizeof proxy) != 0)
        return false;
    fcntl(client.m_fd, F_SETFL, O_NONBLOCK);
    // Offers both none (0) and user name and password (2), so either kind of proxy passes. A port
    // that accepts and then closes fails in readExactly() with "connection closed".
    const char greeting[] = {5, 2, 0, 2};
    char choice[2];
    return client.sendAll(greeting, sizeof greeting, timeoutMs) && client.readExactly(choice, 2, timeoutMs)
        && choice[0] == 5 && (choice[1] == 0 || choice[1] == 2);
}

bool SocksClient::echo(const QByteArray& data, QByteArray* answer, int timeoutMs)
{
    if (!sendAll(data.constData(), data.size(), timeoutMs))
        return false;
    // Exactly as many bytes as were sent must come back; a shorter answer ends in a timeout.
    answer->resize(data.size());
    return readExactly(answer->data(), data.size(), timeoutMs);
}

bool SocksClient::sendAll(const char* data, qsizetype size, int timeoutMs)
{
    // One deadline covers the whole transfer, not each chunk. A negative timeoutMs makes a
    // deadline that never expires: its remainingTime() is -1, which poll treats as no limit.
    QDeadlineTimer deadline(timeoutMs);
    while (size > 0) {
        // MSG_NOSIGNAL turns a write to a closed peer into an EPIPE error instead of a SIGPIPE
        // that would end the test process.
        const ssize_t n = send(m_fd, data, static_cast<size_t>(size), MSG_NOSIGNAL);
        if (n > 0) {
            data += n;
            size -= n;
            continue;
        }
        if (n < 0 && errno != EAGAIN && errno != EINTR) {
            m_error = QString::fromLocal8Bit(strerror(errno));
            return false;
        }
        pollfd out{m_fd, POLLOUT, 0};
        // poll returns 0 only when the time has run out. Readiness or an interrupted poll goes
        // back round to send.
        if (deadline.hasExpired() || poll(&out, 1, int(deadline.remainingTime())) == 0) {
            m_error = QStringLiteral("send timed out");
            return false;
        }
    }
    return true;
}

bool SocksClient::readExactly(char* data, qsizetype size, int timeoutMs)
{
    QDeadlineTimer deadline(timeoutMs);
    while (size > 0) {
        // recv may return fewer bytes than asked, so the loop advances until all size bytes are
        // in.
        const ssize_t n = recv(m_fd, data, static_cast<size_t>(size), 0);
        if (n > 0) {
            data += n;
            size -= n;
            continue;
        }
        // 0 means the peer shut down before all the expected bytes arrived.
        if (n == 0) {
            m_error = QStringLiteral("connection closed");
            return false;
        }
        if (errno != EAGAIN && errno != EINTR) {
            m_error = QString::fromLocal8Bit(strerror(errno));
            return false;
        }
        pollfd in{m_fd, POLLIN, 0};
        if (deadline.hasExpired() || poll(&in, 1, int(deadline.remainingTime())) == 0) {
            m_error = QStringLiteral("read timed out");
            return false;
        }
    }
    return true;
}

} // namespace TestSupport
