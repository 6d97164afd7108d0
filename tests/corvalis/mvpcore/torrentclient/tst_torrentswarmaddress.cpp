// The address at which the swarm sees the engine, as the engine hears it from a tracker: the
// service stand-in's tracker, reached through microsocks with a password, tells the engine an
// address, and the engine reports it as a tracker's. Judged against the machine's own
// addresses (one the test adds to its network namespace) and the server's exit, that report
// alone stops the torrents when it names the machine. Needs root, in a namespace of its own.
#include "enginetestkit.h"

#include "mvpcore/torrentclient/swarmaddressjudge.h"
#include "sys/localaddresses.h"

#include "support/iproute.h"
#include "support/serviceprocess.h"
#include "support/socksproxyfixture.h"
#include "support/torrentfile.h"

#include <QFile>
#include <QSignalSpy>
#include <QTest>

#include <unistd.h>

using namespace EngineTestKit;
using MvpCore::SwarmAddressJudge;
using MvpCore::TorrentClient;
using TestSupport::SocksProxyFixture;

namespace {

// Where the service publishes the server's traffic to leave from.
const QString exitAddress = QStringLiteral("198.19.11.2");
constexpr int announceWaitMs = 30000;

} // namespace

class TestTorrentSwarmAddress : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void cleanup();

    void trackerReportReachesTheOwner_data();
    void trackerReportReachesTheOwner();

private:
    QString m_ownAddress; // added to the loopback interface of the test's namespace
    SocksProxyFixture m_proxy;
    std::unique_ptr<EngineHome> m_home;
    ScriptedQuestions m_questions;
};

void TestTorrentSwarmAddress::initTestCase()
{
    if (geteuid() != 0)
        QSKIP("an address of the test's own needs root");
    // Trackers' and peers' reports of private or loopback addresses the engine ignores: the
    // machine's own address here is one of the benchmarking range.
    const QString subnet = TestSupport::reserveTestSubnet();
    QVERIFY(!subnet.isEmpty());
    m_ownAddress = subnet + QStringLiteral("2");
    QString error;
    QVERIFY2(TestSupport::runIpOrExplain({"address", "add", m_ownAddress + "/32", "dev", "lo"}, &error),
             qPrintable(error));
    QVERIFY(Sys::LocalAddresses::all().contains(QHostAddress(m_ownAddress)));
    QVERIFY2(m_proxy.start(), qPrintable(m_proxy.errorString()));
}

void TestTorrentSwarmAddress::cleanupTestCase()
{
    if (!m_ownAddress.isEmpty())
        TestSupport::runIp({"address", "del", m_ownAddress + "/32", "dev", "lo"});
}

void TestTorrentSwarmAddress::init()
{
    m_home = std::make_unique<EngineHome>();
    QVERIFY(m_home->isValid());
}

void TestTorrentSwarmAddress::cleanup()
{
    m_home.reset();
}

void TestTorrentSwarmAddress::trackerReportReachesTheOwner_data()
{
    QTest::addColumn<bool>("ownAddress");
    QTest::addColumn<int>("verdict");
    QTest::newRow("tracker says the machine's own address") << true << int(SwarmAddressJudge::Verdict::OwnAddress);
    QTest::newRow("tracker says the server's exit") << false << int(SwarmAddressJudge::Verdict::Expected);
}

void TestTorrentSwarmAddress::trackerReportReachesTheOwner()
{
    QFETCH(bool, ownAddress);
    QFETCH(int, verdict);
    const QString reported = ownAddress ? m_ownAddress : exitAddress;

    TestSupport::ServiceProcess tracker;
    tracker.killWithParent();
    QByteArray announceUrl;
    QVERIFY2(tracker.startUntilLine(QStringLiteral(CORVALIS_TESTS_DIR "/../localservice/service"),
                                    {QStringLiteral("--state"), m_home->path() + QStringLiteral("/service"),
                                     QStringLiteral("tracker"), QStringLiteral("--port"), QStringLiteral("0"),
                                     QStringLiteral("--report"), reported},
                                    "ready ", &announceUrl),
             qPrintable(tracker.errorString()));
    const QString announce = QString::fromLatin1(announceUrl.trimmed());
    const TestSupport::TorrentFile torrent = TestSupport::TorrentFile::make("swarm", QByteArray(64 * 1024, 'x'), announce);
    const QString path = m_home->path() + QStringLiteral("/swarm.torrent");
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly) && file.write(torrent.bytes) == torrent.bytes.size());
    file.close();

    FixedProxy proxy({m_proxy.address(), m_proxy.port(), QString::fromLatin1(SocksProxyFixture::user),
                      QString::fromLatin1(SocksProxyFixture::password)});
    TorrentClient client(&proxy, &m_questions);
    QSignalSpy reports(&client, &TorrentClient::swarmAddressReported);
    QVERIFY(startAllowed(client));
    client.openTorrentFile(path, m_home->path() + QStringLiteral("/downloads"));
    QVERIFY2(TestSupport::waitForCount(reports, 1, announceWaitMs), "the engine reported no address");
    QCOMPARE(reports.first().at(0).toString(), reported);
    const auto source = reports.first().at(1).value<SwarmAddressJudge::Source>();
    QCOMPARE(source, SwarmAddressJudge::Source::Tracker);

    const SwarmAddressJudge judge(Sys::LocalAddresses::all(), QHostAddress(exitAddress));
    QCOMPARE(judge.judge(source, QHostAddress(reported)), SwarmAddressJudge::Verdict(verdict));
}

QTEST_GUILESS_MAIN(TestTorrentSwarmAddress)
#include "tst_torrentswarmaddress.moc"
