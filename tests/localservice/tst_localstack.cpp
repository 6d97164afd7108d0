// The service stand-in as the program meets it: scripts/local-stack.sh and the whole-program
// fixture bring up the web interface on 127.0.0.1:8443 and tunnel servers on 127.0.0.2-4; the
// program's own requests log in, and the SSH credentials handed out open a real tunnel
// (libhollowway) and the servers' SOCKS5 proxies.
#include "core/serviceapi.h"
#include "core/usersettings.h"
#include "hollowway/hollowway.h"

#include "support/echoserver.h"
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
#include <QTcpSocket>
#include <QTest>

#include <atomic>
#include <pwd.h>
#include <unistd.h>

using Core::ServiceApi;
using TestSupport::ServiceFixture;

namespace {

std::atomic<int> g_started{-1}; // remote-forward port reported; 0 when a session ended
std::atomic<bool> g_stopped{false};

void onStarted(unsigned short port) { g_started = port; }
void onStopped(unsigned short) { g_stopped = true; }

const QString script = QStringLiteral(CORVALIS_TESTS_DIR "/../scripts/local-stack.sh");

bool processAlive(qint64 pid)
{
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return false;
    const QByteArray text = stat.readAll();
    return !text.mid(text.lastIndexOf(')') + 2).startsWith('Z');
}

bool accepts(const QString& address, quint16 port)
{
    QTcpSocket socket;
    socket.connectToHost(address, port);
    return socket.waitForConnected(500);
}

} // namespace

class TestLocalStack : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void scriptBringsUpTheStack();
    void fixtureBringsUpTunnelServers();

private:
    // The program's login through the web interface, trusting what configDir holds.
    ServiceApi::LoginReply login(const QUrl& base, const QString& configDir, const QString& name,
                                 const QString& password);
    // An SSH tunnel through libhollowway to server:port, and the tunnel's SOCKS5 to the echo
    // server with the SSH credentials, as the torrent client would use it.
    void tunnelCarriesData(const QString& server, const QByteArray& login, const QByteArray& password);
    // The server's proxy used directly (the Standard level).
    void proxyCarriesData(const QString& server, const QByteArray& login, const QByteArray& password);
    int runScript(const QString& command, const QProcessEnvironment& environment, QByteArray* output);

    TestSupport::EchoServer m_echo;
};

void TestLocalStack::initTestCase()
{
    if (geteuid() != 0)
        QSKIP("the tunnel servers need root");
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

void TestLocalStack::tunnelCarriesData(const QString& server, const QByteArray& login, const QByteArray& password)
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
    QVERIFY2(client.connectThrough(26268, m_echo.port(), 10000), qPrintable(client.errorString()));
    QVERIFY(client.echo("through the tunnel", &answer, 10000));
    QCOMPARE(answer, QByteArray("through the tunnel"));
    client.close();

    hollowway_stop_remote_forward(onStopped);
    QVERIFY(TestSupport::waitUntil([] { return g_stopped.load(); }, 15000));
    hollowway_stop_local_forward();
}

void TestLocalStack::proxyCarriesData(const QString& server, const QByteArray& login, const QByteArray& password)
{
    TestSupport::SocksClient client;
    client.setCredentials(login, "wrong");
    QVERIFY(!client.connectThrough(QHostAddress(server), ServiceFixture::tunnelSocksPort, m_echo.port(), 10000));
    client.setCredentials(login, password);
    QByteArray answer;
    QVERIFY2(client.connectThrough(QHostAddress(server), ServiceFixture::tunnelSocksPort, m_echo.port(), 10000),
             qPrintable(client.errorString()));
    QVERIFY(client.echo("straight to the proxy", &answer, 10000));
    QCOMPARE(answer, QByteArray("straight to the proxy"));
}

int TestLocalStack::runScript(const QString& command, const QProcessEnvironment& environment, QByteArray* output)
{
    const TestSupport::CommandResult result =
        TestSupport::runCommand(QStringLiteral("/bin/bash"), {script, command}, 90000, environment);
    *output = result.output + result.errors;
    return result.exitCode;
}

void TestLocalStack::scriptBringsUpTheStack()
{
    TestSupport::TempHome home;
    const QString state = home.path() + "/stack";
    const QString config = home.path() + "/config";
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("CORVALIS_STACK_STATE", state);
    environment.insert("CORVALIS_CONFIG_DIR", config);

    QByteArray output;
    QCOMPARE(runScript("start", environment, &output), 0);
    const QRegularExpressionMatch demo =
        QRegularExpression("^Demo account: (\\S+) / (\\S+)$", QRegularExpression::MultilineOption)
            .match(QString::fromUtf8(output));
    QVERIFY2(demo.hasMatch(), output.constData());
    struct RemoveDemoUser
    {
        QString state;
        ~RemoveDemoUser()
        {
            TestSupport::runCommand(ServiceFixture::program(), {"--state", state + "/service", "remove-account", "demo"});
        }
    } removeDemoUser{state};

    // The configuration the program reads: the three servers, and the CA it trusts.
    Core::UserSettings settings;
    settings.open(config + "/user.conf");
    QVERIFY2(settings.read(), qPrintable(settings.errorString()));
    QCOMPARE(settings.serverList().size(), 3);
    QVERIFY(QFile::exists(config + "/service-ca.pem"));

    // Its requests, verified against that CA: the servers and the demo account's login.
    const QUrl web("https://127.0.0.1:8443");
    QNetworkAccessManager manager;
    QNetworkReply* servers = ServiceApi::send(&manager, ServiceApi(web, config).serversRequest());
    QVERIFY(TestSupport::waitUntil([servers] { return servers->isFinished(); }, 15000));
    const QList<Core::UserSettings::Server> list = ServiceApi::readServers(servers);
    QVERIFY(list.size() >= 3);
    const ServiceApi::LoginReply reply = login(web, config, demo.captured(1), demo.captured(2));
    QVERIFY2(reply.succeeded(), qPrintable(reply.value));
    QVERIFY(!reply.sshLogin.isEmpty() && !reply.sshPassword.isEmpty());

    tunnelCarriesData(list.first().address.toString(), reply.sshLogin.toLatin1(), reply.sshPassword.toLatin1());
    proxyCarriesData(list.at(1).address.toString(), reply.sshLogin.toLatin1(), reply.sshPassword.toLatin1());

    // A second start keeps what runs and the same demo account.
    QCOMPARE(runScript("start", environment, &output), 0);
    QVERIFY(output.contains("Demo account: " + demo.captured(1).toUtf8() + " / " + demo.captured(2).toUtf8()));

    QList<qint64> pids;
    for (const QString& name : QDir(state).entryList({"*.pid"}, QDir::Files)) {
        QFile file(state + "/" + name);
        QVERIFY(file.open(QIODevice::ReadOnly));
        pids << file.readAll().trimmed().toLongLong();
    }
    QCOMPARE(pids.size(), 4);
    QCOMPARE(runScript("stop", environment, &output), 0);
    for (const qint64 pid : std::as_const(pids))
        QVERIFY2(!processAlive(pid), qPrintable(QString("process %1 still runs").arg(pid)));
    QVERIFY(!accepts("127.0.0.1", 8443));
    for (const ServiceFixture::TunnelServer& server : ServiceFixture::tunnelServers()) {
        QVERIFY(!accepts(server.address, server.sshPort));
        QVERIFY(!accepts(server.address, server.socksPort));
    }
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
        const QString last = ServiceFixture::tunnelServers().last().address;
        tunnelCarriesData(last, sshLogin.toLatin1(), "ssh-Pw-31337");
        proxyCarriesData(last, sshLogin.toLatin1(), "ssh-Pw-31337");
    }
    // The fixture takes its system users with it.
    QVERIFY(!getpwnam(sshLogin.toLatin1().constData()));
    QVERIFY(!accepts("127.0.0.1", 8443));
}

QTEST_GUILESS_MAIN(TestLocalStack)
#include "tst_localstack.moc"
