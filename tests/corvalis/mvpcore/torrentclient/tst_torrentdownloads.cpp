// Real downloads on loopback: opentracker, a python3-libtorrent seeder and microsocks with
// a user name and password between them and the engine.
#include "enginetestkit.h"

#include "mvpcore/torrentclient/models/torrenttrackerstablemodel.h"

#include "support/files.h"
#include "support/seederfixture.h"
#include "support/socksproxyfixture.h"
#include "support/trackerfixture.h"

#include <libtorrent/announce_entry.hpp>
#include <libtorrent/torrent_info.hpp>

#include <QFile>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTest>

using namespace EngineTestKit;
using MvpCore::TorrentClient;
using MvpCore::TorrentProxyEndpoint;
using TestSupport::SeederFixture;
using TestSupport::SocksProxyFixture;
using TestSupport::TestTorrent;
using TestSupport::TrackerFixture;


// Every test drives a real TorrentClient against the tracker, seeder and SOCKS proxy that
// initTestCase starts once for the whole class, while init gives each test a fresh EngineHome that
// cleanup drops, so stored torrents carry over only within a single test.
class TestTorrentDownloads : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void torrentFileCompletesThroughTheProxy();
    void magnetCompletesAndKeepsItsMetadata();
    void wrongProxyPasswordGivesNoData();
    void restartRestoresTorrentsWithTheirSavePaths();
    void peersTabShowsTheSeeder();

private:
    // Defaults to the fixture's correct password; any other string gives credentials the proxy
    // refuses, which wrongProxyPasswordGivesNoData relies on.
    TorrentProxyEndpoint proxyEndpoint(const QString& password = QString::fromLatin1(SocksProxyFixture::password)) const;

    TrackerFixture m_tracker;
    // The seeder is built with a pointer to m_tracker, and members are constructed in declaration
    // order, so m_tracker must stay declared above it.
    SeederFixture m_seeder{&m_tracker};
    SocksProxyFixture m_proxy;
    std::unique_ptr<EngineHome> m_home;
    ScriptedQuestions m_questions;
};

void TestTorrentDownloads::initTestCase()
{
    // The tracker starts before the seeder that was given a pointer to it, and each failure
    // reports the fixture's own error text.
    QVERIFY2(m_tracker.start(), qPrintable(m_tracker.errorString()));
    QVERIFY2(m_seeder.start(), qPrintable(m_seeder.errorString()));
    QVERIFY2(m_proxy.start(), qPrintable(m_proxy.errorString()));
}

void TestTorrentDownloads::init()
{
    // A fresh home per test keeps the torrents and save paths stored by one test from being
    // restored by the next.
    m_home = std::make_unique<EngineHome>();
    QVERIFY(m_home->isValid());
}

void TestTorrentDownloads::cleanup()
{
    // The clients are locals of each test and are gone by now, so the home is removed after every
    // client that used it.
    m_home.reset();
}

TorrentProxyEndpoint TestTorrentDownloads::proxyEndpoint(const QString& password) const
{
    return {m_proxy.address(), m_proxy.port(), QString::fromLatin1(SocksProxyFixture::user), password};
}

void TestTorrentDownloads::torrentFileCompletesThroughTheProxy()
{
    TestTorrent torrent;
    // 3 << 20 is 3,145,728 bytes spread over 3 files; the seeder fills torrent with the paths,
    // info hash and content that the checks below compare against.
    QVERIFY2(m_seeder.addTorrent("three files", 3 << 20, 3, &torrent), qPrintable(m_seeder.errorString()));
    FixedProxy proxy(proxyEndpoint());
    TorrentClient client(&proxy, &m_questions);
    // The spy exists before the client starts, so no message is missed; the first one must name
    // the torrent.
    QSignalSpy finished(&client, &TorrentClient::torrentMessage);
    QVERIFY(startAllowed(client));
    // A folder named outside Latin-1 works.
    const QString folder = m_home->path() + QStringLiteral("/Загрузки");
    client.openTorrentFile(torrent.torrentPath, folder);
    QVERIFY(waitForTorrent(client, torrent.infoHash, isComplete, downloadTimeoutMs));
    QVERIFY(sameContent(torrent.contentPath, downloadedPath(folder, torrent)));
    // Waits up to 10 s for exactly the first message after completion.
    QVERIFY(TestSupport::waitForCount(finished, 1, 10000));
    QVERIFY2(finished.first().first().toString().contains("three files"),
             qPrintable(finished.first().first().toString()));
    // The session totals change only when updateStatistics runs, so every poll calls it; the total
    // must reach at least the 3,145,728 payload bytes.
    QVERIFY(TestSupport::waitUntil([&] {
        client.updateStatistics();
        return client.totalDownload() >= (3 << 20);
    }, 5000));
    // A non-zero upload shows that traffic also went back toward the seeder through the proxy.
    QVERIFY(client.totalUpload() > 0);
}

// The name of the saved metadata comes from the peers: here it would be a hidden file,
// which the next start would never find, and it holds a control character.
void TestTorrentDownloads::magnetCompletesAndKeepsItsMetadata()
{
    TestTorrent torrent;
    // The leading dot and the trailing 0x7f are the two things the stored copy's name must lose.
    const QString hostileName = QStringLiteral(".hidden name\x7f");
    QVERIFY2(m_seeder.addTorrent(hostileName, 1 << 20, 1, &torrent), qPrintable(m_seeder.errorString()));
    FixedProxy proxy(proxyEndpoint());
    TorrentClient client(&proxy, &m_questions);
    QVERIFY(startAllowed(client));
    const QString folder = m_home->path() + "/magnets";
    // A UDP tracker could not go through the proxy: it is never contacted.
    const QString udpTracker = QStringLiteral("udp://127.0.0.1:9/announce");
    // The link names the seeder's tracker first and udpTracker second, which is the order the
    // saved copy is checked in below.
    client.addMagnetUri(torrent.magnetUri({udpTracker}), folder);
    QVERIFY(waitForTorrent(client, torrent.infoHash, isComplete, downloadTimeoutMs));
    QVERIFY(sameContent(torrent.contentPath, downloadedPath(folder, torrent)));

    // ".hidden name\x7f" becomes "hidden name_": the leading dot is dropped and the control
    // character becomes an underscore.
    const QString copy = m_home->torrentsFolder() + QStringLiteral("/hidden name_.torrent");
    QVERIFY(TestSupport::waitUntil([&] {
        client.updateStatistics();
        // The copy and its save-path entry can appear after the download completes, hence the
        // polling.
        return QFile::exists(copy) && m_home->storedSavePaths().contains("hiddenz20name_.torrent");
    }, 10000));
    lt::error_code error;
    const lt::torrent_info saved(copy.toStdString(), error);
    QVERIFY(!error);
    const lt::sha1_hash hash = saved.info_hashes().v1;
    // SHA-1 hashes are 20 bytes; their hex must equal the seeder's info hash.
    QCOMPARE(QByteArray(hash.data(), 20).toHex(), torrent.infoHash.toLatin1());
    // The copy keeps every tracker the link named, also the one never contacted.
    QCOMPARE(saved.trackers().size(), std::size_t(2));
    QCOMPARE(QString::fromStdString(saved.trackers().front().url), torrent.trackerUrl);
    QCOMPARE(QString::fromStdString(saved.trackers().back().url), udpTracker);
    QCOMPARE(m_home->storedSavePaths().value("hiddenz20name_.torrent"), folder);
    // QDir::Hidden is included so that a leftover dot-file would also be listed; exactly one file
    // may be present.
    QCOMPARE(QDir(m_home->torrentsFolder()).entryList(QDir::Files | QDir::Hidden), QStringList{"hidden name_.torrent"});
    // The live handle holds only the HTTP tracker, because the UDP one was never handed to the
    // session.
    QCOMPARE(client.getStatsValues().first().handle.trackers().size(), std::size_t(1));
    // The trackers tab lists the tracker the link named, and the one it cannot use.
    Core::TorrentTrackersTableModel trackers;
    // Row 0, the HTTP tracker, turns Working only after an announce has gone through the proxy.
    QVERIFY(TestSupport::waitUntil([&] {
        client.updateStatistics();
        trackers.setStatistics(&client, 0);
        return trackers.data(trackers.index(0, 1)).toString() == QLatin1String("Working");
    }, 10000));
    QCOMPARE(trackers.rowCount(), 2);
    QCOMPARE(trackers.data(trackers.index(0, 0)).toString(), torrent.trackerUrl);
    QCOMPARE(trackers.data(trackers.index(1, 0)).toString(), udpTracker);
    QCOMPARE(trackers.data(trackers.index(1, 1)).toString(), QStringLiteral("Not used: UDP cannot pass the tunnel"));
}

void TestTorrentDownloads::wrongProxyPasswordGivesNoData()
{
    TestTorrent torrent;
    QVERIFY2(m_seeder.addTorrent("refused", 1 << 20, 1, &torrent), qPrintable(m_seeder.errorString()));
    FixedProxy proxy(proxyEndpoint(QStringLiteral("wrong")));
    TorrentClient client(&proxy, &m_questions);
    QVERIFY(startAllowed(client));
    client.openTorrentFile(torrent.torrentPath, m_home->path());
    // The tracker cannot be reached: the proxy refuses the login.
    QVERIFY(waitForTorrent(client, torrent.infoHash, [](const lt::torrent_status& status) {
        for (const lt::announce_entry& tracker : status.handle.trackers()) {
            for (const lt::announce_endpoint& endpoint : tracker.endpoints) {
                for (const lt::announce_infohash& hash : endpoint.info_hashes) {
                    if (hash.fails > 0)
                        return true;
                }
            }
        }
        return false;
    }, 20000));
    // Two more seconds give any late data the chance to arrive before the zero checks.
    QTest::qWait(2000);
    // With a 1000 ms limit this checks the current state rather than waiting for it to change.
    QVERIFY(waitForTorrent(client, torrent.infoHash, [](const lt::torrent_status& status) {
        return status.total_payload_download == 0 && status.num_peers == 0 && status.progress_ppm == 0;
    }, 1000));
    // Either no file was created, or it holds no bytes.
    QVERIFY(!QFile::exists(m_home->path() + "/refused") || QFileInfo(m_home->path() + "/refused").size() == 0);
}

void TestTorrentDownloads::restartRestoresTorrentsWithTheirSavePaths()
{
    TestTorrent file;
    TestTorrent magnet;
    QVERIFY2(m_seeder.addTorrent("kept file", 2 << 20, 2, &file), qPrintable(m_seeder.errorString()));
    QVERIFY2(m_seeder.addTorrent("kept magnet", 1 << 20, 1, &magnet), qPrintable(m_seeder.errorString()));
    const QString fileFolder = m_home->path() + "/files";
    const QString magnetFolder = m_home->path() + "/magnets";
    FixedProxy proxy(proxyEndpoint());
    {
        // The inner scope destroys this client before the restart, so the second client sees only
        // what the first one stored in the home.
        TorrentClient client(&proxy, &m_questions);
        QVERIFY(startAllowed(client));
        client.openTorrentFile(file.torrentPath, fileFolder);
        client.addMagnetUri(magnet.magnetUri(), magnetFolder);
        QVERIFY(waitForTorrent(client, file.infoHash, isComplete, downloadTimeoutMs));
        QVERIFY(waitForTorrent(client, magnet.infoHash, isComplete, downloadTimeoutMs));
        QVERIFY(TestSupport::waitUntil([&] {
            client.updateStatistics();
            // Both save paths must be stored before the first client is destroyed, or the restart
            // would have nothing to restore.
            return m_home->storedSavePaths().size() == 2;
        }, 10000));
    }
    // Same proxy, questions and home, but no torrent is added: everything the client sees must
    // come from the stored state.
    TorrentClient restarted(&proxy, &m_questions);
    QSignalSpy finished(&restarted, &TorrentClient::torrentMessage);
    QVERIFY(startAllowed(restarted));
    // Each pair ties a torrent to the folder it was first saved in.
    for (const auto& [torrent, folder] : {std::pair{file, fileFolder}, std::pair{magnet, magnetFolder}}) {
        // Restored into the folder chosen before, and found complete there.
        QVERIFY(waitForTorrent(restarted, torrent.infoHash, [&](const lt::torrent_status& status) {
            return QString::fromStdString(status.save_path) == folder && isComplete(status);
        }, downloadTimeoutMs));
        QVERIFY(sameContent(torrent.contentPath, downloadedPath(folder, torrent)));
    }
    // Complete before this start: nothing finished while this client watched.
    QTest::qWait(1000);
    // Both torrents were already complete on disk, so no finish message may come during the extra
    // second of waiting.
    QCOMPARE(finished.count(), 0);
}

// The Peers tab during a download from the real seeder, slowed so that it is caught in the act:
// where the peer is, what it runs, and what went each way.
void TestTorrentDownloads::peersTabShowsTheSeeder()
{
    TestTorrent torrent;
    // A single 4 MiB file; limiting the seeder to 256 * 1024 bytes/s makes the download last at
    // least 16 s, long enough to catch the peer row.
    QVERIFY2(m_seeder.addTorrent("peered", 4 << 20, 1, &torrent), qPrintable(m_seeder.errorString()));
    QVERIFY2(m_seeder.limitUpload(torrent, 256 * 1024), qPrintable(m_seeder.errorString()));
    FixedProxy proxy(proxyEndpoint());
    TorrentClient client(&proxy, &m_questions);
    QVERIFY(startAllowed(client));
    client.openTorrentFile(torrent.torrentPath, m_home->path() + "/peered");
    TableModels models;
    const auto cell = [&](int column) { return models.peers.data(models.peers.index(0, column)).toString(); };
    // Waits for exactly one peer row with a non-zero download speed in column 2 and non-zero
    // downloaded bytes in column 4.
    const bool seen = TestSupport::waitUntil([&] {
        client.updateStatistics();
        QTest::qWait(100);
        models.refresh(&client, 0);
        return models.peers.rowCount() == 1 && cell(2) != "0 bytes/s" && cell(4) != "0 bytes";
    }, downloadTimeoutMs);
    QVERIFY2(seen, qPrintable(QString::number(models.peers.rowCount())));

    QCOMPARE(models.peers.columnCount(), 6);
    QCOMPARE(cell(0), TestSupport::ServicePlace().address); // the address alone, without the port
    QVERIFY2(cell(1).startsWith("libtorrent"), qPrintable(cell(1)));
    // An integer, or a number with exactly two decimals, followed by a unit, e.g. "1.50 KB/s" or
    // "0 bytes/s".
    const QRegularExpression rate(QStringLiteral("^\\d+(\\.\\d\\d)? (bytes|KB|MB)/s$"));
    const QRegularExpression size(QStringLiteral("^\\d+(\\.\\d\\d)? (bytes|KB|MB)$"));
    QVERIFY2(rate.match(cell(2)).hasMatch(), qPrintable(cell(2)));
    QVERIFY2(rate.match(cell(3)).hasMatch(), qPrintable(cell(3)));
    QVERIFY2(size.match(cell(4)).hasMatch() && cell(4) != "0 bytes", qPrintable(cell(4)));
    QVERIFY2(size.match(cell(5)).hasMatch(), qPrintable(cell(5)));
    // Slowed to 256 KiB/s: never faster than that, give or take the protocol's own bytes.
    const lt::torrent_status status = client.getStatsValues().value(0);
    // 400 * 1024 leaves room above the 256 * 1024 limit for protocol overhead and short bursts.
    QVERIFY2(status.download_payload_rate < 400 * 1024, qPrintable(QString::number(status.download_payload_rate)));
    // The seeder is shared with the tests that follow, so its limit is set back to 0.
    QVERIFY(m_seeder.limitUpload(torrent, 0));
}

QTEST_GUILESS_MAIN(TestTorrentDownloads)
#include "tst_torrentdownloads.moc"
