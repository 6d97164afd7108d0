// The torrent clients that this platform's users run, behind the tunnel, with the real
// programs: the real qvclient, linked to qBittorrent (qbittorrent-nox) or to Deluge (deluged)
// before its start, signs in and starts the client on the privacy copy of its settings; the
// client's effective settings, read back from it, are what the copy says; the client downloads
// the demo torrent from the seeder behind the tunnel servers (the torrent also names two
// udp:// trackers nobody serves, one by name and one by address, and the seeder offers DHT);
// and the packet-counting leak oracle sees nothing leave but the tunnel, from the client's
// first moment (Deluge's engine too, which the packaged Deluge creates before it applies its
// settings: it starts on the privacy settings, see DelugeStartModule). At Exit the
// program ends the client first, and the user's own settings file is then byte for byte what
// it was.
//
// The stand-in's tunnel servers, and behind them the tracker and the seeder, sit in network
// namespaces joined to the test's private namespace by veth pairs; the test's namespace routes
// every address it does not hold into the first server's link, so that whatever the client
// might send anywhere else is counted (see tst_program_leak).
//
// Needs root (namespaces, nftables, system users for the SSH accounts) and the clients'
// programs (scripts/install-deps.sh); says so and skips otherwise.

#include "support/files.h"
#include "support/guitest.h"
#include "support/iproute.h"
#include "support/packetcounter.h"
#include "support/programfixture.h"
#include "support/screenshots.h"
#include "support/waits.h"

#include <QDir>
#include <QFile>
#include <QHostAddress>
#include <QFileInfo>
#include <QProcess>
#include <QSettings>
#include <QStandardPaths>
#include <QTest>

#include <csignal>

using TestSupport::PacketCounter;
using TestSupport::ProgramDriver;
using TestSupport::ProgramFixture;
using TestSupport::ServiceFixture;
using Status = ProgramDriver::Status;

namespace {

constexpr int verifyWithinMs = 120000;
// A name lookup of the C library is asked twice, five seconds apart.
constexpr int startSettlesMs = 15000;

constexpr int downloadWithinMs = 180000;

QByteArray fixture(const QString& name)
{
    return TestSupport::readFile(QStringLiteral(CORVALIS_TESTS_DIR "/corvalis/torrent/data/") + name);
}

// The processes of `program` that run with `home` as their home: the client of this test.
QList<qint64> clientProcesses(const QString& program, const QString& home)
{
    QList<qint64> pids;
    const QByteArray wanted = "HOME=" + QFile::encodeName(home);
    for (const QString& entry : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs)) {
        bool isPid = false;
        const qint64 pid = entry.toLongLong(&isPid);
        if (!isPid)
            continue;
        const QList<QByteArray> command = TestSupport::readFile(QStringLiteral("/proc/%1/cmdline").arg(pid)).split('\0');
        const bool runs = std::any_of(command.cbegin(), command.cend(), [&](const QByteArray& word) {
            return word.endsWith('/' + program.toUtf8()) || word == program.toUtf8();
        });
        if (runs && TestSupport::readFile(QStringLiteral("/proc/%1/environ").arg(pid)).split('\0').contains(wanted))
            pids << pid;
    }
    return pids;
}

} // namespace

class TestProgramExternalClients : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanup();

    void protectedDownload_data();
    void protectedDownload();

private:
    bool installCounter();
    // Hands the torrent to the running client as its user would.
    bool addTorrent(int type, const QString& torrent, QString* why);

    ProgramFixture m_fixture;
    PacketCounter m_counter;
    QString m_program;
};

void TestProgramExternalClients::initTestCase()
{
    if (!ProgramFixture::isolated())
        QSKIP(qPrintable(QStringLiteral("EXTERNAL CLIENTS SKIPPED: needs root and a network namespace of its own: ")
                         + ProgramFixture::isolationProblem()));
    for (const char* program : {"qbittorrent-nox", "deluged", "deluge-console"}) {
        if (QStandardPaths::findExecutable(QString::fromLatin1(program)).isEmpty())
            QSKIP(qPrintable(QStringLiteral("EXTERNAL CLIENTS SKIPPED: %1 is not installed (scripts/install-deps.sh)")
                                 .arg(QString::fromLatin1(program))));
    }
}

void TestProgramExternalClients::cleanup()
{
    m_fixture.keepEvidenceOfFailure(QStringLiteral("program_externalclients_failed"));
    m_counter.remove();
    // A client left by a failed run ends with it.
    if (!m_program.isEmpty()) {
        for (const qint64 pid : clientProcesses(m_program, m_fixture.homePath()))
            ::kill(pid_t(pid), SIGKILL);
    }
    m_fixture.stop();
}

bool TestProgramExternalClients::installCounter()
{
    m_fixture.watchServerLinks(m_counter, ServiceFixture::tunnelSshPort);
    // The swarm: the peers (the seeder offers DHT there, the tracker serves there) and the
    // udp:// tracker named by its address.
    m_counter.watchDestination(m_fixture.service().peersPlace().address);
    m_counter.watchDestination(QStringLiteral("198.51.100.7"));
    return m_counter.install();
}

bool TestProgramExternalClients::addTorrent(int type, const QString& torrent, QString* why)
{
    QProcess adder;
    adder.setProcessChannelMode(QProcess::MergedChannels);
    if (type == 4) {
        // A second start hands the file to the running one and ends.
        adder.start(QStringLiteral("qbittorrent-nox"), {torrent});
    } else {
        adder.start(QStringLiteral("deluge-console"),
                    {QStringLiteral("-c"), m_fixture.homePath() + QStringLiteral("/.config/deluge"),
                     QStringLiteral("connect 127.0.0.1:58846; add -p %1 %2").arg(m_fixture.downloadFolder(), torrent)});
    }
    if (!adder.waitForFinished(60000)) {
        adder.kill();
        adder.waitForFinished(5000);
        *why = QStringLiteral("handing the torrent over did not end");
        return false;
    }
    *why = QString::fromUtf8(adder.readAll());
    return adder.exitCode() == 0;
}

void TestProgramExternalClients::protectedDownload_data()
{
    QTest::addColumn<int>("type");
    QTest::addColumn<QString>("program");
    QTest::addColumn<QString>("settingsFile"); // below the home
    QTest::addColumn<QString>("clientKey");    // its section in clients.conf
    QTest::newRow("qBittorrent") << 4 << QStringLiteral("qbittorrent-nox")
                                 << QStringLiteral(".config/qBittorrent/qBittorrent.conf") << QStringLiteral("qbittorrent");
    QTest::newRow("Deluge") << 5 << QStringLiteral("deluged") << QStringLiteral(".config/deluge/core.conf")
                            << QStringLiteral("deluge");
}

void TestProgramExternalClients::protectedDownload()
{
    QFETCH(int, type);
    QFETCH(QString, program);
    QFETCH(QString, settingsFile);
    QFETCH(QString, clientKey);
    m_program = program;

    ProgramFixture::Options options;
    options.programPath = QStringLiteral(CORVALIS_QVCLIENT);
    options.generalSettings.insert(QStringLiteral("use_builtin_client"), QStringLiteral("false"));
    options.generalSettings.insert(QStringLiteral("use_tunnel"), QStringLiteral("true"));
    options.clientSettings.insert(QStringLiteral("selected_client"), QString::number(type));
    options.clientSettings.insert(QStringLiteral("wizard_completed"), QStringLiteral("true"));
    // Trackers nobody serves, which the clients cannot be told to leave alone.
    options.extraTrackers = {QStringLiteral("udp://peers.corvalis.test:6969/announce"),
                             QStringLiteral("udp://198.51.100.7:6969/announce")};
    options.peersOfferDht = true;
    QVERIFY2(m_fixture.start(options), qPrintable(m_fixture.errorString()));

    // The user's own settings, as the client wrote them, saving into the test's folder.
    const QString settings = QDir(m_fixture.homePath()).filePath(settingsFile);
    QByteArray own;
    if (type == 4) {
        own = fixture(QStringLiteral("qbittorrent-4.5.conf"));
        own.replace("\"/tmp/T\\xe9l\\xe9\\x63hargements, mine\"", QFile::encodeName(m_fixture.downloadFolder()));
    } else {
        own = fixture(QStringLiteral("deluge-2.0-core.conf"));
        own.replace("/tmp/clients-explore/dl/Downloads", QFile::encodeName(m_fixture.downloadFolder()));
    }
    QVERIFY(own.contains(QFile::encodeName(m_fixture.downloadFolder())));
    QVERIFY(TestSupport::writeFile(settings, own));

    QVERIFY(QHostAddress(m_fixture.service().baseUrl().host()).isLoopback());
    QVERIFY2(m_fixture.routeAllIntoFirstServer(), qPrintable(m_fixture.errorString()));
    QVERIFY2(installCounter(), qPrintable(m_counter.errorString()));

    ProgramDriver& driver = m_fixture.driver();
    QVERIFY2(m_fixture.startProgram(), qPrintable(m_fixture.errorString()));
    QVERIFY2(driver.waitForMainWindow(30000), qPrintable(driver.errorString()));
    QVERIFY2(driver.signIn(m_fixture.account().name, m_fixture.account().password), qPrintable(driver.errorString()));
    QVERIFY2(driver.waitForTrayStatus(Status::Connected, 60000), qPrintable(driver.errorString()));
    // The client's effective settings, read back from it, are the privacy copy's.
    QVERIFY(TestSupport::waitUntil([&] {
        return TestSupport::readFile(m_fixture.logPath()).contains("The torrent client runs with the privacy settings");
    }, verifyWithinMs));
    QVERIFY(!TestSupport::readFile(m_fixture.logPath()).contains("does not run with the privacy settings"));
    QVERIFY(!clientProcesses(program, m_fixture.homePath()).isEmpty());
    QVERIFY(TestSupport::readFile(settings) != own);
    // Whatever the client's start sent is over once its name lookups have had their retries.
    QTest::qWait(startSettlesMs);
    const qint64 afterStart = m_counter.packetsOut();
    const qint64 connectionsAfterStart = m_counter.connectionsIn();

    const TestSupport::TestTorrent& demo = m_fixture.demoTorrent();
    QString why;
    QVERIFY2(addTorrent(type, demo.torrentPath, &why), qPrintable(why));
    const QString data = QDir(m_fixture.downloadFolder()).filePath(QFileInfo(demo.contentPath).fileName());
    const qint64 demoBytes = QFileInfo(demo.contentPath).size();
    QVERIFY(TestSupport::waitUntil([&] { return TestSupport::receivedBytes(data, demo.contentPath) == demoBytes; },
                                   downloadWithinMs));
    // The udp:// trackers and the peers' DHT have had their minute.
    QTest::qWait(20000);
    // The page of the linked client, as its user sees it now.
    QVERIFY2(driver.openPage(ProgramDriver::Place::ClientSelector), qPrintable(driver.errorString()));
    TestSupport::saveScreenshot(driver.grabMainWindow(), QStringLiteral("program_externalclients_") + clientKey);
    QVERIFY(m_counter.allowedPackets() > 0);
    // Nothing of the swarm, the trackers or any connection leaves but through the tunnel, and
    // nothing at all once the client runs on its settings.
    QCOMPARE(m_counter.tcpPacketsOut(), 0);
    QCOMPARE(m_counter.packetsToDestinations(), 0);
    QCOMPARE(m_counter.packetsOut(), afterStart);
    QCOMPARE(m_counter.connectionsIn(), connectionsAfterStart);
    QCOMPARE(afterStart, 0);
    QCOMPARE(m_counter.nameQueries(), 0);
    QCOMPARE(connectionsAfterStart, 0);

    // Exit: the client ends first, then the user's own file comes back as it was.
    QVERIFY2(driver.chooseExit(true), qPrintable(driver.errorString()));
    QCOMPARE(m_fixture.waitForProgramEnd(60000), 0);
    QVERIFY(clientProcesses(program, m_fixture.homePath()).isEmpty());
    QCOMPARE(TestSupport::readFile(settings), own);
    QSettings clients(m_fixture.configDir() + QStringLiteral("/clients.conf"), QSettings::IniFormat);
    QCOMPARE(clients.value(clientKey + QStringLiteral("/config_type")).toString(), QStringLiteral("user"));
    QCOMPARE(m_counter.tcpPacketsOut(), 0);
    QCOMPARE(m_counter.packetsToDestinations(), 0);
}

CORVALIS_PROGRAM_TEST_MAIN(TestProgramExternalClients)

#include "tst_program_externalclients.moc"
