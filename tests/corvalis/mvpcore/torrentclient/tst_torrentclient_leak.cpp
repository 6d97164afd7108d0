// The leak oracle: nothing the engine sends may reach a tracker or a peer except through the
// proxy, and it may resolve no name itself.
//
// The test moves into a network namespace of its own. The tracker, the seeder and the
// SOCKS5 proxy run in a second namespace, joined to the first by a veth pair; the tracker is
// known by a name that only the proxy's side can resolve. nftables counters on the test's
// side count every packet into the pair except TCP to the proxy's port, every new
// connection out of it, and every name-server query. They must all stay at zero: while
// downloading, while the proxy is gone, and after it is back.
//
// Needs root (namespaces, nftables); says so and skips otherwise.
#include "enginetestkit.h"

#include "support/netnamespace.h"
#include "support/packetcounter.h"
#include "support/seederfixture.h"
#include "support/socksproxyfixture.h"
#include "support/trackerfixture.h"
#include "support/vethlink.h"

#include <QTest>

#include <unistd.h>

using namespace EngineTestKit;
using TestSupport::NetworkNamespace;
using TestSupport::SocksProxyFixture;
using TestSupport::TestTorrent;

namespace {

const QString trackerName = QStringLiteral("tracker.corvalis.test");

} // namespace

class TestTorrentClientLeak : public QObject
{
    Q_OBJECT

public:
    TestTorrentClientLeak(bool isolated, const QString& reason) : m_isolated(isolated), m_reason(reason) {}

private slots:
    void initTestCase();
    void cleanupTestCase();
    // In this order: the second starts where the first left the engine.
    void downloadThroughTheProxyLeaksNothing();
    void withoutTheProxyNothingMovesAndNothingLeaks();

private:
    void verifyNoLeak();
    MvpCore::TorrentProxyEndpoint proxyEndpoint() const;

    bool m_isolated;
    QString m_reason;
    NetworkNamespace m_peers;
    TestSupport::VethLink m_link;
    TestSupport::TrackerFixture m_tracker;
    TestSupport::SeederFixture m_seeder{&m_tracker};
    SocksProxyFixture m_proxy;
    TestSupport::PacketCounter m_counter;
    TestTorrent m_first;
    TestTorrent m_second;
    std::unique_ptr<EngineHome> m_home;
    std::unique_ptr<FixedProxy> m_endpoint;
    ScriptedQuestions m_questions;
    std::unique_ptr<MvpCore::TorrentClient> m_client;
};

void TestTorrentClientLeak::initTestCase()
{
    if (!m_isolated) {
        if (geteuid() != 0)
            QSKIP(qPrintable("LEAK ORACLE SKIPPED: " + m_reason + " (run as root)"));
        QFAIL(qPrintable(m_reason));
    }
    QVERIFY2(m_peers.create(), qPrintable(m_peers.errorString()));
    QVERIFY2(m_link.create(m_peers), qPrintable(m_link.errorString()));
    // Whatever the test's side sends anywhere else also goes into the pair, to be counted.
    QVERIFY2(m_link.routeEverythingElseHere(), qPrintable(m_link.errorString()));
    QVERIFY2(m_peers.addHostName(trackerName, m_link.farAddress()), qPrintable(m_peers.errorString()));
    const TestSupport::ServicePlace place = m_peers.place(m_link.farAddress());
    QVERIFY2(m_tracker.start(place, trackerName), qPrintable(m_tracker.errorString()));
    QVERIFY2(m_seeder.start(place), qPrintable(m_seeder.errorString()));
    QVERIFY2(m_proxy.start(place), qPrintable(m_proxy.errorString()));
    QVERIFY2(m_seeder.addTorrent("first", 4 << 20, 2, &m_first), qPrintable(m_seeder.errorString()));
    QVERIFY2(m_seeder.addTorrent("second", 2 << 20, 1, &m_second), qPrintable(m_seeder.errorString()));
    // Counting starts now: everything above was the test setting up.
    m_counter.watch(m_link.nearInterface());
    m_counter.allowTcp(m_link.farAddress(), m_proxy.port());
    QVERIFY2(m_counter.install(), qPrintable(m_counter.errorString()));
    m_home = std::make_unique<EngineHome>();
    m_endpoint = std::make_unique<FixedProxy>(proxyEndpoint());
}

void TestTorrentClientLeak::cleanupTestCase()
{
    if (!m_isolated)
        return;
    // The session's goodbye to the tracker goes through the proxy too.
    m_client.reset();
    verifyNoLeak();
    m_home.reset();
    m_counter.remove();
    m_proxy.stop();
    m_seeder.stop();
    m_tracker.stop();
    m_link.destroy();
    m_peers.destroy();
}

MvpCore::TorrentProxyEndpoint TestTorrentClientLeak::proxyEndpoint() const
{
    return {m_proxy.address(), m_proxy.port(), QString::fromLatin1(SocksProxyFixture::user),
            QString::fromLatin1(SocksProxyFixture::password)};
}

void TestTorrentClientLeak::verifyNoLeak()
{
    QCOMPARE(m_counter.packetsOut(), 0);
    QCOMPARE(m_counter.connectionsIn(), 0);
    QCOMPARE(m_counter.nameQueries(), 0);
}

void TestTorrentClientLeak::downloadThroughTheProxyLeaksNothing()
{
    m_client = std::make_unique<MvpCore::TorrentClient>(m_endpoint.get(), &m_questions);
    m_client->start();
    const QString folder = m_home->path() + "/first";
    m_client->openTorrentFile(m_first.torrentPath, folder);
    QVERIFY(waitForTorrent(*m_client, m_first.infoHash, isComplete, downloadTimeoutMs));
    QVERIFY(sameContent(m_first.contentPath, downloadedPath(folder, m_first)));
    QVERIFY(m_counter.allowedPackets() > 0); // it did all go through the proxy
    verifyNoLeak();
}

void TestTorrentClientLeak::withoutTheProxyNothingMovesAndNothingLeaks()
{
    QVERIFY(m_client);
    m_proxy.stop();
    const QString folder = m_home->path() + "/second";
    m_client->addMagnetUri(m_second.magnetUri(), folder);
    QTest::qWait(8000);
    QVERIFY(waitForTorrent(*m_client, m_second.infoHash, [](const lt::torrent_status& status) {
        return status.total_payload_download == 0 && !status.has_metadata;
    }, 2000));
    verifyNoLeak();

    QVERIFY2(m_proxy.start(m_peers.place(m_link.farAddress()), m_proxy.port()), qPrintable(m_proxy.errorString()));
    QVERIFY(waitForTorrent(*m_client, m_second.infoHash, isComplete, 150000));
    QVERIFY(sameContent(m_second.contentPath, downloadedPath(folder, m_second)));
    verifyNoLeak();
}

int main(int argc, char** argv)
{
    // Before any thread exists, so that every thread of the process lives in it.
    QString reason;
    const bool isolated = NetworkNamespace::enterPrivateNamespace(&reason);
    QCoreApplication app(argc, argv);
    TestTorrentClientLeak test(isolated, reason);
    return QTest::qExec(&test, argc, argv);
}

#include "tst_torrentclient_leak.moc"
