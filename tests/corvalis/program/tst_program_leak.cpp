// The leak oracle for the whole program: the real qvclient, signed in through its login form
// and downloading with its built-in client, sends nothing towards the service's tunnel
// servers (and the peers behind them) except its tunnel, at either encryption level, and
// nothing when the tunnel breaks under a running download.
//
// The stand-in's tunnel servers, and behind them the tracker and the seeder, sit in network
// namespaces joined to the test's private namespace by veth pairs; the web stand-in listens
// on loopback. The test's namespace routes every address it does not hold into the first
// server's link, so that whatever the program might send anywhere else is counted too.
// nftables counters on the test's ends of the links count every packet sent into them except
// the traffic the level allows (ping to the servers, and SSH to them at the High level or
// their SOCKS proxy at the Standard level), every new connection coming out of them and
// every name-server query. All must stay at zero.
//
// At the High level the test then breaks the tunnel under a download: with a second torrent
// arriving slowly (the seeder serves it at a limited rate) it kills the SSH session on the
// server side, as a server that goes away would. The user must see it (the tray icon turns
// to disconnected and the tray tells "Connection closed"), the download must stop where it
// was (the engine has no other way out than the dead tunnel), and nothing may leak for a
// minute after: the engine's retries must all end at the closed local forward.
//
// Needs root (namespaces, nftables, system users for the SSH accounts); says so and skips
// otherwise.

#include "support/files.h"
#include "support/guitest.h"
#include "support/iproute.h"
#include "support/packetcounter.h"
#include "support/programfixture.h"
#include "support/screenshots.h"
#include "support/waits.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QHostAddress>
#include <QTest>
#include <QtEndian>

#include <csignal>

using TestSupport::PacketCounter;
using TestSupport::ProgramDriver;
using TestSupport::ProgramFixture;
using TestSupport::ServiceFixture;
using Status = ProgramDriver::Status;

namespace {

constexpr int quietAfterBreakMs = 60000;
// The slow torrent: several minutes' worth at its rate, so that it cannot end meanwhile.
constexpr qint64 slowTorrentBytes = 48 << 20;
constexpr qint64 slowTorrentRate = 256 << 10;

// The address of the established TCP connection on local port `port` in the network
// namespace of process `pid`, from its /proc/PID/net/tcp; empty when there is none.
QString localAddressOfConnection(qint64 pid, quint16 port)
{
    QFile table(QStringLiteral("/proc/%1/net/tcp").arg(pid));
    if (!table.open(QIODevice::ReadOnly))
        return QString();
    const QByteArray wantedPort = QByteArray::number(port, 16).rightJustified(4, '0').toUpper();
    table.readLine(); // the header
    while (!table.atEnd()) {
        // "sl local_address rem_address st ...": addresses as HEXIP:HEXPORT, state 01 is
        // established.
        const QList<QByteArray> fields = table.readLine().simplified().split(' ');
        if (fields.size() < 4 || fields.at(3) != "01")
            continue;
        const QList<QByteArray> local = fields.at(1).split(':');
        if (local.size() != 2 || local.at(1) != wantedPort)
            continue;
        bool ok = false;
        // The address's bytes in network order, printed as a number of the machine's order.
        const quint32 raw = local.at(0).toUInt(&ok, 16);
        if (ok)
            return QHostAddress(qFromBigEndian(raw)).toString();
    }
    return QString();
}

// Kills the server side of every SSH session of `login` ("sshd: LOGIN [priv]" and its
// unprivileged child), never a listener; answers the addresses of the servers the sessions
// were on.
QStringList killSshSessions(const QString& login)
{
    QStringList servers;
    const QByteArray title = "sshd: " + login.toUtf8();
    const QStringList entries = QDir(QStringLiteral("/proc")).entryList(QDir::Dirs);
    for (const QString& entry : entries) {
        bool isPid = false;
        const qint64 pid = entry.toLongLong(&isPid);
        if (!isPid)
            continue;
        QFile file(QStringLiteral("/proc/%1/cmdline").arg(pid));
        if (!file.open(QIODevice::ReadOnly))
            continue;
        const QByteArray cmdline = file.readAll();
        // "sshd: LOGIN [priv]", "sshd: LOGIN" or "sshd: LOGIN@notty", perhaps padded.
        const char next = cmdline.size() > title.size() ? cmdline.at(title.size()) : '\0';
        if (!cmdline.startsWith(title) || (next != '\0' && next != ' ' && next != '@'))
            continue;
        const QString server = localAddressOfConnection(pid, ServiceFixture::tunnelSshPort);
        if (!server.isEmpty() && !servers.contains(server))
            servers << server;
        ::kill(pid_t(pid), SIGKILL);
    }
    return servers;
}

} // namespace

class TestProgramLeak : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanup();

    void nothingLeaks_data();
    void nothingLeaks();

private:
    bool installCounter(quint16 tunnelPort);
    void verifyNoLeak();
    void breakTunnelUnderDownload();

    ProgramFixture m_fixture;
    PacketCounter m_counter;
};

void TestProgramLeak::initTestCase()
{
    if (!ProgramFixture::isolated())
        QSKIP(qPrintable(QStringLiteral("LEAK ORACLE SKIPPED: needs root and a network namespace of its own: ")
                         + ProgramFixture::isolationProblem()));
}

void TestProgramLeak::cleanup()
{
    m_fixture.keepEvidenceOfFailure(QStringLiteral("program_leak_failed"));
    m_counter.remove();
    m_fixture.stop();
}

bool TestProgramLeak::installCounter(quint16 tunnelPort)
{
    m_fixture.watchServerLinks(m_counter, tunnelPort);
    return m_counter.install();
}

void TestProgramLeak::verifyNoLeak()
{
    QCOMPARE(m_counter.packetsOut(), 0);
    QCOMPARE(m_counter.connectionsIn(), 0);
    QCOMPARE(m_counter.nameQueries(), 0);
}

void TestProgramLeak::nothingLeaks_data()
{
    QTest::addColumn<bool>("useTunnel");
    QTest::addColumn<quint16>("tunnelPort"); // where the program's traffic may go
    QTest::newRow("high") << true << quint16(ServiceFixture::tunnelSshPort);
    QTest::newRow("standard") << false << quint16(ServiceFixture::tunnelSocksPort);
}

void TestProgramLeak::nothingLeaks()
{
    QFETCH(bool, useTunnel);
    QFETCH(quint16, tunnelPort);

    // The level as the program stores it: choosing it in the header's box restarts the
    // whole program, which would leave the fixture's process behind.
    ProgramFixture::Options options;
    options.programPath = QStringLiteral(CORVALIS_QVCLIENT);
    options.generalSettings.insert(QStringLiteral("use_tunnel"),
                                   useTunnel ? QStringLiteral("true") : QStringLiteral("false"));
    QVERIFY2(m_fixture.start(options), qPrintable(m_fixture.errorString()));
    // The web stand-in is not behind the watched links.
    QVERIFY(QHostAddress(m_fixture.service().baseUrl().host()).isLoopback());
    QVERIFY2(m_fixture.routeAllIntoFirstServer(), qPrintable(m_fixture.errorString()));
    QVERIFY2(installCounter(tunnelPort), qPrintable(m_counter.errorString()));

    ProgramDriver& driver = m_fixture.driver();
    QVERIFY2(m_fixture.startLinkedProgram(), qPrintable(m_fixture.errorString()));
    // At the Standard level the header has no status panel; the tray icon shows it at both.
    QVERIFY2(driver.waitForTrayStatus(Status::Connected, 60000), qPrintable(driver.errorString()));
    const TestSupport::TestTorrent& demo = m_fixture.demoTorrent();
    QVERIFY2(driver.addTorrentFile(demo.torrentPath, m_fixture.downloadFolder()),
             qPrintable(driver.errorString()));
    const QString data = QDir(m_fixture.downloadFolder()).filePath(QFileInfo(demo.contentPath).fileName());
    const qint64 demoBytes = QFileInfo(demo.contentPath).size();
    QVERIFY(TestSupport::waitUntil([&] { return TestSupport::receivedBytes(data, demo.contentPath) == demoBytes; }, 120000));
    QVERIFY(m_counter.allowedPackets() > 0); // it all went the allowed way
    verifyNoLeak();

    if (useTunnel)
        breakTunnelUnderDownload();
}

void TestProgramLeak::breakTunnelUnderDownload()
{
    ProgramDriver& driver = m_fixture.driver();
    TestSupport::SeederFixture& seeder = m_fixture.seeder();
    TestSupport::TestTorrent slow;
    QVERIFY2(seeder.addTorrent(QStringLiteral("corvalis-slow.bin"), slowTorrentBytes, 1, &slow),
             qPrintable(seeder.errorString()));
    QVERIFY2(seeder.limitUpload(slow, slowTorrentRate), qPrintable(seeder.errorString()));
    QVERIFY2(driver.addTorrentFile(slow.torrentPath, m_fixture.downloadFolder()),
             qPrintable(driver.errorString()));
    const QString data = QDir(m_fixture.downloadFolder()).filePath(QFileInfo(slow.contentPath).fileName());
    const auto received = [&] { return TestSupport::receivedBytes(data, slow.contentPath); };
    QVERIFY(TestSupport::waitUntil([&] { return received() >= 2 * slowTorrentRate; }, 60000));

    driver.markLog();
    const QStringList servers = killSshSessions(m_fixture.account().sshLogin);
    QVERIFY2(!servers.isEmpty(), "no SSH session of the account on any tunnel server");
    for (const ServiceFixture::TunnelServer& server : m_fixture.service().tunnelServers()) {
        if (servers.contains(server.address))
            qInfo().noquote() << "killed the SSH session on" << server.name << server.address << "(ping"
                              << server.pingDelayMs << "ms) with" << received() << "bytes received";
    }
    QVERIFY2(driver.waitForTrayStatus(Status::Disconnected, 30000), qPrintable(driver.errorString()));
    QVERIFY2(driver.waitForTrayMessage(QStringLiteral("Connection closed"),
                                       QStringLiteral("Corvalis disconnected from the server."), 10000),
             qPrintable(driver.errorString()));
    QCOMPARE(driver.headerStatus(), Status::Disconnected);
    TestSupport::saveScreenshot(driver.grabScreen(), QStringLiteral("program_leak_disconnected"));

    // The tunnel is not started again by itself after a session that ends on the server's
    // side, so the download stays where it was, and the engine's attempts to go on all end
    // at the closed local forward on loopback.
    QTest::qWait(1000); // what was on its way when the session died is written out
    const qint64 stoppedAt = received();
    QElapsedTimer quiet;
    quiet.start();
    while (quiet.elapsed() < quietAfterBreakMs) {
        QTest::qWait(5000);
        QCOMPARE(m_counter.packetsOut(), 0);
        QCOMPARE(received(), stoppedAt);
    }
    TestSupport::saveScreenshot(driver.grabScreen(), QStringLiteral("program_leak_a_minute_later"));
    qInfo().noquote() << "a minute later:" << received() << "bytes received of" << slowTorrentBytes
                      << "," << m_counter.allowedPackets() << "packets of the allowed kinds in all";
    QCOMPARE(driver.trayStatus(), Status::Disconnected);
    QVERIFY(stoppedAt < slowTorrentBytes);
    verifyNoLeak();
}

CORVALIS_PROGRAM_TEST_MAIN(TestProgramLeak)

#include "tst_program_leak.moc"
