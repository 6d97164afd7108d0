// The service stand-in as the program meets it: scripts/local-stack.sh and the whole-program
// fixture bring up the web interface on 127.0.0.1:8443 and three tunnel servers; the
// program's own requests log in, and the SSH credentials handed out open a real tunnel
// (libhollowway) and the servers' SOCKS5 proxies.
//
// As root the script, and the fixture when asked, put each server in a network namespace of
// its own that answers ping after its delay, with the peers' namespace behind them: the real
// latency meter must find the servers in the order of their delays, the tunnel to the fastest
// must reach a target among the peers, and the test itself must not reach the peers at all.
//
// The test runs in a private network namespace: whatever the script and the fixture add to
// the user's side (pairs, routes) goes with it. Needs root; says so and skips otherwise.
#include "core/serviceapi.h"
#include "core/usersettings.h"
#include "hollowway/hollowway.h"
#include "sys/lagmeter.h"

#include "support/echoserver.h"
#include "support/iproute.h"
#include "support/netnamespace.h"
#include "support/runcommand.h"
#include "support/servicefixture.h"
#include "support/socksclient.h"
#include "support/testenv.h"
#include "support/waits.h"

#include <QDir>
#include <QFile>
#include <QNetworkAccessManager>
#include <QProcessEnvironment>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTcpSocket>
#include <QTest>

#include <algorithm>
#include <atomic>
#include <pwd.h>
#include <unistd.h>

using Core::ServiceApi;
using TestSupport::ServiceFixture;
using TestSupport::ServicePlace;

namespace {

std::atomic<int> g_started{-1}; // remote-forward port reported; 0 when a session ended
std::atomic<bool> g_stopped{false};

void onStarted(unsigned short port) { g_started = port; }
void onStopped(unsigned short) { g_stopped = true; }

const QString script = QStringLiteral(CORVALIS_TESTS_DIR "/../scripts/local-stack.sh");
// The latency meter's first reply, the best of a few: one reply late on a busy machine must
// not reorder servers 25 ms apart.
constexpr int lagMeasurements = 3;
constexpr int lagSlackMs = 100;

struct DelayedServer
{
    QString address;
    int delayMs;
};

bool processAlive(qint64 pid)
{
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return false;
    const QByteArray text = stat.readAll();
    return !text.mid(text.lastIndexOf(')') + 2).startsWith('Z');
}

bool accepts(const QString& address, quint16 port, int timeoutMs = 500)
{
    QTcpSocket socket;
    socket.connectToHost(address, port);
    return socket.waitForConnected(timeoutMs);
}

int measureLag(const QString& address)
{
    int best = -1;
    for (int i = 0; i < lagMeasurements; ++i) {
        Sys::LagMeter meter;
        QSignalSpy spy(&meter, &Sys::LagMeter::lagReceived);
        meter.ping(address);
        if (!TestSupport::waitForCount(spy, 1, 10000))
            return -1;
        const int lag = spy.first().first().toInt();
        if (lag >= 0 && (best < 0 || lag < best))
            best = lag;
    }
    return best;
}

// The network namespaces whose names begin with `prefix`.
QStringList networkNamespaces(const QString& prefix)
{
    return QDir(QStringLiteral("/run/netns")).entryList({prefix + QLatin1Char('*')}, QDir::Files);
}

} // namespace

class TestLocalStack : public QObject
{
    Q_OBJECT

public:
    TestLocalStack(bool isolated, const QString& reason) : m_isolated(isolated), m_reason(reason) {}

private slots:
    void initTestCase();
    void scriptBringsUpDelayedServersAndPeers();
    void fixtureBringsUpTunnelServers();
    void fixtureBringsUpDelayedServersAndPeers();

private:
    // The program's login through the web interface, trusting what configDir holds.
    ServiceApi::LoginReply login(const QUrl& base, const QString& configDir, const QString& name,
                                 const QString& password);
    // An SSH tunnel through libhollowway to server:port, and the tunnel's SOCKS5 to the echo
    // server at target:port with the SSH credentials, as the torrent client would use it.
    void tunnelCarriesData(const QString& server, const QByteArray& login, const QByteArray& password,
                           const QString& target, quint16 targetPort);
    // The server's proxy used directly (the Standard level).
    void proxyCarriesData(const QString& server, const QByteArray& login, const QByteArray& password,
                          const QString& target, quint16 targetPort);
    // The latency meter orders the servers by their delays; the tunnel to the fastest and
    // every server's proxy reach an echo server among the peers, and the test itself does not.
    void delayedServersLeadOnlyToThePeers(const QList<DelayedServer>& servers, const ServicePlace& peers,
                                          const QByteArray& login, const QByteArray& password);
    int runScript(const QString& command, const QProcessEnvironment& environment, QByteArray* output);

    bool m_isolated;
    QString m_reason;
    TestSupport::EchoServer m_echo;
};

void TestLocalStack::initTestCase()
{
    if (!m_isolated) {
        if (geteuid() != 0)
            QSKIP(qPrintable("LOCAL STACK SKIPPED: " + m_reason + " (run as root)"));
        QFAIL(qPrintable(m_reason));
    }
    QVERIFY(m_echo.start());
}

ServiceApi::LoginReply TestLocalStack::login(const QUrl& base, const QString& configDir,
                                             const QString& name, const QString& password)
{
    QNetworkAccessManager manager;
    QNetworkReply* reply = ServiceApi::send(&manager, ServiceApi(base, configDir).loginFormRequest(name, password));
    TestSupport::waitUntil([reply] { return reply->isFinished(); }, 15000);
    return ServiceApi::readLogin(reply);
}

void TestLocalStack::tunnelCarriesData(const QString& server, const QByteArray& login, const QByteArray& password,
                                       const QString& target, quint16 targetPort)
{
    g_started = -1;
    g_stopped = false;
    QCOMPARE(hollowway_set_params(server.toLatin1().constData(), ServiceFixture::tunnelSshPort, 1,
                                  login.constData(), password.constData()), 0);
    unsigned short port = 0;
    QCOMPARE(hollowway_start_local_forward(&port), 0);
    QCOMPARE(port, 26268);
    QCOMPARE(hollowway_start_remote_forward(onStarted), 0);
    QVERIFY2(TestSupport::waitUntil([] { return g_started >= 0; }, 30000) && g_started > 0,
             "the tunnel did not come up");

    TestSupport::SocksClient client;
    client.setCredentials(login, password);
    QByteArray answer;
    QVERIFY2(client.connectThrough(QHostAddress(QHostAddress::LocalHost), 26268, QHostAddress(target), targetPort,
                                   10000),
             qPrintable(client.errorString()));
    QVERIFY(client.echo("through the tunnel", &answer, 10000));
    QCOMPARE(answer, QByteArray("through the tunnel"));
    client.close();

    hollowway_stop_remote_forward(onStopped);
    QVERIFY(TestSupport::waitUntil([] { return g_stopped.load(); }, 15000));
    hollowway_stop_local_forward();
}

void TestLocalStack::proxyCarriesData(const QString& server, const QByteArray& login, const QByteArray& password,
                                      const QString& target, quint16 targetPort)
{
    TestSupport::SocksClient client;
    const QHostAddress proxy(server);
    client.setCredentials(login, "wrong");
    QVERIFY(!client.connectThrough(proxy, ServiceFixture::tunnelSocksPort, QHostAddress(target), targetPort, 10000));
    client.setCredentials(login, password);
    QByteArray answer;
    QVERIFY2(client.connectThrough(proxy, ServiceFixture::tunnelSocksPort, QHostAddress(target), targetPort, 10000),
             qPrintable(client.errorString()));
    QVERIFY(client.echo("straight to the proxy", &answer, 10000));
    QCOMPARE(answer, QByteArray("straight to the proxy"));
}

void TestLocalStack::delayedServersLeadOnlyToThePeers(const QList<DelayedServer>& servers,
                                                      const ServicePlace& peers, const QByteArray& login,
                                                      const QByteArray& password)
{
    QCOMPARE(servers.size(), 3);
    QList<int> lags;
    for (const DelayedServer& server : servers) {
        const int lag = measureLag(server.address);
        QVERIFY2(lag >= server.delayMs && lag <= server.delayMs + lagSlackMs,
                 qPrintable(QString("%1 answered in %2 ms, not about %3 ms").arg(server.address).arg(lag)
                                .arg(server.delayMs)));
        lags << lag;
        qInfo("%s: %d ms for a delay of %d ms", qPrintable(server.address), lag, server.delayMs);
    }
    // The order is what the program's choice depends on.
    QList<int> byLag{0, 1, 2};
    QList<int> byDelay = byLag;
    std::sort(byLag.begin(), byLag.end(), [&](int a, int b) { return lags.at(a) < lags.at(b); });
    std::sort(byDelay.begin(), byDelay.end(),
              [&](int a, int b) { return servers.at(a).delayMs < servers.at(b).delayMs; });
    QCOMPARE(byLag, byDelay);
    const int fastest = byLag.first();

    TestSupport::EchoServer target;
    bool started = false;
    QVERIFY(peers.within([&] { started = target.start(0, peers.address.toStdString()); }));
    QVERIFY(started);
    // The user's side has no way to the peers: the route says so, and a connection fails.
    QString route;
    QVERIFY2(!TestSupport::runIp({"-4", "route", "get", peers.address}, &route), qPrintable(route));
    QVERIFY(!accepts(peers.address, target.port(), 3000));

    tunnelCarriesData(servers.at(fastest).address, login, password, peers.address, target.port());
    for (const DelayedServer& server : servers)
        proxyCarriesData(server.address, login, password, peers.address, target.port());
}

int TestLocalStack::runScript(const QString& command, const QProcessEnvironment& environment, QByteArray* output)
{
    const TestSupport::CommandResult result =
        TestSupport::runCommand(QStringLiteral("/bin/bash"), {script, command}, 90000, environment);
    *output = result.output + result.errors;
    return result.exitCode;
}

void TestLocalStack::scriptBringsUpDelayedServersAndPeers()
{
    TestSupport::TempHome home;
    const QString state = home.path() + "/stack";
    const QString config = home.path() + "/config";
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("CORVALIS_STACK_STATE", state);
    environment.insert("CORVALIS_CONFIG_DIR", config);

    // Whatever happens below, nothing of the stack outlives the test.
    struct StopStack
    {
        TestLocalStack* test;
        QProcessEnvironment environment;
        QString state;
        ~StopStack()
        {
            QByteArray ignored;
            test->runScript("stop", environment, &ignored);
            TestSupport::runCommand(ServiceFixture::program(), {"--state", state + "/service", "remove-account", "demo"});
        }
    } stopStack{this, environment, state};

    QByteArray output;
    QCOMPARE(runScript("start", environment, &output), 0);
    const QString text = QString::fromUtf8(output);
    const QRegularExpressionMatch demo =
        QRegularExpression("^Demo account: (\\S+) / (\\S+)$", QRegularExpression::MultilineOption).match(text);
    QVERIFY2(demo.hasMatch(), output.constData());
    const QRegularExpressionMatch peers =
        QRegularExpression("^Peers: (\\S+) \\(\\S+\\) in namespace (\\S+),", QRegularExpression::MultilineOption)
            .match(text);
    QVERIFY2(peers.hasMatch(), output.constData());
    QList<DelayedServer> delayed;
    QRegularExpressionMatchIterator servers =
        QRegularExpression("^Local server \\w (\\S+) \\(namespace \\S+, ping (\\d+) ms\\)",
                           QRegularExpression::MultilineOption)
            .globalMatch(text);
    while (servers.hasNext()) {
        const QRegularExpressionMatch server = servers.next();
        delayed << DelayedServer{server.captured(1), server.captured(2).toInt()};
    }

    // The configuration the program reads: the three servers, and the CA it trusts.
    Core::UserSettings settings;
    settings.open(config + "/user.conf");
    QVERIFY2(settings.read(), qPrintable(settings.errorString()));
    QCOMPARE(settings.serverList().size(), 3);
    QVERIFY(QFile::exists(config + "/service-ca.pem"));

    // Its requests, verified against that CA: the servers and the demo account's login.
    const QUrl web("https://127.0.0.1:8443");
    QNetworkAccessManager manager;
    QNetworkReply* serverList = ServiceApi::send(&manager, ServiceApi(web, config).serversRequest());
    QVERIFY(TestSupport::waitUntil([serverList] { return serverList->isFinished(); }, 15000));
    const QList<Core::UserSettings::Server> list = ServiceApi::readServers(serverList);
    QCOMPARE(list.size(), delayed.size());
    for (int i = 0; i < list.size(); ++i) {
        QCOMPARE(list.at(i).address.toString(), delayed.at(i).address);
        // Each server publishes its own SSH key and the address the peers see it from, and
        // the program's configuration holds the same.
        QVERIFY2(list.at(i).hostKey.startsWith(QLatin1String("ssh-ed25519 ")), qPrintable(list.at(i).hostKey));
        QCOMPARE(list.at(i).exitAddress, QStringLiteral("198.19.%1.1").arg(11 + i));
        QCOMPARE(settings.serverList().at(i).hostKey, list.at(i).hostKey);
        QCOMPARE(settings.serverList().at(i).exitAddress, list.at(i).exitAddress);
    }
    const ServiceApi::LoginReply reply = login(web, config, demo.captured(1), demo.captured(2));
    QVERIFY2(reply.succeeded(), qPrintable(reply.value));
    QVERIFY(!reply.sshLogin.isEmpty() && !reply.sshPassword.isEmpty());

    delayedServersLeadOnlyToThePeers(delayed, ServicePlace{peers.captured(1), peers.captured(2)},
                                     reply.sshLogin.toLatin1(), reply.sshPassword.toLatin1());

    // A second start keeps what runs and the same demo account.
    QCOMPARE(runScript("start", environment, &output), 0);
    QVERIFY(output.contains("Demo account: " + demo.captured(1).toUtf8() + " / " + demo.captured(2).toUtf8()));

    QList<qint64> pids;
    for (const QString& name : QDir(state).entryList({"*.pid"}, QDir::Files)) {
        QFile file(state + "/" + name);
        QVERIFY(file.open(QIODevice::ReadOnly));
        pids << file.readAll().trimmed().toLongLong();
    }
    QCOMPARE(pids.size(), 7); // the web interface, three tunnel servers, three echo responders
    QCOMPARE(runScript("stop", environment, &output), 0);
    for (const qint64 pid : std::as_const(pids))
        QVERIFY2(!processAlive(pid), qPrintable(QString("process %1 still runs").arg(pid)));
    QVERIFY(!accepts("127.0.0.1", 8443));
    // The namespaces are named after the state folder: "<prefix>-peers" and the servers'.
    const QString stackNamespaces = peers.captured(2).section('-', 0, 0) + '-';
    QCOMPARE(networkNamespaces(stackNamespaces), QStringList());
    QString routes;
    QVERIFY(TestSupport::runIp({"-4", "route", "show", "table", "all", "root", "198.19.0.0/16"}, &routes));
    QCOMPARE(routes, QString());
    QVERIFY(!QFile::exists("/etc/netns/" + peers.captured(2)));
    QCOMPARE(runScript("status", environment, &output), 0);
    QCOMPARE(output.count("stopped"), 4);
}

void TestLocalStack::fixtureBringsUpTunnelServers()
{
    QTemporaryDir config;
    QString sshLogin;
    {
        ServiceFixture service;
        QVERIFY2(service.startWithTunnelServers(), qPrintable(service.errorString()));
        QCOMPARE(service.port(), ServiceFixture::standardWebPort);
        sshLogin = ServiceFixture::uniqueSshLogin();
        QVERIFY2(service.addAccount({"tunnel tester", "pa55-Wörd", sshLogin, "ssh-Pw-31337", {"3"}, true}),
                 qPrintable(service.errorString()));
        QVERIFY(getpwnam(sshLogin.toLatin1().constData()));
        QVERIFY2(service.installConfig(config.path()), qPrintable(service.errorString()));

        const ServiceApi::LoginReply reply = login(service.baseUrl(), config.path(), "tunnel tester", "pa55-Wörd");
        QVERIFY2(reply.succeeded(), qPrintable(reply.value));
        QCOMPARE(reply.sshLogin, sshLogin);
        const QString last = service.tunnelServers().last().address;
        QCOMPARE(last, QString("127.0.0.4"));
        tunnelCarriesData(last, sshLogin.toLatin1(), "ssh-Pw-31337", "127.0.0.1", m_echo.port());
        proxyCarriesData(last, sshLogin.toLatin1(), "ssh-Pw-31337", "127.0.0.1", m_echo.port());
    }
    // The fixture takes its system users with it.
    QVERIFY(!getpwnam(sshLogin.toLatin1().constData()));
    QVERIFY(!accepts("127.0.0.1", 8443));
}

void TestLocalStack::fixtureBringsUpDelayedServersAndPeers()
{
    QTemporaryDir config;
    // The fixture's namespaces are named after the test's process.
    const QString ours = "cvt" + QString::number(QCoreApplication::applicationPid()) + 'n';
    QCOMPARE(networkNamespaces(ours), QStringList());
    {
        ServiceFixture service;
        QVERIFY2(service.startWithTunnelServers(ServiceFixture::TunnelNetwork::Namespaces),
                 qPrintable(service.errorString()));
        const QString sshLogin = ServiceFixture::uniqueSshLogin();
        QVERIFY2(service.addAccount({"far tester", "pa55-Wörd", sshLogin, "ssh-Pw-4242", {"3"}, true}),
                 qPrintable(service.errorString()));
        QVERIFY2(service.installConfig(config.path()), qPrintable(service.errorString()));
        const ServiceApi::LoginReply reply = login(service.baseUrl(), config.path(), "far tester", "pa55-Wörd");
        QVERIFY2(reply.succeeded(), qPrintable(reply.value));

        QList<DelayedServer> delayed;
        for (const ServiceFixture::TunnelServer& server : service.tunnelServers()) {
            QVERIFY(!server.testInterface.isEmpty());
            delayed << DelayedServer{server.address, server.pingDelayMs};
        }
        delayedServersLeadOnlyToThePeers(delayed, service.peersPlace(), reply.sshLogin.toLatin1(),
                                         reply.sshPassword.toLatin1());
    }
    QCOMPARE(networkNamespaces(ours), QStringList());
}

int main(int argc, char** argv)
{
    // Before any thread exists, so that every thread of the process lives in it.
    QString reason;
    const bool isolated = TestSupport::NetworkNamespace::enterPrivateNamespace(&reason);
    QCoreApplication app(argc, argv);
    TestLocalStack test(isolated, reason);
    return QTest::qExec(&test, argc, argv);
}

#include "tst_localstack.moc"
