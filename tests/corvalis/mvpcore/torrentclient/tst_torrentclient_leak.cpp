// The leak oracle: nothing the engine sends may reach a tracker or a peer except through the
// proxy, and it may resolve no name itself; before it is allowed to run and while it is
// paused (the kill switch) it sends nothing at all, not even to the proxy.
//
// The test moves into a network namespace of its own. The tracker, the seeder and the
// SOCKS5 proxy run in a second namespace, joined to the first by a veth pair; the tracker is
// known by a name that only the proxy's side can resolve. nftables counters on the test's
// side count every packet into the pair except TCP to the proxy's port, every new
// connection out of it, and every name-server query. They must all stay at zero: while
// downloading, while the proxy is gone, and after it is back. The connections opened to the
// proxy are counted too, so that a paused engine is seen to open none.
//
// Needs root (namespaces, nftables); says so and skips otherwise.
#include "enginetestkit.h"

#include "mvpcore/torrentclient/torrentmetadata.h"
#include "mvpcore/torrentclient/torrentsessionsettings.h"

#include "support/files.h"
#include "support/netnamespace.h"
#include "support/packetcounter.h"
#include "support/seederfixture.h"
#include "support/socksproxyfixture.h"
#include "support/torrentfile.h"
#include "support/trackerfixture.h"
#include "support/vethlink.h"

#include <libtorrent/alert_types.hpp>
#include <libtorrent/session.hpp>

#include <QTest>

#include <unistd.h>

using namespace EngineTestKit;
using MvpCore::TorrentMetadata;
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
    // In this order: each starts where the one before left the engine.
    void nothingLeavesBeforeTheEngineIsAllowed();
    void downloadThroughTheProxyLeaksNothing();
    void pausedEngineOpensNoConnection();
    void withoutTheProxyNothingMovesAndNothingLeaks();
    void lostProxySettingCannotConnectDirectly();

private:
    void verifyNoLeak();
    MvpCore::TorrentProxyEndpoint proxyEndpoint() const;
    qint64 payloadOf(const TestTorrent& torrent);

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
    TestTorrent m_slow;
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
    // Minutes' worth at its rate: it cannot end while the test watches it.
    QVERIFY2(m_seeder.addTorrent("slow", 16 << 20, 1, &m_slow), qPrintable(m_seeder.errorString()));
    QVERIFY2(m_seeder.limitUpload(m_slow, 128 << 10), qPrintable(m_seeder.errorString()));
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

qint64 TestTorrentClientLeak::payloadOf(const TestTorrent& torrent)
{
    qint64 payload = -1;
    waitForTorrent(*m_client, torrent.infoHash, [&](const lt::torrent_status& status) {
        payload = status.total_payload_download;
        return true;
    }, 5000);
    return payload;
}

// The engine is made paused: a torrent opened then waits, and nothing goes anywhere, not
// even a connection to the proxy.
void TestTorrentClientLeak::nothingLeavesBeforeTheEngineIsAllowed()
{
    m_client = std::make_unique<MvpCore::TorrentClient>(m_endpoint.get(), &m_questions);
    m_client->start();
    m_client->openTorrentFile(m_first.torrentPath, m_home->path() + "/first");
    QTest::qWait(6000);
    QCOMPARE(payloadOf(m_first), 0);
    QCOMPARE(m_counter.allowedConnections(), 0);
    QCOMPARE(m_counter.allowedPackets(), 0);
    verifyNoLeak();
}

void TestTorrentClientLeak::downloadThroughTheProxyLeaksNothing()
{
    QVERIFY(m_client);
    m_client->resume();
    const QString folder = m_home->path() + "/first";
    QVERIFY(waitForTorrent(*m_client, m_first.infoHash, isComplete, downloadTimeoutMs));
    QVERIFY(sameContent(m_first.contentPath, downloadedPath(folder, m_first)));
    QVERIFY(m_counter.allowedPackets() > 0); // it did all go through the proxy
    verifyNoLeak();
}

// The kill switch under a running download: the pause closes every connection and opens
// none, neither to say goodbye to the tracker nor to try again, for as long as it lasts.
void TestTorrentClientLeak::pausedEngineOpensNoConnection()
{
    QVERIFY(m_client);
    m_client->openTorrentFile(m_slow.torrentPath, m_home->path() + "/slow");
    QVERIFY(waitForTorrent(*m_client, m_slow.infoHash, [](const lt::torrent_status& status) {
        return status.total_payload_download > (256 << 10);
    }, downloadTimeoutMs));
    m_client->stop();
    QTest::qWait(1500); // what was under way when it paused
    const qint64 connections = m_counter.allowedConnections();
    const qint64 payload = payloadOf(m_slow);
    QTest::qWait(10000);
    QCOMPARE(m_counter.allowedConnections(), connections);
    QCOMPARE(payloadOf(m_slow), payload);
    verifyNoLeak();

    // Allowed again, it goes on where it stopped.
    m_client->resume();
    QVERIFY(waitForTorrent(*m_client, m_slow.infoHash, [&](const lt::torrent_status& status) {
        return status.total_payload_download > payload;
    }, downloadTimeoutMs));
    QVERIFY(m_counter.allowedConnections() > connections);
    m_questions.answerYes = true;
    const QList<lt::torrent_status> rows = m_client->getStatsValues();
    for (int row = 0; row < rows.size(); ++row) {
        if (TorrentMetadata::hashText(rows.at(row).info_hashes) == m_slow.infoHash)
            m_client->removeTorrent(row);
    }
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

// Were the proxy setting lost at the High level, the engine's sockets are still bound to the
// loopback address of the tunnel's port: a connection straight to a peer fails on this
// machine and nothing reaches the link.
void TestTorrentClientLeak::lostProxySettingCannotConnectDirectly()
{
    lt::settings_pack pack = MvpCore::TorrentSessionSettings::build(deadEndpoint());
    pack.set_int(lt::settings_pack::proxy_type, lt::settings_pack::none);
    pack.set_int(lt::settings_pack::alert_mask,
                 int(static_cast<std::uint32_t>(lt::alert_category::peer | lt::alert_category::connect
                                                | lt::alert_category::error)));
    lt::session session{lt::session_params(pack)};
    const TestSupport::TorrentFile torrent = TestSupport::TorrentFile::make("direct", "content of direct");
    const QString path = m_home->path() + "/direct.torrent";
    QVERIFY(TestSupport::writeFile(path, torrent.bytes));
    lt::add_torrent_params params;
    params.ti = TorrentMetadata::load(path);
    QVERIFY(params.ti);
    params.save_path = m_home->path().toStdString();
    lt::error_code error;
    const lt::torrent_handle handle = session.add_torrent(std::move(params), error);
    QVERIFY(!error);
    const lt::tcp::endpoint peer(lt::make_address(m_link.farAddress().toStdString()), 6881);
    handle.connect_peer(peer);

    // The attempt is made, and refused on this machine.
    bool refused = false;
    QVERIFY(TestSupport::waitUntil([&] {
        std::vector<lt::alert*> alerts;
        session.pop_alerts(&alerts);
        for (lt::alert* alert : alerts) {
            if (auto* gone = lt::alert_cast<lt::peer_disconnected_alert>(alert))
                refused = refused || (gone->endpoint == peer && gone->error);
            if (auto* failed = lt::alert_cast<lt::peer_error_alert>(alert))
                refused = refused || failed->endpoint == peer;
        }
        return refused;
    }, 10000));
    QTest::qWait(2000);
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
