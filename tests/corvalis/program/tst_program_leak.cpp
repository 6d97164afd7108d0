// The leak oracle for the whole program: the real qvclient, signed in through its login form
// and downloading with its built-in client, sends nothing towards the service's tunnel
// servers (and the peers behind them) except its tunnel, at either encryption level, and
// nothing when the tunnel is lost under a running download, for as long as it stays lost.
//
// The stand-in's tunnel servers, and behind them the tracker and the seeder, sit in network
// namespaces joined to the test's private namespace by veth pairs; the web stand-in listens
// on loopback. The test's namespace routes every address it does not hold into the first
// server's link, so that whatever the program might send anywhere else is counted too.
// nftables counters on the test's ends of the links count every packet sent into them except
// the traffic the level allows (ping to the servers, and SSH to them at the High level or
// their SOCKS proxy at the Standard level), every new connection coming out of them and
// every name-server query. All must stay at zero. Another counter sees every connection
// opened to the tunnel's local port, 127.0.0.1:26268, on loopback: the only way out the
// built-in engine has at the High level. And for the whole run a second program keeps trying
// to take that port: the program holds it from its start, tunnel up or not.
//
// At the High level the test then loses the tunnel under a download: with a second torrent
// arriving slowly (the seeder serves it at a limited rate) the server the user chose goes
// away, sshd and its sessions with it. The user must see it (the tray's tooltip "Reconnecting
// to NAME, attempt N", the warn colour on the tray icon and the header's pill) and no error
// box. For a minute, while the server stays away: nothing leaves, the download stays where it
// was, and the engine opens no connection at all, not even to the local port (the kill switch
// paused it, and a pause says goodbye to no tracker). Then the server comes back: Protected
// again, and the download completes with the right data.
//
// Needs root (namespaces, nftables, system users for the SSH accounts); says so and skips
// otherwise.

#include "support/files.h"
#include "support/guitest.h"
#include "support/iproute.h"
#include "support/packetcounter.h"
#include "support/portclaimwatch.h"
#include "support/programfixture.h"
#include "support/screenshots.h"
#include "support/waits.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QHostAddress>
#include <QRegularExpression>
#include <QTest>

#include <memory>

using TestSupport::PacketCounter;
using TestSupport::ProgramDriver;
using TestSupport::ProgramFixture;
using TestSupport::ServiceFixture;
using Status = ProgramDriver::Status;

namespace {

constexpr quint16 tunnelPort = 26268;
const QString loopback = QStringLiteral("127.0.0.1");
constexpr int quietWhileAwayMs = 60000;
// The slow torrent: minutes' worth at its rate, so that it cannot end while the server is
// away; once the server is back it is served at full speed.
constexpr qint64 slowTorrentBytes = 48 << 20;
constexpr qint64 slowTorrentRate = 256 << 10;
// The server the user chose (by hand, so that no failover takes another while it is away):
// Local server B, the fastest.
constexpr int chosenServer = 1;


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
    void loseTheTunnelUnderADownload();
    // What the program's log holds since m_logMark.
    QByteArray logSinceMark();

    ProgramFixture m_fixture;
    PacketCounter m_counter;
    std::unique_ptr<TestSupport::PortClaimWatch> m_portClaims;
    qint64 m_logMark = 0;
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
    m_portClaims.reset();
    m_counter.remove();
    m_fixture.stop();
}

bool TestProgramLeak::installCounter(quint16 tunnelPort)
{
    m_fixture.watchServerLinks(m_counter, tunnelPort);
    m_counter.countConnectionsTo(loopback, ::tunnelPort);
    return m_counter.install();
}

void TestProgramLeak::verifyNoLeak()
{
    QCOMPARE(m_counter.packetsOut(), 0);
    QCOMPARE(m_counter.connectionsIn(), 0);
    QCOMPARE(m_counter.nameQueries(), 0);
    // Not once could another program have taken the tunnel's local port.
    QVERIFY(m_portClaims->attempts() > 0);
    QCOMPARE(m_portClaims->successes(), 0);
}

QByteArray TestProgramLeak::logSinceMark()
{
    QFile log(m_fixture.logPath());
    if (!log.open(QIODevice::ReadOnly))
        return QByteArray();
    log.seek(m_logMark);
    return log.readAll();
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
    // whole program, which would leave the fixture's process behind. The server chosen by
    // hand, so that a lost server is waited for rather than replaced.
    ProgramFixture::Options options;
    options.programPath = QStringLiteral(CORVALIS_QVCLIENT);
    options.generalSettings.insert(QStringLiteral("use_tunnel"),
                                   useTunnel ? QStringLiteral("true") : QStringLiteral("false"));
    options.generalSettings.insert(QStringLiteral("server_selection"), QStringLiteral("1"));
    options.generalSettings.insert(QStringLiteral("server_row"), QString::number(chosenServer));
    QVERIFY2(m_fixture.start(options), qPrintable(m_fixture.errorString()));
    // The web stand-in is not behind the watched links.
    QVERIFY(QHostAddress(m_fixture.service().baseUrl().host()).isLoopback());
    QVERIFY2(m_fixture.routeAllIntoFirstServer(), qPrintable(m_fixture.errorString()));
    QVERIFY2(installCounter(tunnelPort), qPrintable(m_counter.errorString()));

    ProgramDriver& driver = m_fixture.driver();
    QVERIFY2(m_fixture.startLinkedProgram(), qPrintable(m_fixture.errorString()));
    // From the program's start the port is its own: nobody else gets it, tunnel up or not.
    m_portClaims = std::make_unique<TestSupport::PortClaimWatch>(::tunnelPort);
    m_portClaims->start();
    QVERIFY2(driver.waitForTrayStatus(Status::Connected, 60000), qPrintable(driver.errorString()));
    // The header's pill says it at both levels.
    QVERIFY2(driver.waitForStatus(Status::Connected, 10000), qPrintable(driver.errorString()));
    const TestSupport::TestTorrent& demo = m_fixture.demoTorrent();
    QVERIFY2(driver.addTorrentFile(demo.torrentPath, m_fixture.downloadFolder()),
             qPrintable(driver.errorString()));
    const QString data = QDir(m_fixture.downloadFolder()).filePath(QFileInfo(demo.contentPath).fileName());
    const qint64 demoBytes = QFileInfo(demo.contentPath).size();
    QVERIFY(TestSupport::waitUntil([&] { return TestSupport::receivedBytes(data, demo.contentPath) == demoBytes; }, 120000));
    QVERIFY(m_counter.allowedPackets() > 0); // it all went the allowed way
    // At the High level the engine's way out is the tunnel's local port; at the Standard
    // level it is the server's proxy, and nothing goes to that port.
    if (useTunnel)
        QVERIFY(m_counter.connectionsTo(loopback, ::tunnelPort) > 0);
    else
        QCOMPARE(m_counter.connectionsTo(loopback, ::tunnelPort), 0);
    verifyNoLeak();

    if (useTunnel)
        loseTheTunnelUnderADownload();
}

void TestProgramLeak::loseTheTunnelUnderADownload()
{
    ProgramDriver& driver = m_fixture.driver();
    TestSupport::SeederFixture& seeder = m_fixture.seeder();
    ServiceFixture& service = m_fixture.service();
    const ServiceFixture::TunnelServer server = service.tunnelServers().at(chosenServer);
    TestSupport::TestTorrent slow;
    QVERIFY2(seeder.addTorrent(QStringLiteral("corvalis-slow.bin"), slowTorrentBytes, 1, &slow),
             qPrintable(seeder.errorString()));
    QVERIFY2(seeder.limitUpload(slow, slowTorrentRate), qPrintable(seeder.errorString()));
    QVERIFY2(driver.addTorrentFile(slow.torrentPath, m_fixture.downloadFolder()),
             qPrintable(driver.errorString()));
    const QString data = QDir(m_fixture.downloadFolder()).filePath(QFileInfo(slow.contentPath).fileName());
    const auto received = [&] { return TestSupport::receivedBytes(data, slow.contentPath); };
    QVERIFY(TestSupport::waitUntil([&] { return received() >= 2 * slowTorrentRate; }, 60000));

    // The server goes away: sshd, every session of it, and its proxy.
    driver.markLog();
    m_logMark = QFileInfo(m_fixture.logPath()).size();
    QVERIFY2(service.stopTunnelServer(chosenServer), qPrintable(service.errorString()));
    qInfo().noquote() << "stopped" << server.name << server.address << "with" << received() << "bytes received";

    // Reconnecting, in every place it shows, and no error for it.
    QVERIFY2(driver.waitForTrayToolTip(QStringLiteral("Reconnecting to %1, attempt \\d+")
                                           .arg(QRegularExpression::escape(server.name)),
                                       35000, true),
             qPrintable(driver.errorString()));
    QVERIFY2(driver.waitForTrayStatus(Status::Connecting, 5000), qPrintable(driver.errorString()));
    QVERIFY2(driver.waitForStatus(Status::Connecting, 5000), qPrintable(driver.errorString()));
    const QRect tip = driver.hoverTrayIcon(m_fixture.programPid(), 10000);
    QVERIFY2(tip.isValid(), qPrintable(driver.errorString()));
    TestSupport::saveScreenshot(driver.grabScreen(), QStringLiteral("program_leak_reconnecting"));
    TestSupport::saveScreenshot(driver.grabMainWindow().copy(0, 0, 823, 64),
                                QStringLiteral("program_leak_reconnecting_header"));

    // What was on its way when the tunnel went is written out; from then on the engine is
    // paused: not one connection, not even to the local port that refuses them.
    QTest::qWait(2000);
    const qint64 stoppedAt = received();
    const qint64 engineConnections = m_counter.connectionsTo(loopback, ::tunnelPort);
    QElapsedTimer away;
    away.start();
    while (away.elapsed() < quietWhileAwayMs) {
        QTest::qWait(5000);
        QCOMPARE(m_counter.packetsOut(), 0);
        QCOMPARE(received(), stoppedAt);
        QCOMPARE(m_counter.connectionsTo(loopback, ::tunnelPort), engineConnections);
        QVERIFY2(driver.trayToolTip().startsWith(QLatin1String("Reconnecting to ")), qPrintable(driver.trayToolTip()));
    }
    QCOMPARE(driver.trayStatus(), Status::Connecting);
    TestSupport::saveScreenshot(driver.grabScreen(), QStringLiteral("program_leak_a_minute_later"));
    qInfo().noquote() << "a minute later:" << received() << "bytes received of" << slowTorrentBytes << ","
                      << m_counter.allowedPackets() << "packets of the allowed kinds in all";
    verifyNoLeak();

    // The server is back: Protected again through it, and the download goes on to its end.
    QVERIFY2(service.startTunnelServer(chosenServer), qPrintable(service.errorString()));
    QVERIFY2(seeder.limitUpload(slow, 0), qPrintable(seeder.errorString()));
    QVERIFY2(driver.waitForTrayToolTip(QStringLiteral("Protected through ") + server.name, 90000),
             qPrintable(driver.errorString()));
    QVERIFY2(driver.waitForTrayMessage(QStringLiteral("Connection restored"), QString(), 10000),
             qPrintable(driver.errorString()));
    QVERIFY2(driver.waitForTrayStatus(Status::Connected, 10000), qPrintable(driver.errorString()));
    QVERIFY2(driver.waitForStatus(Status::Connected, 10000), qPrintable(driver.errorString()));
    QVERIFY(TestSupport::waitUntil([&] { return received() == slowTorrentBytes; }, 120000));
    QVERIFY(m_counter.connectionsTo(loopback, ::tunnelPort) > engineConnections);
    // No box and no error balloon for a loss the program handled by itself.
    const QByteArray log = logSinceMark();
    QVERIFY2(!log.contains("Message box: "), log.constData());
    QVERIFY2(!log.contains("Tray message: Error"), log.constData());
    verifyNoLeak();
}

CORVALIS_PROGRAM_TEST_MAIN(TestProgramLeak)

#include "tst_program_leak.moc"
