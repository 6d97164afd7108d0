// The connection keeper against the real tunnel: sshd and its proxy on loopback, servers that
// are down (they accept and close every connection), the built-in client, scripted latencies
// and a clock the test drives, so that no test waits for a real backoff. A private system bus
// carries the session manager's waking from sleep. An external client is a fake one with a
// scripted check of its settings. Holds the tunnel ports.
#include "core/applicationsettings.h"
#include "mvpcore/clientmodel.h"
#include "mvpcore/connectionkeeper.h"
#include "mvpcore/connectionmodel.h"
#include "mvpcore/hollowwayadapter.h"
#include "mvpcore/mainmodel.h"
#include "mvpcore/reconnectbackoff.h"
#include "sys/networkevents.h"
#include "torrent/client/clienttype.h"

#include "support/processes.h"
#include "support/closingserver.h"
#include "support/fakeclients.h"
#include "support/manualclock.h"
#include "support/recordingrestarts.h"
#include "support/recordingurlopener.h"
#include "support/scripteddialogs.h"
#include "support/scriptedlagmeter.h"
#include "support/scriptedsettingscheck.h"
#include "support/sshfixture.h"
#include "support/statesequence.h"
#include "support/systembusfixture.h"
#include "support/tempprogramsettings.h"
#include "support/waits.h"

#include <QCoreApplication>
#include <QRegularExpression>
#include <QTest>

#include <memory>

using Core::ApplicationSettings;
using Core::UserSettings;
using MvpCore::ConnectionKeeper;
using MvpCore::ConnectionModel;
using MvpCore::ConnectionState;
using MvpCore::ConnectionStateText;
using TestSupport::ClosingServer;
using TestSupport::SshFixture;
using TestSupport::TempProgramSettings;

namespace {

constexpr int tunnelWaitMs = 30000;
// Long after the tunnel or the proxy answers: the connection has nothing else to wait for.
constexpr int settingsCheckDelayMs = 1500;

UserSettings::Server server(const QString& name, quint16 sshPort)
{
    return TempProgramSettings::server(name, QStringLiteral("127.0.0.1"), sshPort);
}

} // namespace

class TestConnectionKeeper : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void cleanup();

    void backoffFollowsTheClock_data();
    void backoffFollowsTheClock();
    void failover_data();
    void failover();
    void oldMeasurementIsRenewedBeforeFailover();
    void wakingFromSleepRetriesAtOnce();
    void standardLevelIsProtectedWhileTheProxyAnswers();
    void swarmAddressIsJudged_data();
    void swarmAddressIsJudged();
    void externalClientCountsOnceReadBack_data();
    void externalClientCountsOnceReadBack();

private:
    // The servers in user.conf, the account of the test's sshd, the built-in client linked
    // (or the fake external client of m_clients), and a keeper over a fresh main model and
    // server table.
    void makeKeeper(const QList<UserSettings::Server>& servers, ConnectionModel::ServerSelection selection,
                    bool useTunnel = true, std::shared_ptr<Sys::NetworkEvents> events = nullptr);
    bool waitForState(ConnectionState::Phase phase, int attempt = -1, int timeoutMs = tunnelWaitMs);
    QString describeStates() const;
    bool engineAllowed() const { return m_model->clientModel()->isEngineAllowed(); }

    TestSupport::SystemBusFixture m_bus;
    SshFixture m_ssh;
    std::unique_ptr<TempProgramSettings> m_settings;
    TestSupport::ScriptedDialogs m_dialogs;
    TestSupport::RecordingUrlOpener m_browser;
    TestSupport::RecordingRestarts m_restarts;
    TestSupport::ScriptedLagMeters m_meters;
    std::shared_ptr<TestSupport::ManualClock> m_clock;
    double m_random = 0.0;
    std::unique_ptr<ConnectionModel> m_servers;
    std::unique_ptr<MvpCore::MainModel> m_model;
    std::unique_ptr<ConnectionKeeper> m_keeper;
    // A fake qBittorrent, linked instead of the built-in client; its settings check reports
    // m_unsafeSetting (empty: verified).
    std::unique_ptr<TestSupport::FakeClients> m_clients;
    QString m_unsafeSetting;
    QList<ConnectionState> m_states;
    QList<int> m_chosen;
};

void TestConnectionKeeper::initTestCase()
{
    // Before anything in this process reaches for the system bus.
    QVERIFY2(m_bus.start(), qPrintable(m_bus.errorString()));
    QVERIFY2(m_ssh.start(), qPrintable(m_ssh.errorString()));
    // One home for all tests: the tunnel library keeps its private folder, made on first use
    // in the home's runtime folder, for the rest of the process. Each test writes its own
    // settings into it.
    m_settings = std::make_unique<TempProgramSettings>();
    QVERIFY(m_settings->isValid());
}

void TestConnectionKeeper::cleanupTestCase()
{
    m_settings.reset();
}

void TestConnectionKeeper::init()
{
    m_restarts = {};
    m_meters = {};
    m_clock = std::make_shared<TestSupport::ManualClock>();
    m_random = 0.0;
    m_unsafeSetting.clear();
    m_states.clear();
    m_chosen.clear();
}

void TestConnectionKeeper::cleanup()
{
    m_keeper.reset();
    m_model.reset();
    m_servers.reset();
    m_clients.reset();
    // The next test meets no session of this one.
    QVERIFY(TestSupport::waitUntil(
        [] { return TestSupport::childrenNamed(QCoreApplication::applicationPid(), "ssh").isEmpty(); }, 15000));
}

void TestConnectionKeeper::makeKeeper(const QList<UserSettings::Server>& servers,
                                      ConnectionModel::ServerSelection selection, bool useTunnel,
                                      std::shared_ptr<Sys::NetworkEvents> events)
{
    QVERIFY(m_settings->storeUserSettings(servers, {SshFixture::user(), SshFixture::password(), "account",
                                                    "digest", QString()}));
    ApplicationSettings::GeneralParams general = ApplicationSettings::instance()->generalParams();
    general.useBuiltinClient = !m_clients;
    general.useTunnel = useTunnel;
    general.launchAtStartup = false;
    QVERIFY(m_settings->storeGeneral(general));
    QVERIFY(m_settings->storeClient(m_clients ? Torrent::Client::QBittorrentClient : 0, true));
    QVERIFY(m_settings->storeConnection(selection, 0));

    ConnectionModel::Probes probes = ConnectionModel::Probes::system();
    probes.createLagMeter = [this] { return m_meters.createMeter(); };
    probes.executablePath = m_settings->home().path() + QStringLiteral("/qvclient");
    m_servers = std::make_unique<ConnectionModel>(probes);
    m_servers->init();
    MvpCore::ClientModel::Probes clientProbes = m_restarts.probes(m_settings->configDir());
    if (m_clients) {
        clientProbes.programFolders = {m_clients->programFolder()};
        clientProbes.createSettingsCheck = [this](const Torrent::Client::ClientConfig&) {
            return std::make_unique<TestSupport::ScriptedSettingsCheck>(m_unsafeSetting, settingsCheckDelayMs);
        };
    }
    m_model = std::make_unique<MvpCore::MainModel>(&m_dialogs, &m_browser, Core::ServiceApi(), clientProbes);
    if (m_clients)
        m_model->clientModel()->setClientType(Torrent::Client::QBittorrentClient);
    ConnectionKeeper::Probes keeperProbes;
    keeperProbes.clock = m_clock;
    keeperProbes.random = [this] { return m_random; };
    keeperProbes.networkEvents = std::move(events);
    keeperProbes.knownHostsPath = m_settings->configDir() + QStringLiteral("/known_hosts");
    m_keeper = std::make_unique<ConnectionKeeper>(m_model.get(), m_servers.get(), keeperProbes);
    connect(m_keeper.get(), &ConnectionKeeper::stateChanged, this,
            [this](const ConnectionState& state) { m_states << state; });
    connect(m_keeper.get(), &ConnectionKeeper::serverChosen, this, [this](int row) { m_chosen << row; });
    // The kill switch holds from the first moment.
    QVERIFY(!engineAllowed());
}

bool TestConnectionKeeper::waitForState(ConnectionState::Phase phase, int attempt, int timeoutMs)
{
    return TestSupport::waitUntil(
        [&] {
            const ConnectionState state = m_keeper->state();
            return state.phase == phase && (attempt < 0 || state.attempt == attempt);
        },
        timeoutMs);
}

QString TestConnectionKeeper::describeStates() const
{
    return TestSupport::describeStates(m_states);
}

void TestConnectionKeeper::backoffFollowsTheClock_data()
{
    QTest::addColumn<double>("random");
    QTest::newRow("no jitter") << 0.0;
    QTest::newRow("half the jitter") << 0.5;
    QTest::newRow("nearly all the jitter") << 0.999;
}

// A server that stays down: every retry waits 1, 2, 4 ... seconds, at most a minute, each
// shortened by the jitter, and each starts exactly one SSH connection.
void TestConnectionKeeper::backoffFollowsTheClock()
{
    QFETCH(double, random);
    ClosingServer down;
    QVERIFY(down.start());
    makeKeeper({server("Down", down.port())}, ConnectionModel::Manual);
    m_random = random;
    m_keeper->connectTo(0);
    QCOMPARE(m_keeper->state().phase, ConnectionState::Connecting);
    const QList<int> fullDelays{1000, 2000, 4000, 8000, 16000, 32000, 60000, 60000};
    for (int attempt = 1; attempt <= fullDelays.size(); ++attempt) {
        QVERIFY2(waitForState(ConnectionState::Reconnecting, attempt), qPrintable(describeStates()));
        QCOMPARE(down.connectionCount(), attempt);
        QCOMPARE(m_keeper->state().serverName, QStringLiteral("Down"));
        const int full = fullDelays.at(attempt - 1);
        const QList<int> waits = m_clock->runningIntervals();
        QCOMPARE(waits, QList<int>{MvpCore::ReconnectBackoff::delayMs(attempt, random)});
        QVERIFY(waits.first() <= full && waits.first() >= full * 8 / 10);
        QVERIFY(!engineAllowed());
        // Nothing is tried before the wait is over.
        QTest::qWait(100);
        QCOMPARE(down.connectionCount(), attempt);
        QVERIFY(m_clock->fireNext());
    }
    QVERIFY(TestSupport::waitUntil([&] { return down.connectionCount() == fullDelays.size() + 1; }, tunnelWaitMs));
    QCOMPARE(m_chosen, QList<int>{0});
}

void TestConnectionKeeper::failover_data()
{
    QTest::addColumn<int>("selection");
    QTest::addColumn<QList<int>>("chosen");
    QTest::newRow("automatic: the next-fastest after two failed attempts")
        << int(ConnectionModel::Automatic) << QList<int>{0, 1, 2};
    QTest::newRow("manual: the user's server") << int(ConnectionModel::Manual) << QList<int>{0};
}

void TestConnectionKeeper::failover()
{
    QFETCH(int, selection);
    QFETCH(QList<int>, chosen);
    ClosingServer first;
    ClosingServer second;
    QVERIFY(first.start());
    QVERIFY(second.start());
    makeKeeper({server("First", first.port()), server("Second", second.port()), server("Good", m_ssh.sshPort())},
               ConnectionModel::ServerSelection(selection));
    // Measured fastest first, as listed.
    for (int row = 0; row < 3; ++row)
        QVERIFY(m_meters.report(row, 10 * (row + 1)));
    m_keeper->startWithStoredChoice();
    QCOMPARE(m_keeper->state().serverName, QStringLiteral("First"));
    for (int attempt = 1; attempt <= 4; ++attempt) {
        QVERIFY2(waitForState(ConnectionState::Reconnecting, attempt), qPrintable(describeStates()));
        QVERIFY(m_clock->fireNext());
    }
    if (selection == ConnectionModel::Automatic) {
        QVERIFY2(waitForState(ConnectionState::Protected), qPrintable(describeStates()));
        QCOMPARE(m_keeper->state().serverName, QStringLiteral("Good"));
        QCOMPARE(first.connectionCount(), 2);
        QCOMPARE(second.connectionCount(), 2);
        QVERIFY(engineAllowed());
        QCOMPARE(m_settings->storedConnection().serverRow, 2);
        QCOMPARE(m_servers->currentServerRow(), 2);
    } else {
        QVERIFY2(waitForState(ConnectionState::Reconnecting, 5), qPrintable(describeStates()));
        QCOMPARE(m_keeper->state().serverName, QStringLiteral("First"));
        QCOMPARE(first.connectionCount(), 5);
        QCOMPARE(second.connectionCount(), 0);
        QCOMPARE(m_settings->storedConnection().serverRow, 0);
    }
    QCOMPARE(m_chosen, chosen);
}

// Latencies older than ten minutes are measured again before a failover picks by them.
void TestConnectionKeeper::oldMeasurementIsRenewedBeforeFailover()
{
    ClosingServer first;
    ClosingServer second;
    QVERIFY(first.start());
    QVERIFY(second.start());
    makeKeeper({server("First", first.port()), server("Second", second.port()), server("Good", m_ssh.sshPort())},
               ConnectionModel::Automatic);
    for (int row = 0; row < 3; ++row)
        QVERIFY(m_meters.report(row, 10 * (row + 1)));
    m_keeper->startWithStoredChoice();
    QVERIFY2(waitForState(ConnectionState::Reconnecting, 1), qPrintable(describeStates()));
    // The first retry falls due on the way; the clock then stands eleven minutes later.
    m_clock->advance(11 * 60 * 1000);
    QVERIFY2(waitForState(ConnectionState::Reconnecting, 2), qPrintable(describeStates()));
    const qsizetype metersBefore = m_meters.meters.size();
    QVERIFY(m_clock->fireNext());
    // Measuring, not connecting.
    QCOMPARE(m_meters.meters.size(), metersBefore + 3);
    QTest::qWait(300);
    QCOMPARE(first.connectionCount(), 2);
    QCOMPARE(second.connectionCount(), 0);
    QCOMPARE(m_keeper->state().phase, ConnectionState::Reconnecting);
    // By the new latencies "Good" comes after "First"; by the old ones "Second" would.
    QVERIFY(m_meters.report(0, 10));
    QVERIFY(m_meters.report(1, 30));
    QVERIFY(m_meters.report(2, 20));
    QVERIFY2(waitForState(ConnectionState::Protected), qPrintable(describeStates()));
    QCOMPARE(m_keeper->state().serverName, QStringLiteral("Good"));
    QCOMPARE(second.connectionCount(), 0);
    QCOMPARE(m_chosen, (QList<int>{0, 2}));
}

void TestConnectionKeeper::wakingFromSleepRetriesAtOnce()
{
    ClosingServer down;
    QVERIFY(down.start());
    auto events = std::make_shared<Sys::NetworkEvents>();
    QVERIFY(events->watchesSleep());
    makeKeeper({server("Down", down.port())}, ConnectionModel::Manual, true, events);
    m_keeper->connectTo(0);
    QVERIFY2(waitForState(ConnectionState::Reconnecting, 1), qPrintable(describeStates()));
    QCOMPARE(down.connectionCount(), 1);
    QCOMPARE(m_clock->nextDueInMs(), qint64(1000));
    QVERIFY2(m_bus.announceSleep(false), qPrintable(m_bus.errorString()));
    // The clock stands still: the attempt comes from the waking alone.
    QVERIFY(TestSupport::waitUntil([&] { return down.connectionCount() == 2; }, tunnelWaitMs));
    QVERIFY2(waitForState(ConnectionState::Reconnecting, 2), qPrintable(describeStates()));
}

// Without the tunnel the client goes to the server's own proxy: protected while that proxy
// answers the greeting, and checked again and again, since nothing else would notice it go.
void TestConnectionKeeper::standardLevelIsProtectedWhileTheProxyAnswers()
{
    ClosingServer noProxy;
    QVERIFY(noProxy.start());
    makeKeeper({TempProgramSettings::server("Proxy", "127.0.0.1", m_ssh.sshPort(), SshFixture::socksPort),
                TempProgramSettings::server("No proxy", "127.0.0.1", m_ssh.sshPort(), noProxy.port())},
               ConnectionModel::Manual, /*useTunnel=*/false);
    m_keeper->connectTo(0);
    QVERIFY2(waitForState(ConnectionState::Protected), qPrintable(describeStates()));
    QVERIFY(engineAllowed());
    QVERIFY(!HollowwayAdapter::instance()->isStarted());
    QCOMPARE(m_clock->runningIntervals(), QList<int>{ConnectionKeeper::proxyCheckIntervalMs});
    QVERIFY(m_clock->fireNext());
    QTest::qWait(300);
    QCOMPARE(m_keeper->state().phase, ConnectionState::Protected);

    m_keeper->connectTo(1);
    QVERIFY2(waitForState(ConnectionState::Reconnecting, 1), qPrintable(describeStates()));
    QVERIFY(!engineAllowed());
    QCOMPARE(noProxy.connectionCount(), 1);
    QVERIFY(TestSupport::childrenNamed(QCoreApplication::applicationPid(), "ssh").isEmpty());
}

void TestConnectionKeeper::swarmAddressIsJudged_data()
{
    using Source = MvpCore::SwarmAddressJudge::Source;
    QTest::addColumn<QString>("exitAddress");
    QTest::addColumn<int>("source");
    QTest::addColumn<QString>("seen");
    QTest::addColumn<bool>("exposed");

    const QString exit = QStringLiteral("198.19.11.2");
    // 127.0.0.1 is an address of every machine.
    QTest::newRow("tracker says the exit") << exit << int(Source::Tracker) << exit << false;
    QTest::newRow("tracker says an own address") << exit << int(Source::Tracker) << "127.0.0.1" << true;
    QTest::newRow("one peer says an own address") << exit << int(Source::Peer) << "127.0.0.1" << false;
    QTest::newRow("vote settles on another address") << exit << int(Source::Vote) << "203.0.113.9" << true;
    QTest::newRow("no exit: tracker says another address") << QString() << int(Source::Tracker) << "203.0.113.9"
                                                            << false;
    QTest::newRow("no exit: vote settles on an own address") << QString() << int(Source::Vote) << "127.0.0.1"
                                                             << true;
}

// While protected, what the swarm reports decides: an own address or another than the exit
// stops everything and holds the engine, with the address for the user; the expected one is
// kept for the connection page.
void TestConnectionKeeper::swarmAddressIsJudged()
{
    QFETCH(QString, exitAddress);
    QFETCH(int, source);
    QFETCH(QString, seen);
    QFETCH(bool, exposed);
    UserSettings::Server good = server("Good", m_ssh.sshPort());
    good.exitAddress = exitAddress;
    makeKeeper({good}, ConnectionModel::Manual);
    m_keeper->connectTo(0);
    QVERIFY2(waitForState(ConnectionState::Protected), qPrintable(describeStates()));
    QVERIFY(engineAllowed());
    QVERIFY(m_keeper->swarmAddress().isEmpty());

    emit m_model->clientModel()->swarmAddressReported(seen, MvpCore::SwarmAddressJudge::Source(source));
    if (exposed) {
        QCOMPARE(m_keeper->state().phase, ConnectionState::Stopped);
        QCOMPARE(m_keeper->state().reason, ConnectionState::AddressExposed);
        QCOMPARE(m_keeper->state().detail, seen);
        QCOMPARE(m_keeper->state().serverName, QStringLiteral("Good"));
        QVERIFY(!engineAllowed());
        QVERIFY(m_keeper->swarmAddress().isEmpty());
        QVERIFY2(ConnectionStateText::sentence(m_keeper->state()).contains(seen),
                 qPrintable(ConnectionStateText::sentence(m_keeper->state())));
        // The tunnel goes too, and nothing comes back by itself.
        QVERIFY(TestSupport::waitUntil(
            [] { return TestSupport::childrenNamed(QCoreApplication::applicationPid(), "ssh").isEmpty(); }, 15000));
        QVERIFY(m_clock->runningIntervals().isEmpty());
    } else {
        QCOMPARE(m_keeper->state().phase, ConnectionState::Protected);
        QVERIFY(engineAllowed());
        QCOMPARE(m_keeper->swarmAddress(), source == int(MvpCore::SwarmAddressJudge::Source::Peer) ? QString() : seen);
    }
}

// An external client that the connection's start starts on the privacy copy: Protected only
// once its settings have been read back from it; a client that reports another setting stops
// the connection with that setting named, and is itself ended.
void TestConnectionKeeper::externalClientCountsOnceReadBack_data()
{
    QTest::addColumn<bool>("useTunnel");
    QTest::addColumn<QString>("unsafeSetting");
    QTest::newRow("tunnel, verified") << true << QString();
    QTest::newRow("tunnel, unsafe") << true << QStringLiteral("dht");
    QTest::newRow("standard, verified") << false << QString();
    QTest::newRow("standard, unsafe") << false << QStringLiteral("proxy_ip");
}

void TestConnectionKeeper::externalClientCountsOnceReadBack()
{
    QFETCH(bool, useTunnel);
    QFETCH(QString, unsafeSetting);
    m_clients = std::make_unique<TestSupport::FakeClients>(m_settings->home());
    QVERIFY(m_clients->install(Torrent::Client::QBittorrentClient, "[Network]\nProxy\\Type=None\n"));
    m_unsafeSetting = unsafeSetting;
    makeKeeper({TempProgramSettings::server("Proxy", "127.0.0.1", m_ssh.sshPort(), SshFixture::socksPort)},
               ConnectionModel::Manual, useTunnel);
    bool protectedBeforeReadBack = false;
    connect(m_keeper.get(), &ConnectionKeeper::stateChanged, this, [&](const ConnectionState& state) {
        protectedBeforeReadBack = protectedBeforeReadBack
            || (state.phase == ConnectionState::Protected && m_model->isClientCheckPending());
    });
    if (!unsafeSetting.isEmpty())
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("does not run with the privacy settings"));

    // The home, and so the list of started fake clients, is shared by the rows.
    const qsizetype earlier = m_clients->startedPids().size();
    m_keeper->connectTo(0);
    QVERIFY(TestSupport::waitUntil([&] { return m_clients->startedPids().size() == earlier + 1; }, tunnelWaitMs));
    const int client = m_clients->startedPids().constLast();
    if (unsafeSetting.isEmpty()) {
        QVERIFY2(waitForState(ConnectionState::Protected), qPrintable(describeStates()));
        QVERIFY(!protectedBeforeReadBack);
        QVERIFY(TestSupport::processAlive(client));
        return;
    }
    QVERIFY2(waitForState(ConnectionState::Stopped), qPrintable(describeStates()));
    QCOMPARE(m_keeper->state().reason, ConnectionState::ClientUnsafe);
    QCOMPARE(m_keeper->state().detail, unsafeSetting);
    for (const ConnectionState& state : std::as_const(m_states))
        QVERIFY2(state.phase != ConnectionState::Protected, qPrintable(describeStates()));
    QVERIFY(TestSupport::waitUntil([&] { return !TestSupport::processAlive(client); }, 10000));
    QVERIFY(TestSupport::waitUntil([] { return !HollowwayAdapter::instance()->isStarted(); }, tunnelWaitMs));
}

QTEST_GUILESS_MAIN(TestConnectionKeeper)
#include "tst_connectionkeeper.moc"
