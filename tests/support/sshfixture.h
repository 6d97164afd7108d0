#pragma once

#include "support/echoserver.h"
#include "support/serviceprocess.h"

#include <QString>
#include <QTemporaryDir>

namespace TestSupport {

// The loopback services a tunnel needs: sshd with password login for the dedicated test
// users (created by scripts/prepare-test-host.sh), microsocks on the fixed 127.0.0.1:1080
// that the tunnel forwards to, and an echo target. Tests using it take the CTest
// resource lock "tunnelports", since 1080 and the tunnel's 26268 are fixed. sshd logs
// every authentication attempt (LogLevel VERBOSE) and takes public keys into account
// (none is authorised), so that a client that offers one shows in its log.
class SshFixture
{
public:
    static constexpr quint16 socksPort = 1080;

    // The server's own host key, and a second one for an impostor at the same address.
    enum class HostKey { Genuine, Impostor };

    SshFixture() = default;
    ~SshFixture();
    SshFixture(const SshFixture&) = delete;
    SshFixture& operator=(const SshFixture&) = delete;

    // From the next start of the proxy on, it demands this user name and password (as the
    // service's proxies demand the account's tunnel login).
    void setProxyLogin(const QString& user, const QString& password);
    // Starts all three and waits until each accepts; false with errorString() otherwise.
    bool start();
    void stop();
    // The proxy alone, as a server whose proxy is down; startProxy() brings it back.
    void stopProxy();
    bool startProxy();
    // Restarts sshd on the same port with the given host key.
    bool restartWith(HostKey key);
    // The key's public half as ssh-keygen wrote it ("ssh-ed25519 AAAA... comment"), and its
    // fingerprint as `ssh-keygen -lf` prints it ("SHA256:...").
    QByteArray hostPublicKey(HostKey key) const;
    QString hostKeyFingerprint(HostKey key) const;

    static QString user();
    static QString password();
    // A second account, whose password is not ASCII (UTF-8 on the wire, as OpenSSH sends it).
    static QString unicodeUser();
    static QString unicodePassword();
    quint16 sshPort() const { return m_sshPort; }
    quint16 targetPort() const { return m_echo.port(); }
    qint64 sshdPid() const { return m_sshd.pid(); }
    QString errorString() const { return m_error; }
    // What sshd has logged so far.
    QByteArray sshdLog();

    // Kills every per-connection process of sshd, as a server that drops its clients.
    // Returns how many processes were killed.
    int dropConnections();
    // Stops (SIGSTOP) every per-connection process of sshd, as a server that vanishes
    // without closing anything; dropConnections() or stop() clears them away.
    int freezeConnections();

private:
    bool makeHostKeys();
    bool writeConfig(HostKey key);
    bool startSshd();
    int signalConnections(int signalNumber);
    QString keyPath(HostKey key) const;

    QTemporaryDir m_dir;
    ServiceProcess m_sshd;
    ServiceProcess m_socks;
    EchoServer m_echo;
    quint16 m_sshPort = 0;
    QString m_proxyUser;
    QString m_proxyPassword;
    QByteArray m_log;
    QString m_error;
};

} // namespace TestSupport
