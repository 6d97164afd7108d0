#pragma once

#include <QByteArray>
#include <QHostAddress>
#include <QString>

namespace TestSupport {

// A blocking SOCKS5 client for tests and benchmarks, on plain sockets so that it works
// without an event loop: no authentication, or user name and password once set.
class SocksClient
{
public:
    SocksClient() = default;
    ~SocksClient();
    SocksClient(const SocksClient&) = delete;
    SocksClient& operator=(const SocksClient&) = delete;

    // Connects to the proxy on 127.0.0.1:proxyPort and asks it for 127.0.0.1:targetPort.
    bool connectThrough(quint16 proxyPort, quint16 targetPort, int timeoutMs);
    // The same with a proxy on another IPv4 address.
    bool connectThrough(const QHostAddress& proxy, quint16 proxyPort, quint16 targetPort, int timeoutMs);
    // The same with a target on another IPv4 address (as the proxy sees it).
    bool connectThrough(const QHostAddress& proxy, quint16 proxyPort, const QHostAddress& target, quint16 targetPort,
                        int timeoutMs);
    // Offers only user name and password authentication from now on (RFC 1929).
    void setCredentials(const QByteArray& user, const QByteArray& password);
    // Sends `data` and reads as many bytes back; for an echo target.
    bool echo(const QByteArray& data, QByteArray* answer, int timeoutMs);
    void close();
    int descriptor() const { return m_fd; }
    // Whether a SOCKS5 proxy on 127.0.0.1:proxyPort chooses a method (none, or user name and
    // password) for a greeting within `timeoutMs`: a port that merely accepts and then
    // closes, as the tunnel's does while no session is up, does not.
    static bool proxyAnswers(quint16 proxyPort, int timeoutMs = 1000);
    QString errorString() const { return m_error; }

private:
    bool sendAll(const char* data, qsizetype size, int timeoutMs);
    bool readExactly(char* data, qsizetype size, int timeoutMs);
    bool authenticate(int timeoutMs);

    int m_fd = -1;
    QByteArray m_user;
    QByteArray m_password;
    bool m_useCredentials = false;
    QString m_error;
};

} // namespace TestSupport
