// The engine's own bookkeeping against a real session whose proxy leads nowhere: the
// torrents folder, app.conf, the user's questions, rows, pause and resume, shutdown.
#include "enginetestkit.h"

#include "mvpcore/torrentclient/torrentfilenames.h"

#include "support/files.h"
#include "support/torrentfile.h"

#include <libtorrent/torrent_flags.hpp>

#include <QElapsedTimer>
#include <QMutex>

#include <algorithm>
#include <QFile>
#include <QFileInfo>
#include <QTest>

using namespace EngineTestKit;
using MvpCore::TorrentClient;
using MvpCore::TorrentFileNames;
using TestSupport::TorrentFile;

namespace {

// What the engine logs, from either thread.
QMutex g_logMutex;
QStringList g_logged;

void recordLogLine(QtMsgType, const QMessageLogContext&, const QString& message)
{
    QMutexLocker locker(&g_logMutex);
    g_logged << message;
}

QStringList loggedLines()
{
    QMutexLocker locker(&g_logMutex);
    return g_logged;
}

void clearLoggedLines()
{
    QMutexLocker locker(&g_logMutex);
    g_logged.clear();
}

int rowOf(const TorrentClient& client, const QString& infoHash)
{
    const QList<lt::torrent_status> rows = client.getStatsValues();
    for (int row = 0; row < rows.size(); ++row) {
        const lt::sha1_hash hash = rows.at(row).info_hashes.get_best();
        if (QByteArray(hash.data(), int(hash.size())).toHex() == infoHash.toLatin1())
            return row;
    }
    return -1;
}

bool waitForRowCount(TorrentClient& client, int count, int timeoutMs = 10000)
{
    return TestSupport::waitUntil([&] {
        client.updateStatistics();
        QTest::qWait(30);
        return client.getStatsValues().size() == count;
    }, timeoutMs);
}

QString savePathOf(TorrentClient& client, const QString& infoHash)
{
    QString path;
    waitForTorrent(client, infoHash, [&](const lt::torrent_status& status) {
        path = QString::fromStdString(status.save_path);
        return true;
    }, 10000);
    return path;
}

} // namespace

class TestTorrentClient : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void readsTheProxyOnce();
    void restoresSavedTorrentsIntoTheDefaultPath();
    void restoresWithTheRecordedSavePath();
    void unreadableCopyIsSkippedAndKept();
    void isNewTorrentFile_data();
    void isNewTorrentFile();
    void openTorrentFileCopiesAndRecords();
    void anotherTorrentOfTheSameNameGetsACopyOfItsOwn();
    void duplicateMagnetIsWarnedAbout();
    void magnetUsesTheCopyNamedAfterItsHash();
    void magnetWithoutHashAddsNothing();
    void removeAsksFirst();
    void removedTorrentDoesNotComeBack();
    void removingAnUnresolvedMagnetLeavesTheCopyOfItsNamesake();
    void trackerPasskeysStayOutOfTheLog();
    void rowsPastTheEndDoNothing();
    void rowsKeepTheOrderTheTorrentsCameIn();
    void startStopPausesAndResumes();
    void madePausedUntilResumed();
    void startStopShowsTheRequestAtOnce();
    void refusedMagnetIsShownAndLogged();
    void sessionPauseAndResume();
    void withoutProxyNothingRuns();
    void anotherProxyForTheNextConnections();
    void destructionWhileTheWorkerWaits();

private:
    TorrentFile addCopy(const QByteArray& name, const QString& fileName);
    // Resumed, as its owner does once the connection is verified, unless told otherwise.
    std::unique_ptr<TorrentClient> makeClient(bool resumed = true);

    std::unique_ptr<EngineHome> m_home;
    FixedProxy m_proxy{deadEndpoint()};
    ScriptedQuestions m_questions;
};

void TestTorrentClient::init()
{
    m_home = std::make_unique<EngineHome>();
    QVERIFY(m_home->isValid());
    m_questions = ScriptedQuestions();
    m_proxy.asked = 0;
}

void TestTorrentClient::cleanup()
{
    m_home.reset();
}

std::unique_ptr<TorrentClient> TestTorrentClient::makeClient(bool resumed)
{
    auto client = std::make_unique<TorrentClient>(&m_proxy, &m_questions);
    if (!startReady(*client))
        qWarning("The engine did not announce itself");
    if (resumed)
        client->resume();
    return client;
}

TorrentFile TestTorrentClient::addCopy(const QByteArray& name, const QString& fileName)
{
    const TorrentFile torrent = TorrentFile::make(name, "content of " + name);
    TestSupport::writeFile(m_home->torrentsFolder() + "/" + fileName, torrent.bytes);
    return torrent;
}

void TestTorrentClient::readsTheProxyOnce()
{
    auto client = makeClient();
    QVERIFY(client->hasSession());
    client->stop();
    client->resume();
    QCOMPARE(m_proxy.asked, 1);
}

void TestTorrentClient::restoresSavedTorrentsIntoTheDefaultPath()
{
    const TorrentFile first = addCopy("first", "First One.torrent");
    const TorrentFile second = addCopy("second", "second.torrent");
    auto client = makeClient();
    QVERIFY(waitForRowCount(*client, 2));
    const QString defaultPath = Core::ApplicationSettings::defaultSavePath();
    QCOMPARE(savePathOf(*client, first.infoHash), defaultPath);
    QCOMPARE(savePathOf(*client, second.infoHash), defaultPath);
    const QMap<QString, QString> stored = m_home->storedSavePaths();
    QCOMPARE(stored.value("Firstz20One.torrent"), defaultPath);
    QCOMPARE(stored.value("second.torrent"), defaultPath);
    QCOMPARE(stored.size(), 2);
}

void TestTorrentClient::restoresWithTheRecordedSavePath()
{
    // A folder whose name is outside Latin-1 reaches the library intact.
    const QString folder = m_home->path() + QStringLiteral("/Загрузки");
    const TorrentFile torrent = addCopy("film", QStringLiteral("Фильм.torrent"));
    Core::ApplicationSettings* settings = Core::ApplicationSettings::instance();
    Core::ApplicationSettings::TorrentsParams params = settings->torrentsParams();
    params.torrentSavePaths.insert(TorrentFileNames::fileKey(QStringLiteral("Фильм.torrent")), folder);
    params.torrentSavePaths.insert("gone.torrent", "/nowhere");
    settings->setTorrentsParams(params);
    settings->write();
    auto client = makeClient();
    QCOMPARE(savePathOf(*client, torrent.infoHash), folder);
    // An entry whose copy is gone stays.
    QCOMPARE(m_home->storedSavePaths().value("gone.torrent"), QStringLiteral("/nowhere"));
}

// A damaged copy is never deleted: it is renamed aside, so that it is not tried again at every
// start, and the user learns which torrent is missing and where its file went.
void TestTorrentClient::unreadableCopyIsSkippedAndKept()
{
    TestSupport::writeFile(m_home->torrentsFolder() + "/broken.torrent", "d4:infoi3ee");
    TestSupport::writeFile(m_home->torrentsFolder() + "/broken.torrent.damaged", "an older one");
    const TorrentFile good = addCopy("good", "good.torrent");
    auto client = makeClient();
    QVERIFY(waitForRowCount(*client, 1));
    QVERIFY(rowOf(*client, good.infoHash) == 0);
    QVERIFY(!QFile::exists(m_home->torrentsFolder() + "/broken.torrent"));
    QCOMPARE(TestSupport::readFile(m_home->torrentsFolder() + "/broken.torrent (2).damaged"), QByteArray("d4:infoi3ee"));
    QCOMPARE(TestSupport::readFile(m_home->torrentsFolder() + "/broken.torrent.damaged"), QByteArray("an older one"));
    QVERIFY(TestSupport::waitUntil([&] { return !m_questions.refusals.isEmpty(); }, 5000));
    QCOMPARE(m_questions.refusals.size(), 1);
    QVERIFY2(m_questions.refusals.first().startsWith("The saved torrent \"broken.torrent\" is damaged ("),
             qPrintable(m_questions.refusals.first()));
    QVERIFY2(m_questions.refusals.first().endsWith("The file is kept as \"broken.torrent (2).damaged\" in "
                                                   + m_home->torrentsFolder() + "."),
             qPrintable(m_questions.refusals.first()));
    QVERIFY(!m_home->storedSavePaths().contains("broken.torrent"));
}

void TestTorrentClient::isNewTorrentFile_data()
{
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<bool>("isNew");
    QTest::newRow("new torrent") << TorrentFile::make("fresh", "abc").bytes << true;
    QTest::newRow("already in the session") << TorrentFile::make("known", "content of known").bytes << false;
    QTest::newRow("not bencoded") << QByteArray("hello") << false;
    QTest::newRow("empty") << QByteArray() << false;
    QTest::newRow("truncated") << TorrentFile::make("cut", "abc").bytes.chopped(5) << false;
}

void TestTorrentClient::isNewTorrentFile()
{
    QFETCH(QByteArray, content);
    QFETCH(bool, isNew);
    addCopy("known", "known.torrent");
    auto client = makeClient();
    QVERIFY(waitForRowCount(*client, 1));
    const QString path = m_home->path() + "/candidate.torrent";
    QVERIFY(TestSupport::writeFile(path, content));
    QCOMPARE(client->isNewTorrentFile(path), isNew);
    QVERIFY(!client->isNewTorrentFile(m_home->path() + "/missing.torrent"));
}

void TestTorrentClient::openTorrentFileCopiesAndRecords()
{
    auto client = makeClient();
    const TorrentFile torrent = TorrentFile::make("opened", "opened content");
    const QString source = m_home->path() + QStringLiteral("/Мой файл.torrent");
    QVERIFY(TestSupport::writeFile(source, torrent.bytes));
    const QString folder = m_home->path() + QStringLiteral("/Загрузки");
    QVERIFY(client->isNewTorrentFile(source));
    client->openTorrentFile(source, folder);
    QCOMPARE(TestSupport::readFile(m_home->torrentsFolder() + QStringLiteral("/Мой файл.torrent")), torrent.bytes);
    QCOMPARE(savePathOf(*client, torrent.infoHash), folder);
    // The folder is written once the event loop runs (once for a whole drop of torrents).
    QTRY_COMPARE(m_home->storedSavePaths().value(TorrentFileNames::fileKey(QStringLiteral("Мой файл.torrent"))), folder);
    QVERIFY(!client->isNewTorrentFile(source));
    // Opening it again adds nothing.
    client->openTorrentFile(source, folder);
    QVERIFY(waitForRowCount(*client, 1));

    // A torrent added just before the end keeps its folder all the same.
    const TorrentFile last = TorrentFile::make("last", "last content");
    const QString lastSource = m_home->path() + QStringLiteral("/last.torrent");
    QVERIFY(TestSupport::writeFile(lastSource, last.bytes));
    client->openTorrentFile(lastSource, folder);
    client.reset();
    QCOMPARE(m_home->storedSavePaths().value(TorrentFileNames::fileKey(QStringLiteral("last.torrent"))), folder);
}

void TestTorrentClient::anotherTorrentOfTheSameNameGetsACopyOfItsOwn()
{
    const TorrentFile kept = addCopy("kept", "same.torrent");
    auto client = makeClient();
    QVERIFY(waitForRowCount(*client, 1));
    const TorrentFile other = TorrentFile::make("other", "other content");
    const QString source = m_home->path() + "/same.torrent";
    QVERIFY(TestSupport::writeFile(source, other.bytes));
    client->openTorrentFile(source, m_home->path());
    // The user's torrent is added, and the older one of that name keeps its copy.
    QVERIFY(waitForRowCount(*client, 2));
    QVERIFY(rowOf(*client, other.infoHash) >= 0);
    QCOMPARE(TestSupport::readFile(m_home->torrentsFolder() + "/same.torrent"), kept.bytes);
    QCOMPARE(TestSupport::readFile(m_home->torrentsFolder() + "/same (2).torrent"), other.bytes);
    // The same file once more is the same torrent: no third copy, no third row.
    client->openTorrentFile(source, m_home->path());
    QTest::qWait(300);
    QVERIFY(waitForRowCount(*client, 2));
    QVERIFY(!QFileInfo::exists(m_home->torrentsFolder() + "/same (3).torrent"));
}

void TestTorrentClient::duplicateMagnetIsWarnedAbout()
{
    const TorrentFile torrent = addCopy("known", "known.torrent");
    auto client = makeClient();
    QVERIFY(waitForRowCount(*client, 1));
    client->addMagnetUri("magnet:?xt=urn:btih:" + torrent.infoHash.toUpper() + "&dn=again", m_home->path());
    QCOMPARE(m_questions.alreadyQueuedWarnings, 1);
    QTest::qWait(300);
    QVERIFY(waitForRowCount(*client, 1));
}

void TestTorrentClient::magnetUsesTheCopyNamedAfterItsHash()
{
    auto client = makeClient();
    const TorrentFile torrent = TorrentFile::make("by hash", "content of by hash");
    const QString fileName = torrent.infoHash + ".torrent";
    QVERIFY(TestSupport::writeFile(m_home->torrentsFolder() + "/" + fileName, torrent.bytes));
    const QString folder = m_home->path() + "/chosen";
    client->addMagnetUri("magnet:?xt=urn:btih:" + torrent.infoHash, folder);
    QCOMPARE(savePathOf(*client, torrent.infoHash), folder);
    QCOMPARE(m_questions.alreadyQueuedWarnings, 0);
    // The folder chosen is kept for the next start.
    QCOMPARE(m_home->storedSavePaths().value(fileName), folder);
}

void TestTorrentClient::magnetWithoutHashAddsNothing()
{
    auto client = makeClient();
    client->addMagnetUri("magnet:?xt=urn:btih:ABCDEFGHIJKLMNOPQRSTUVWX", m_home->path());
    client->addMagnetUri("not a link at all", m_home->path());
    QTest::qWait(300);
    QVERIFY(waitForRowCount(*client, 0));
    QCOMPARE(m_questions.alreadyQueuedWarnings, 0);
}

void TestTorrentClient::removeAsksFirst()
{
    const TorrentFile torrent = addCopy("doomed", "doomed.torrent");
    const QString data = Core::ApplicationSettings::defaultSavePath() + "/doomed";
    QVERIFY(TestSupport::writeFile(data, "content of doomed"));
    auto client = makeClient();
    QVERIFY(waitForRowCount(*client, 1));

    m_questions.answerYes = false;
    client->removeTorrent(0);
    QCOMPARE(m_questions.removalQuestions, 1);
    QVERIFY(waitForRowCount(*client, 1));
    QVERIFY(QFile::exists(m_home->torrentsFolder() + "/doomed.torrent"));
    QVERIFY(m_home->storedSavePaths().contains("doomed.torrent"));

    m_questions.answerYes = true;
    client->removeTorrent(0);
    QCOMPARE(m_questions.removalQuestions, 2);
    QCOMPARE(client->getStatsValues().size(), 0);
    QVERIFY(!QFile::exists(m_home->torrentsFolder() + "/doomed.torrent"));
    QVERIFY(!m_home->storedSavePaths().contains("doomed.torrent"));
    QVERIFY(QFile::exists(data)); // downloaded data stays
}

// A state update already on its way when the torrent is removed must not bring it back.
void TestTorrentClient::removedTorrentDoesNotComeBack()
{
    addCopy("one", "one.torrent");
    addCopy("two", "two.torrent");
    auto client = makeClient();
    QVERIFY(waitForRowCount(*client, 2));
    m_questions.answerYes = true;
    for (int i = 0; i < 5; ++i)
        client->updateStatistics();
    client->removeTorrent(0);
    for (int i = 0; i < 20; ++i) {
        client->updateStatistics();
        QTest::qWait(20);
        QCOMPARE(client->getStatsValues().size(), 1);
    }
}

// A magnet link whose metadata never came has only the name its link gave it, which may be
// that of another torrent whose .torrent copy lies in the folder: that copy is not its own.
void TestTorrentClient::removingAnUnresolvedMagnetLeavesTheCopyOfItsNamesake()
{
    const TorrentFile other = addCopy("same", "same.torrent");
    auto client = makeClient();
    QVERIFY(waitForRowCount(*client, 1));
    const QString magnetHash = QString(40, QLatin1Char('e'));
    client->addMagnetUri("magnet:?xt=urn:btih:" + magnetHash + "&dn=same", m_home->path());
    QVERIFY(waitForRowCount(*client, 2));

    m_questions.answerYes = true;
    client->removeTorrent(rowOf(*client, magnetHash));
    QVERIFY(waitForRowCount(*client, 1));
    QCOMPARE(rowOf(*client, other.infoHash), 0);
    QCOMPARE(TestSupport::readFile(m_home->torrentsFolder() + "/same.torrent"), other.bytes);
    QVERIFY(m_home->storedSavePaths().contains("same.torrent"));
}

// Private trackers put the user's passkey in the announce address: the log names a tracker by
// its scheme and host only, also where the engine reports the tracker's failure.
void TestTorrentClient::trackerPasskeysStayOutOfTheLog()
{
    const QString passkey = QStringLiteral("5f0c2a1d9e8b7a6c5f0c2a1d9e8b7a6c");
    const QString announce = "http://127.0.0.1:1/" + passkey + "/announce?passkey=" + passkey;
    const TorrentFile torrent = TorrentFile::make("private", "content of private", announce);
    QVERIFY(TestSupport::writeFile(m_home->path() + "/private.torrent", torrent.bytes));
    const TorrentFile udp = TorrentFile::make("private udp", "content of private udp",
                                              "udp://127.0.0.1:1/announce?passkey=" + passkey);
    QVERIFY(TestSupport::writeFile(m_home->path() + "/private udp.torrent", udp.bytes));

    clearLoggedLines();
    const QtMessageHandler previous = qInstallMessageHandler(recordLogLine);
    auto client = makeClient();
    client->openTorrentFile(m_home->path() + "/private.torrent", m_home->path() + "/data");
    client->openTorrentFile(m_home->path() + "/private udp.torrent", m_home->path() + "/data");
    // The announce through the dead proxy fails, and the engine says so.
    const bool failureLogged = TestSupport::waitUntil([&] {
        client->updateStatistics();
        QTest::qWait(50);
        const QStringList lines = loggedLines();
        return std::any_of(lines.cbegin(), lines.cend(), [](const QString& line) {
            return line.contains("http://127.0.0.1:1");
        });
    }, 20000);
    client.reset();
    qInstallMessageHandler(previous);

    const QStringList lines = loggedLines();
    QVERIFY2(failureLogged, qPrintable(lines.join('\n')));
    QVERIFY2(std::any_of(lines.cbegin(), lines.cend(),
                         [](const QString& line) { return line.contains("udp://127.0.0.1:1"); }),
             qPrintable(lines.join('\n')));
    for (const QString& line : lines)
        QVERIFY2(!line.contains(passkey), qPrintable(line));
}

void TestTorrentClient::rowsPastTheEndDoNothing()
{
    addCopy("only", "only.torrent");
    auto client = makeClient();
    QVERIFY(waitForRowCount(*client, 1));
    m_questions.answerYes = true;
    client->removeTorrent(1);
    client->removeTorrent(-1);
    client->startStopTorrent(1);
    QCOMPARE(m_questions.removalQuestions, 0);
    QVERIFY(waitForRowCount(*client, 1));
    QVERIFY(QFile::exists(m_home->torrentsFolder() + "/only.torrent"));
}

// A new torrent goes below the others, and updates move no row: the rows follow the order of
// the additions, not where the session happened to keep each torrent (a removed torrent's
// memory may well hold the next one).
void TestTorrentClient::rowsKeepTheOrderTheTorrentsCameIn()
{
    auto client = makeClient();
    m_questions.answerYes = true;
    QStringList hashes;
    for (int i = 0; i < 8; ++i) {
        const QByteArray name = "ordered " + QByteArray::number(i);
        const TorrentFile torrent = TorrentFile::make(name, "content of " + name);
        const QString source = m_home->path() + "/" + QString::fromLatin1(name) + ".torrent";
        QVERIFY(TestSupport::writeFile(source, torrent.bytes));
        client->openTorrentFile(source, m_home->path());
        hashes << torrent.infoHash;
        QVERIFY(waitForRowCount(*client, int(hashes.size())));
        if (i % 2 == 1) {
            // Every second addition the first row goes.
            client->removeTorrent(0);
            hashes.removeFirst();
            QVERIFY(waitForRowCount(*client, int(hashes.size())));
        }
    }
    QVERIFY(waitForRowCount(*client, int(hashes.size()))); // after one more update
    for (int row = 0; row < hashes.size(); ++row)
        QCOMPARE(rowOf(*client, hashes.at(row)), row);
}

void TestTorrentClient::startStopPausesAndResumes()
{
    const TorrentFile torrent = addCopy("toggled", "toggled.torrent");
    auto client = makeClient();
    QVERIFY(waitForRowCount(*client, 1));
    // Added torrents wait, paused, for the queue to start them.
    QVERIFY(waitForTorrent(*client, torrent.infoHash, [](const lt::torrent_status& status) {
        return !(status.flags & lt::torrent_flags::paused);
    }, 10000));
    client->startStopTorrent(0);
    QVERIFY(waitForTorrent(*client, torrent.infoHash, [](const lt::torrent_status& status) {
        return (status.flags & lt::torrent_flags::paused) && !(status.flags & lt::torrent_flags::auto_managed);
    }, 10000));
    client->startStopTorrent(0);
    QVERIFY(waitForTorrent(*client, torrent.infoHash, [](const lt::torrent_status& status) {
        return !(status.flags & lt::torrent_flags::paused) && (status.flags & lt::torrent_flags::auto_managed);
    }, 10000));
}

// Restored, opened and linked torrents all wait in the paused session (that nothing of it
// goes anywhere meanwhile, the leak oracle shows); resumed, the queue starts them.
void TestTorrentClient::madePausedUntilResumed()
{
    const TorrentFile restored = addCopy("restored", "restored.torrent");
    auto client = makeClient(false);
    QVERIFY(client->isPaused());
    const TorrentFile opened = TorrentFile::make("opened", "opened content");
    const QString path = m_home->path() + "/opened.torrent";
    QVERIFY(TestSupport::writeFile(path, opened.bytes));
    client->openTorrentFile(path, m_home->path());
    client->addMagnetUri("magnet:?xt=urn:btih:0123456789abcdef0123456789abcdef01234567&dn=linked", m_home->path());
    QVERIFY(waitForRowCount(*client, 3));
    QTest::qWait(1500); // the queue's tick would have started them by now
    client->updateStatistics();
    QVERIFY(waitForRowCount(*client, 3));
    QVERIFY(client->isPaused());
    for (const lt::torrent_status& status : client->getStatsValues())
        QCOMPARE(status.num_peers, 0);

    client->resume();
    QVERIFY(!client->isPaused());
    QVERIFY(waitForTorrent(*client, restored.infoHash, [](const lt::torrent_status& status) {
        return !(status.flags & lt::torrent_flags::paused) && status.state == lt::torrent_status::downloading;
    }, 10000));
}

// The row shows what the user asked for at once, and the engine's updates that still tell of
// the state before the request never turn it back.
void TestTorrentClient::startStopShowsTheRequestAtOnce()
{
    const TorrentFile torrent = addCopy("clicked", "clicked.torrent");
    auto client = makeClient();
    const auto paused = [&] { return bool(client->getStatsValues().value(0).flags & lt::torrent_flags::paused); };
    QVERIFY(waitForTorrent(*client, torrent.infoHash, [](const lt::torrent_status& status) {
        return !(status.flags & lt::torrent_flags::paused);
    }, 10000));
    for (const bool wanted : {true, false, true}) {
        // Updates already asked for are on their way while the user clicks.
        client->updateStatistics();
        client->startStopTorrent(0);
        QCOMPARE(paused(), wanted);
        for (int tick = 0; tick < 15; ++tick) {
            client->updateStatistics();
            QTest::qWait(40);
            QCOMPARE(paused(), wanted);
        }
    }
}

// A link the engine will not take (its info-hash is all zeros) is refused on the worker, long
// after the call returned: the user is told, and the log says so.
void TestTorrentClient::refusedMagnetIsShownAndLogged()
{
    auto client = makeClient();
    clearLoggedLines();
    const QtMessageHandler previous = qInstallMessageHandler(recordLogLine);
    client->addMagnetUri("magnet:?xt=urn:btih:" + QString(40, QLatin1Char('0')) + "&dn=nothing", m_home->path());
    const bool told = TestSupport::waitUntil([&] { return !m_questions.refusals.isEmpty(); }, 10000);
    qInstallMessageHandler(previous);
    QVERIFY(told);
    QCOMPARE(m_questions.refusals.size(), 1);
    QVERIFY2(m_questions.refusals.first().startsWith("The torrent \"nothing\" could not be added: "),
             qPrintable(m_questions.refusals.first()));
    QVERIFY2(loggedLines().contains("Error: " + m_questions.refusals.first()), qPrintable(loggedLines().join('\n')));
    QVERIFY(waitForRowCount(*client, 0));
}

void TestTorrentClient::sessionPauseAndResume()
{
    auto client = makeClient(false);
    QVERIFY(client->isPaused());
    client->resume();
    QVERIFY(!client->isPaused());
    client->stop();
    QVERIFY(client->isPaused());
    client->resume();
    QVERIFY(!client->isPaused());
}

// Nowhere to send anything, so nothing runs, and resuming does not change that.
void TestTorrentClient::withoutProxyNothingRuns()
{
    FixedProxy noProxy;
    TorrentClient client(&noProxy, &m_questions);
    QVERIFY(startReady(client));
    QVERIFY(client.isPaused());
    client.resume();
    QVERIFY(client.isPaused());
}

void TestTorrentClient::anotherProxyForTheNextConnections()
{
    auto client = makeClient(false);
    QCOMPARE(client->proxy(), deadEndpoint());
    const MvpCore::TorrentProxyEndpoint other{QStringLiteral("127.0.0.1"), 10, QStringLiteral("fresh"),
                                              QStringLiteral("new secret")};
    client->setProxy(other);
    QCOMPARE(client->proxy(), other);
    client->resume();
    QVERIFY(!client->isPaused());
    // Nowhere to go: paused, and it stays so.
    client->setProxy({});
    QVERIFY(client->isPaused());
    client->resume();
    QVERIFY(client->isPaused());
    QCOMPARE(m_proxy.asked, 1);
}

void TestTorrentClient::destructionWhileTheWorkerWaits()
{
    addCopy("waiting", "waiting.torrent");
    auto client = makeClient();
    QVERIFY(waitForRowCount(*client, 1));
    QTest::qWait(300); // the worker is inside its alert wait now
    QElapsedTimer timer;
    timer.start();
    client.reset();
    QVERIFY2(timer.elapsed() < 1500, qPrintable(QString::number(timer.elapsed()) + " ms"));
}

QTEST_GUILESS_MAIN(TestTorrentClient)
#include "tst_torrentclient.moc"
