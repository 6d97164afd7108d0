#pragma once

#include "support/serviceplace.h"
#include "support/serviceprocess.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <QUrl>

#include <memory>
#include <vector>

namespace TestSupport {

class ServiceNetwork;

// The service stand-in (localservice/service) for a test, with its own database and
// certificate authority in a temporary folder, stopped and removed with the fixture.
//
// Three ways to start it:
// - start(): the web interface alone, on a free port of 127.0.0.1. For unit tests; needs
//   no root and no resource lock. Point the program's requests at baseUrl().
// - startWithTunnelServers(): the web interface on 127.0.0.1:8443 (the address qvclient
//   uses by default) and the three tunnel servers of the server list on 127.0.0.2, .3
//   and .4 (sshd with password login on port 2222, SOCKS5 proxy on 1080). For whole-program
//   tests; needs root. Such tests declare RESOURCE_LOCK webport in corvalis_add_test, and
//   tunnelports too when they open the tunnel (26268) or use a proxy port 1080.
// - startWithTunnelServers(TunnelNetwork::Namespaces): the same, but each tunnel server in a
//   network namespace of its own that answers ping after 40, 15 and 90 ms, and the peers'
//   namespace behind them (peersPlace()), which only the servers reach: the layout of
//   ServiceNetwork and of scripts/local-stack.sh. The test must run in a private namespace
//   (NetworkNamespace::enterPrivateNamespace() at the start of main()).
//
// Either way the server list holds tunnelServers(), each with the SSH key of its tunnel
// server (once that has started) and, in namespaces, its exit address; the program trusts the
// stand-in only once caPath() is installed as "service-ca.pem" next to user.conf
// (installConfig() or installCa()). Accounts are added by the test; logging in to a tunnel
// server also needs the account's SSH system user (Account::systemUser, root), which the
// fixture removes again. Every wait is bounded; failures say why in errorString().
class ServiceFixture
{
public:
    static constexpr quint16 standardWebPort = 8443;
    static constexpr quint16 tunnelSshPort = 2222;
    static constexpr quint16 tunnelSocksPort = 1080;

    struct Account
    {
        QString name;
        QString password; // in clear; the service keeps its MD5 digest
        QString sshLogin; // a system user name; uniqueSshLogin() gives a fresh one
        QString sshPassword;
        // Each TYPE or TYPE,STATUS,CDATE,NEXTPAYMENT,CANCELDATE (dates "2024-05-01 12:00:00");
        // none: the service answers subscription "0".
        QStringList subscriptions{QStringLiteral("3")};
        // Also create the SSH system user, so that the account logs in to the tunnel servers.
        bool systemUser = false;
    };

    enum class TunnelNetwork
    {
        Loopback,
        Namespaces,
    };

    struct TunnelServer
    {
        QString name;
        QString address;
        quint16 sshPort;
        quint16 socksPort;
        int pingDelayMs = 0;   // 0: the kernel answers at once
        QString testInterface; // the test's end of the server's link; none on loopback
        QString exitAddress;   // where the peers see it come from; none on loopback
    };

    struct SupportSubmission
    {
        QString account;
        QString qvVersion;
        QString osVersion;
        QString userText;
        QStringList fields; // field names in the order they arrived
    };

    struct LoginAttempt
    {
        QString account;
        bool succeeded = false;
        QStringList fields; // in arrival order; the password is never stored
        QString appId;
        QString hid;
        QString mid;
        QString encLevel;
        QString clientId;
    };

    ServiceFixture();
    ~ServiceFixture();
    ServiceFixture(const ServiceFixture&) = delete;
    ServiceFixture& operator=(const ServiceFixture&) = delete;

    bool start();
    bool startWithTunnelServers(TunnelNetwork network = TunnelNetwork::Loopback);
    // Ends every process and removes the system users of the accounts it added.
    void stop();

    // "https://127.0.0.1:<port>".
    QUrl baseUrl() const;
    quint16 port() const { return m_port; }
    // The stand-in's CA certificate (PEM).
    QString caPath() const;
    // The stand-in's server certificate for 127.0.0.1 and its key (PEM), signed by that CA:
    // another test server on 127.0.0.1 that shows them is trusted as the stand-in is.
    QString serverCertificatePath() const { return stateDir() + QStringLiteral("/server.pem"); }
    QString serverKeyPath() const { return stateDir() + QStringLiteral("/server.key"); }
    QString stateDir() const { return m_dir.path() + QStringLiteral("/state"); }
    QList<TunnelServer> tunnelServers() const { return m_servers; }
    // Where the peers of a download run (tracker, seeders, targets of the servers' proxies):
    // the peers' namespace behind the servers, or loopback.
    ServicePlace peersPlace() const;

    // A tunnel server going away and coming back, as a server restart or an outage does:
    // its sshd (with every session) and its proxy end, and start again with the same key.
    bool stopTunnelServer(int index);
    bool startTunnelServer(int index);
    // The server starts again with a new SSH key, as a reinstalled (or impersonated) server
    // would show.
    bool renewHostKey(int index);
    // What the server list publishes as the server's key (`server list`): "own", "none" or a
    // key; see the stand-in's set-server.
    bool publishHostKey(const QString& serverName, const QString& policy);
    // The key the tunnel server shows now ("TYPE BASE64"); empty before its first start.
    QString hostKey(int index) const;

    bool addAccount(const Account& account);
    bool removeAccount(const QString& name);
    // A system user name no other test uses: "cvt-<test pid>-<n>".
    static QString uniqueSshLogin();

    // What the stand-in has received, oldest first.
    QList<SupportSubmission> supportSubmissions();
    QList<LoginAttempt> loginAttempts();

    // Prepares a configuration folder as scripts/local-stack.sh does: the settings files from
    // resources/config where missing, the server list in user.conf, the CA as service-ca.pem.
    bool installConfig(const QString& configDir);
    // Only the CA, as "service-ca.pem" in the folder.
    bool installCa(const QString& configDir);

    // What the web interface has logged so far.
    QByteArray webLog();
    QString errorString() const { return m_error; }

    // Runs a command of the stand-in against this fixture's state; bounded.
    bool run(const QStringList& arguments, QByteArray* output = nullptr);
    static QString program();

private:
    bool prepare();
    bool startWeb(quint16 port);
    bool placeServersInNamespaces();
    // Starts a process of the stand-in at the place; null on failure.
    ServiceProcess* startServer(const ServicePlace& place, const QStringList& arguments);
    ServicePlace serverPlace(int index) const;
    QStringList tunnelServerArguments(int index) const;
    static void removeStaleTestUsers();

    QTemporaryDir m_dir;
    ServiceProcess m_web;
    QList<TunnelServer> m_servers;
    std::unique_ptr<ServiceNetwork> m_network;
    std::vector<std::unique_ptr<ServiceProcess>> m_serverProcesses; // tunnel servers, echo responders
    std::vector<ServiceProcess*> m_tunnelProcesses;                // each tunnel server's, by index
    QStringList m_systemUserAccounts;
    quint16 m_port = 0;
    QByteArray m_webLog;
    QString m_error;
};

} // namespace TestSupport
