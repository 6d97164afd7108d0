// A download through the real tunnel: the tunnel library's SSH session forwards
// 127.0.0.1:26268 to the SOCKS proxy behind sshd, which reaches the tracker and the seeder.
#include "enginetestkit.h"

#include "mvpcore/hollowwayadapter.h"

#include "support/seederfixture.h"
#include "support/sshfixture.h"
#include "support/trackerfixture.h"

#include <QSignalSpy>
#include <QTest>

using namespace EngineTestKit;
using TestSupport::SshFixture;

// Runs one complete download over the SSH tunnel and checks that the received file matches the
// seeded one byte for byte. The SSH, tracker and seeder fixtures are started once for the whole
// case. The test then starts the process-wide tunnel adapter against that sshd. The built-in
// torrent client is pointed at the adapter's local proxy port with the fixture's SSH login.
class TestTorrentTunnelDownload : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void downloadCompletesThroughTheTunnel();

private:
    SshFixture m_ssh;
    TestSupport::TrackerFixture m_tracker;
    // Declared after m_tracker because it is handed the tracker's address: members are built in
    // declaration order and destroyed in reverse, so the tracker outlives the seeder.
    TestSupport::SeederFixture m_seeder{&m_tracker};
};

void TestTorrentTunnelDownload::initTestCase()
{
    QVERIFY2(m_ssh.start(), qPrintable(m_ssh.errorString()));
    QVERIFY2(m_tracker.start(), qPrintable(m_tracker.errorString()));
    // Started last, after the tracker it was given; any failing fixture aborts the whole case with
    // that fixture's own reason.
    QVERIFY2(m_seeder.start(), qPrintable(m_seeder.errorString()));
}

void TestTorrentTunnelDownload::cleanupTestCase()
{
    // The adapter is one instance for the process, so it is stopped and freed once here rather
    // than after each test.
    HollowwayAdapter::instance()->stop(false);
    HollowwayAdapter::freeInstance();
}

void TestTorrentTunnelDownload::downloadCompletesThroughTheTunnel()
{
    HollowwayAdapter* tunnel = HollowwayAdapter::instance();
    // The spy exists before start() so that an early emit of started is still counted.
    QSignalSpy started(tunnel, &HollowwayAdapter::started);
    QVERIFY(tunnel->setParams("127.0.0.1", m_ssh.sshPort(), 1, SshFixture::user(), SshFixture::password()));
    tunnel->start();
    QVERIFY2(TestSupport::waitForCount(started, 1, 30000), qPrintable(tunnel->errorString()));

    TestSupport::TestTorrent torrent;
    // 4 << 20 is 4194304 bytes of content; the resulting .torrent and content paths and info-hash
    // come back in torrent.
    QVERIFY2(m_seeder.addTorrent("through the tunnel", 4 << 20, 2, &torrent), qPrintable(m_seeder.errorString()));
    EngineHome home;
    // The account's SSH login, as the client model hands it over.
    FixedProxy proxy({QStringLiteral("127.0.0.1"), quint16(tunnel->proxyPort()), SshFixture::user(),
                      SshFixture::password()});
    ScriptedQuestions questions;
    MvpCore::TorrentClient client(&proxy, &questions);
    startAllowed(client);
    const QString folder = home.path() + "/downloads";
    client.openTorrentFile(torrent.torrentPath, folder);
    // Polls the engine for this info-hash until the isComplete predicate holds or
    // downloadTimeoutMs runs out.
    QVERIFY(waitForTorrent(client, torrent.infoHash, isComplete, downloadTimeoutMs));
    QVERIFY(sameContent(torrent.contentPath, downloadedPath(folder, torrent)));
}

QTEST_GUILESS_MAIN(TestTorrentTunnelDownload)
#include "tst_torrenttunneldownload.moc"
