// The connection as the user meets it: the main presenter with its keeper and the real tunnel
// (sshd and its proxy on loopback, servers that are down or hang), the service stand-in for
// sign-ins, test views for the window and the tray, the dialog seam answered by the test and
// a clock the test drives. Holds the tunnel ports.
#include "core/applicationsettings.h"
#include "core/servertablemodel.h"
#include "core/usersettings.h"
#include "mvpcore/clientmodel.h"
#include "mvpcore/connectionkeeper.h"
#include "mvpcore/connectionpresenter.h"
#include "mvpcore/hollowwayadapter.h"
#include "mvpcore/mainmodel.h"
#include "mvpcore/mainpresenter.h"

#include "support/processes.h"
#include "support/closingserver.h"
#include "support/files.h"
#include "support/manualclock.h"
#include "support/presenterdependencies.h"
#include "support/recordingrestarts.h"
#include "support/recordingurlopener.h"
#include "support/scripteddialogs.h"
#include "support/scriptedlagmeter.h"
#include "support/servicefixture.h"
#include "support/sshfixture.h"
#include "support/statesequence.h"
#include "support/tempprogramsettings.h"
#include "support/testwindow.h"
#include "support/waits.h"

#include <QAction>
#include <QCoreApplication>
#include <QFile>
#include <QHostAddress>
#include <QTest>

#include <memory>
#include <utility>

using Core::ApplicationSettings;
using Core::UserSettings;
using MvpCore::ConnectionKeeper;
using MvpCore::ConnectionModel;
using MvpCore::ConnectionState;
using MvpCore::IDialogs;
using MvpCore::IMainView;
using MvpCore::MainPresenter;
using TestSupport::ClosingServer;
using TestSupport::ScriptedDialogs;
using TestSupport::ServiceFixture;
using TestSupport::SshFixture;
using TestSupport::TempProgramSettings;

namespace {

// Upper bound for every wait on the tunnel: the default of waitForPhase, the wait for the host-key
// question and the waits on connection counts.
constexpr int tunnelWaitMs = 30000;
const QString accountName = QStringLiteral("flow-keeper");
const QString accountPassword = QStringLiteral("flow-keeper-pässword");

// The stored account: the SSH fixture's user with its password, or the given one, plus the service
// account's name and the digest of accountPassword. refusedLoginIsRenewedOnce passes a wrong SSH
// password so that the server refuses the first login.
UserSettings::Account account(const QString& sshPassword = SshFixture::password())
{
    return {SshFixture::user(), sshPassword, accountName, Core::ServiceApi::passwordDigest(accountPassword),
            QString()};
}

// Counts this process's child processes named "ssh". It is 1 while one session is up, and cleanup
// waits for 0 before the next test.
int sshChildren()
{
    return int(TestSupport::childrenNamed(QCoreApplication::applicationPid(), "ssh").size());
}

// Host lookups that the test answers when it likes.
struct HeldLookups
{
    QStringList hosts;
    QList<int> ids;
    // Never answers. It records the host and returns a new id: 7000 for the first call, 7001 for
    // the second, and so on. The test answers later by building a QHostInfo with that id.
    int hold(const QString& host)
    {
        hosts << host;
        ids << 7000 + int(ids.size());
        return ids.last();
    }
};

} // namespace

// Each test writes settings with store, then builds the presenter with makePresenter. init gives
// every test a fresh window, dialogs and clock, and cleanup tears down the presenter and waits
// until no ssh child remains.
class TestConnectionFlow : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void cleanup();

    void droppedSessionReconnectsQuietly();
    void serverDownAcrossLogoutAndLogin();
    void deliberateStopsAreSilent_data();
    void deliberateStopsAreSilent();
    void refusedLoginIsRenewedOnce_data();
    void refusedLoginIsRenewedOnce();
    void changedHostKeyIsAsked_data();
    void changedHostKeyIsAsked();
    void publishedKeyIsPinned_data();
    void publishedKeyIsPinned();

private:
    // Must run before makePresenter, since the presenter reads these settings when it is built.
    void store(const QList<UserSettings::Server>& servers, ConnectionModel::ServerSelection selection,
               const UserSettings::Account& stored = account());
    void makePresenter();
    ConnectionKeeper* keeper() const { return m_presenter->keeper(); }
    // Polls the keeper's state. It returns false if the phase is not reached within timeoutMs.
    bool waitForPhase(ConnectionState::Phase phase, int timeoutMs = tunnelWaitMs);
    bool waitForHostKeyQuestion();
    // The question asked about the key the server showed.
    void verifyQuestion(SshFixture::HostKey shown, bool pinned);
    QString describeStates() const;
    // The stand-in's sign-ins for the tunnel's login, as opposed to the periodic account
    // requests, which carry the encryption level.
    int renewedSignIns();
    // Only tray messages with the Critical icon, so the informational "Connection restored" does
    // not count as an error.
    QList<TestSupport::TestMainView::TrayMessage> criticalMessages() const;

    SshFixture m_ssh;
    ServiceFixture m_service;
    std::unique_ptr<TempProgramSettings> m_settings;
    std::unique_ptr<TestSupport::TestWindow> m_window;
    std::unique_ptr<ScriptedDialogs> m_dialogs;
    TestSupport::RecordingUrlOpener m_browser;
    TestSupport::RecordingRestarts m_restarts;
    TestSupport::ScriptedLagMeters m_meters;
    // Shared with the keeper through its probes. A retry waits on this clock and happens only when
    // the test fires it.
    std::shared_ptr<TestSupport::ManualClock> m_clock;
    // The server table's lookups and the tunnel's.
    HeldLookups m_lookups;
    HeldLookups m_tunnelLookups;
    // sshd shows the impostor's key.
    bool m_impostor = false;
    // Declared last, so it is destroyed before the dialogs, browser, restarts and meters whose
    // addresses it holds.
    std::unique_ptr<MainPresenter> m_presenter;
};

void TestConnectionFlow::initTestCase()
{
    QVERIFY2(m_ssh.start(), qPrintable(m_ssh.errorString()));
    QVERIFY2(m_service.start(), qPrintable(m_service.errorString()));
    // One home for all tests: the tunnel library keeps its private folder, made on first use
    // in the home's runtime folder, for the rest of the process.
    m_settings = std::make_unique<TempProgramSettings>();
    QVERIFY(m_settings->isValid());
    // The service's CA goes into the shared config folder once, for all tests.
    QVERIFY(m_service.installCa(m_settings->configDir()));
}

void TestConnectionFlow::cleanupTestCase()
{
    m_settings.reset();
}

void TestConnectionFlow::init()
{
    // Fresh views and a fresh dialog script for each test, so request and message counts start
    // from zero.
    m_window = std::make_unique<TestSupport::TestWindow>();
    m_dialogs = std::make_unique<ScriptedDialogs>();
    m_restarts = {};
    m_meters = {};
    // Reset lookups, so held ids start again at 7000.
    m_lookups = {};
    m_tunnelLookups = {};
    m_clock = std::make_shared<TestSupport::ManualClock>();
    // Every test starts with no recorded host key. changedHostKeyIsAsked relies on its own first
    // connection recording the genuine key.
    QFile::remove(m_settings->configDir() + QStringLiteral("/known_hosts"));
}

void TestConnectionFlow::cleanup()
{
    // The presenter goes before the window because it was given the window's main view. Then up to
    // 15 seconds are allowed for its ssh processes to end.
    m_presenter.reset();
    m_window.reset();
    QVERIFY(TestSupport::waitUntil([] { return sshChildren() == 0; }, 15000));
    // Also after a failed test: the next one meets the server with its own key.
    if (std::exchange(m_impostor, false))
        QVERIFY2(m_ssh.restartWith(SshFixture::HostKey::Genuine), qPrintable(m_ssh.errorString()));
}

void TestConnectionFlow::store(const QList<UserSettings::Server>& servers, ConnectionModel::ServerSelection selection,
                               const UserSettings::Account& stored)
{
    // Selected-server tests need the built-in client and the tunnel. Tray notifications and
    // connection errors are on so that messages can be checked.
    QVERIFY(m_settings->storeUserSettings(servers, stored));
    ApplicationSettings::GeneralParams general = ApplicationSettings::instance()->generalParams();
    general.useBuiltinClient = true;
    general.useTunnel = true;
    general.launchAtStartup = false;
    general.showTrayNotifications = true;
    general.showConnectionErrors = true;
    general.updateMode = 2;
    QVERIFY(m_settings->storeGeneral(general));
    QVERIFY(m_settings->storeClient(0, true));
    // Row 0 of the stored servers is the connection, and selection decides whether it is used
    // directly (Manual) or the user is asked (AskAtStartup).
    QVERIFY(m_settings->storeConnection(selection, 0));
    ApplicationSettings::MiscParams misc = ApplicationSettings::instance()->miscParams();
    // Keeps first-run handling out of the presenter's start.
    misc.firstRun = false;
    ApplicationSettings::instance()->setMiscParams(misc);
    QVERIFY(ApplicationSettings::instance()->write());
    // Clears any client choice left on the test window by an earlier test.
    m_window->client.selected = Torrent::Client::UndefinedClient;
}

void TestConnectionFlow::makePresenter()
{
    MainPresenter::Dependencies deps = TestSupport::presenterDependencies(
        m_dialogs.get(), &m_browser, m_service.baseUrl(), *m_settings, &m_meters, &m_restarts);
    // Server-table lookups are held and never answered in these tests.
    deps.connectionProbes.lookupHost = [this](const QString& host, ConnectionModel*) { return m_lookups.hold(host); };
    deps.keeperProbes.clock = m_clock;
    // A fixed value for the keeper's random draws, so timings repeat from run to run.
    deps.keeperProbes.random = [] { return 0.0; };
    // The main model takes this adapter, and frees it when it goes.
    HollowwayAdapter::instance()->setHostLookup(
        [this](const QString& host, HollowwayAdapter*) { return m_tunnelLookups.hold(host); });
    // Built last, after the adapter's lookup is hooked, because construction already starts the
    // tunnel. deliberateStopsAreSilent sees the tunnel's lookup right after this call.
    m_presenter = std::make_unique<MainPresenter>(&m_window->main, std::move(deps));
}

bool TestConnectionFlow::waitForPhase(ConnectionState::Phase phase, int timeoutMs)
{
    return TestSupport::waitUntil([&] { return keeper()->state().phase == phase; }, timeoutMs);
}

void TestConnectionFlow::verifyQuestion(SshFixture::HostKey shown, bool pinned)
{
    // Exactly one dialog: a host-key question titled with the app name, naming the server and the
    // fingerprint of the key shown, with the main view as parent.
    QCOMPARE(m_dialogs->requests().size(), 1);
    const ScriptedDialogs::Request asked = m_dialogs->requests().first();
    QCOMPARE(asked.kind, ScriptedDialogs::Kind::HostKey);
    QCOMPARE(asked.title, QStringLiteral("Corvalis"));
    QCOMPARE(asked.text, QStringLiteral("Good ") + m_ssh.hostKeyFingerprint(shown));
    QCOMPARE(asked.pinned, pinned);
    QCOMPARE(asked.parent, m_window->main.viewSignals());
}

bool TestConnectionFlow::waitForHostKeyQuestion()
{
    return TestSupport::waitUntil([&] { return !m_dialogs->requests().isEmpty(); }, tunnelWaitMs);
}

QString TestConnectionFlow::describeStates() const
{
    return TestSupport::describeStates(m_window->main.connectionStates);
}

int TestConnectionFlow::renewedSignIns()
{
    int count = 0;
    for (const ServiceFixture::LoginAttempt& attempt : m_service.loginAttempts()) {
        if (attempt.account == accountName && !attempt.fields.contains(QStringLiteral("enc_level")))
            ++count;
    }
    return count;
}

QList<TestSupport::TestMainView::TrayMessage> TestConnectionFlow::criticalMessages() const
{
    QList<TestSupport::TestMainView::TrayMessage> found;
    // Collects the tray messages in the order shown.
    for (const TestSupport::TestMainView::TrayMessage& message : m_window->main.trayMessages) {
        if (message.icon == IMainView::Critical)
            found << message;
    }
    return found;
}

// The server's end of the session is killed: the window and the tray say that the program
// reconnects, without an error, the engine is held, and the next attempt restores it all.
void TestConnectionFlow::droppedSessionReconnectsQuietly()
{
    // One server at sshd's port, chosen directly, so the connection comes up without questions.
    store({TempProgramSettings::server("Good", "127.0.0.1", m_ssh.sshPort())}, ConnectionModel::Manual);
    makePresenter();
    QVERIFY2(waitForPhase(ConnectionState::Protected), qPrintable(describeStates()));
    MvpCore::ClientModel* clientModel = m_presenter->model()->clientModel();
    QVERIFY(clientModel->isEngineAllowed());
    QCOMPARE(m_window->main.connectionStates.constLast().phase, ConnectionState::Protected);
    // Only messages after the drop count from here on.
    m_window->main.trayMessages.clear();

    // dropConnections returns how many sessions it ended. At least one must have been up.
    QVERIFY(m_ssh.dropConnections() > 0);
    QVERIFY2(waitForPhase(ConnectionState::Reconnecting), qPrintable(describeStates()));
    const ConnectionState shown = m_window->main.connectionStates.last();
    QCOMPARE(shown.phase, ConnectionState::Reconnecting);
    QCOMPARE(shown.attempt, 1);
    QCOMPARE(MvpCore::ConnectionStateText::toolTip(shown, m_window->main.appName),
             QStringLiteral("Corvalis\nReconnecting to Good, attempt 1"));
    QCOMPARE(MvpCore::ConnectionStateText::pill(shown), QStringLiteral("Reconnecting..."));
    QVERIFY(!clientModel->isEngineAllowed());
    QVERIFY(m_window->main.trayMessages.isEmpty());
    QVERIFY(m_dialogs->requests().isEmpty());

    // Fires the pending retry. Without it the keeper stays Reconnecting.
    QVERIFY(m_clock->fireNext());
    QVERIFY2(waitForPhase(ConnectionState::Protected), qPrintable(describeStates()));
    QVERIFY(clientModel->isEngineAllowed());
    QCOMPARE(m_window->main.trayMessages.size(), 1);
    QCOMPARE(m_window->main.trayMessages.first().title, QStringLiteral("Connection restored"));
    QCOMPARE(m_window->main.trayMessages.first().text, QStringLiteral("Protected through Good"));
    QCOMPARE(m_window->main.trayMessages.first().icon, IMainView::Information);
    QVERIFY(m_dialogs->requests().isEmpty());
    // The reconnected session's ssh replaces the old one, so there is exactly one.
    QCOMPARE(sshChildren(), 1);
}

// A server that stays down while the user signs out and in again: one SSH connection per
// attempt, at the pace of the backoff, however often its sessions end.
void TestConnectionFlow::serverDownAcrossLogoutAndLogin()
{
    // Nothing ever comes up through this server. The test only counts the connections it receives.
    ClosingServer down;
    QVERIFY(down.start());
    const QList<UserSettings::Server> servers{TempProgramSettings::server("Down", "127.0.0.1", down.port())};
    store(servers, ConnectionModel::Manual);
    makePresenter();
    QVERIFY2(waitForPhase(ConnectionState::Reconnecting), qPrintable(describeStates()));
    // The first attempt made one connection before the keeper went Reconnecting.
    QCOMPARE(down.connectionCount(), 1);

    // Storing an empty account and announcing it is a logout. The keeper is Disconnected at once,
    // with no wait.
    QVERIFY(m_settings->storeUserSettings(servers, {}));
    emit m_window->main.viewSignals()->userAccountUpdated();
    QCOMPARE(keeper()->state().phase, ConnectionState::Disconnected);
    // Signing in again starts counting attempts at 1, with the second connection to the server.
    QVERIFY(m_settings->storeUserSettings(servers, account()));
    emit m_window->main.viewSignals()->userAccountUpdated();
    QVERIFY(TestSupport::waitUntil([&] { return keeper()->state().attempt == 1 && down.connectionCount() == 2; },
                                   tunnelWaitMs));
    // Without the clock nothing more is tried, however long.
    QTest::qWait(3000);
    QCOMPARE(down.connectionCount(), 2);
    // Each fire of the single pending retry gives one more attempt and one more connection:
    // attempt 2 brings the count to 3, and attempt 4 to 5. The 300 ms pause would let a stray
    // extra connection show up.
    for (int attempt = 2; attempt <= 4; ++attempt) {
        QCOMPARE(m_clock->runningIntervals().size(), 1);
        QVERIFY(m_clock->fireNext());
        QVERIFY2(TestSupport::waitUntil([&] { return keeper()->state().attempt == attempt; }, tunnelWaitMs),
                 qPrintable(describeStates()));
        QTest::qWait(300);
        QCOMPARE(down.connectionCount(), attempt + 1);
    }
    QVERIFY(criticalMessages().isEmpty());
}

void TestConnectionFlow::deliberateStopsAreSilent_data()
{
    // Nine rows: each stop at each of the three moments.
    QTest::addColumn<QString>("stop"); // logout, switch, exit
    QTest::addColumn<QString>("when"); // lookup, connecting, connected
    for (const char* stop : {"logout", "switch", "exit"}) {
        for (const char* when : {"lookup", "connecting", "connected"})
            QTest::addRow("%s while %s", stop, when) << QString(stop) << QString(when);
    }
}

// Logout, another server and Exit, while the server's name is looked up, while the session
// comes up and once it is up: no error, no reconnection, and no SSH session afterwards for
// the server left (the switch's new server has its own, and only that).
void TestConnectionFlow::deliberateStopsAreSilent()
{
    QFETCH(QString, stop);
    QFETCH(QString, when);
    // Holds connections without the session coming up. In the "connecting" rows the first server's
    // port points here.
    ClosingServer hanging(/*holding=*/true);
    QVERIFY(hanging.start());
    UserSettings::Server first = TempProgramSettings::server("First", "127.0.0.1", m_ssh.sshPort());
    // Resolved through the tunnel's held lookup, which stays unanswered until the test answers it.
    if (when == QLatin1String("lookup"))
        first.address = QUrl(QStringLiteral("slow.test"));
    else if (when == QLatin1String("connecting"))
        first.port = hanging.port();
    // Second sits at sshd and is the target of "switch".
    const QList<UserSettings::Server> servers{first, TempProgramSettings::server("Second", "127.0.0.1", m_ssh.sshPort())};
    store(servers, ConnectionModel::Manual);
    makePresenter();
    HollowwayAdapter* adapter = HollowwayAdapter::instance();
    if (when == QLatin1String("lookup")) {
        // Construction has already asked once for slow.test, and the adapter is still starting.
        QCOMPARE(m_tunnelLookups.hosts, QStringList{"slow.test"});
        QVERIFY(adapter->isStarting());
    } else if (when == QLatin1String("connecting")) {
        QVERIFY(TestSupport::waitUntil([&] { return hanging.connectionCount() == 1; }, tunnelWaitMs));
    } else {
        QVERIFY2(waitForPhase(ConnectionState::Protected), qPrintable(describeStates()));
    }
    QCOMPARE(keeper()->state().serverName, QStringLiteral("First"));
    // Later checks look only at states shown after the stop.
    const qsizetype statesBefore = m_window->main.connectionStates.size();

    if (stop == QLatin1String("logout")) {
        QVERIFY(m_settings->storeUserSettings(servers, {}));
        emit m_window->main.viewSignals()->userAccountUpdated();
    } else if (stop == QLatin1String("switch")) {
        m_window->main.connectionPoints.at(1)->trigger();
    } else {
        // After Exit no keeper exists, so keeper() is called below only in the logout and switch
        // branches.
        m_presenter.reset();
    }
    // The name's answer arrives after all: it starts nothing.
    if (when == QLatin1String("lookup") && m_presenter) {
        // Answers with the first held id and a loopback address, and only while the presenter
        // still exists.
        QHostInfo late(m_tunnelLookups.ids.first());
        late.setAddresses({QHostAddress(QStringLiteral("127.0.0.1"))});
        HollowwayAdapter::instance()->hostLookedUp(late);
    }

    if (stop == QLatin1String("switch")) {
        QVERIFY2(waitForPhase(ConnectionState::Protected), qPrintable(describeStates()));
        QCOMPARE(keeper()->state().serverName, QStringLiteral("Second"));
        // The switch is saved as row 1, and the menu shows it checked.
        QCOMPARE(m_settings->storedConnection().serverRow, 1);
        QVERIFY(m_window->main.connectionPoints.at(1)->isChecked());
        QVERIFY(m_restarts.launches.isEmpty());
    } else {
        QVERIFY(TestSupport::waitUntil([] { return sshChildren() == 0; }, 15000));
    }
    // Gives a late session or reconnection time to appear before counting.
    QTest::qWait(1500);
    QCOMPARE(sshChildren(), stop == QLatin1String("switch") ? 1 : 0);
    QVERIFY(m_dialogs->requests().isEmpty());
    QVERIFY(criticalMessages().isEmpty());
    // No Reconnecting state may appear after a deliberate stop.
    for (qsizetype i = statesBefore; i < m_window->main.connectionStates.size(); ++i)
        QVERIFY2(m_window->main.connectionStates.at(i).phase != ConnectionState::Reconnecting,
                 qPrintable(describeStates()));
    if (stop == QLatin1String("logout")) {
        QCOMPARE(keeper()->state().phase, ConnectionState::Disconnected);
        // -1 means no timer is pending, so no retry is waiting.
        QCOMPARE(m_clock->nextDueInMs(), qint64(-1));
    }
    // Only the "connecting" rows ever reach the hanging server, and then only once.
    QCOMPARE(hanging.connectionCount(), when == QLatin1String("connecting") ? 1 : 0);
}

void TestConnectionFlow::refusedLoginIsRenewedOnce_data()
{
    QTest::addColumn<bool>("serviceKnowsTheLogin");
    QTest::newRow("the service's login works") << true;
    QTest::newRow("the service's login is refused too") << false;
}

// The server refuses the stored tunnel login: one sign-in at the service for a fresh one,
// one more attempt with it, and no loop when that is refused as well.
void TestConnectionFlow::refusedLoginIsRenewedOnce()
{
    QFETCH(bool, serviceKnowsTheLogin);
    // Each row replaces the account on the service. The service's tunnel login is either the SSH
    // fixture's real password or one sshd also refuses.
    m_service.removeAccount(accountName);
    QVERIFY2(m_service.addAccount({accountName, accountPassword, SshFixture::user(),
                                   serviceKnowsTheLogin ? SshFixture::password() : QStringLiteral("still-refused"),
                                   {QStringLiteral("3")}}),
             qPrintable(m_service.errorString()));
    // Sign-ins build up on the service across tests, so only the difference from here counts.
    const int signInsBefore = renewedSignIns();
    store({TempProgramSettings::server("Good", "127.0.0.1", m_ssh.sshPort())}, ConnectionModel::Manual,
          account(QStringLiteral("refused-password")));
    makePresenter();
    const ConnectionState::Phase end = serviceKnowsTheLogin ? ConnectionState::Protected : ConnectionState::Stopped;
    QVERIFY2(waitForPhase(end), qPrintable(describeStates()));
    // One renewal in both rows: after a second refusal there is no further sign-in.
    QCOMPARE(renewedSignIns() - signInsBefore, 1);
    if (serviceKnowsTheLogin) {
        // The renewed password is in memory and also written out, which is checked through a
        // separate reader of the user conf file.
        QCOMPARE(UserSettings::instance()->account().password, SshFixture::password());
        UserSettings stored;
        stored.open(m_settings->userConfPath());
        QVERIFY(stored.read());
        QCOMPARE(stored.account().password, SshFixture::password());
        QVERIFY(criticalMessages().isEmpty());
        return;
    }
    // The second refusal stops with AuthRefused and exactly one error in the tray.
    QCOMPARE(keeper()->state().reason, ConnectionState::AuthRefused);
    const QList<TestSupport::TestMainView::TrayMessage> errors = criticalMessages();
    QCOMPARE(errors.size(), 1);
    QCOMPARE(errors.first().title, QStringLiteral("Connection stopped"));
    QCOMPARE(errors.first().text, QStringLiteral("The server Good refused the account's tunnel login."));
    // Nothing waits to try again.
    QCOMPARE(m_clock->nextDueInMs(), qint64(-1));
    // Time for any further sign-in to show. The count must stay at one.
    QTest::qWait(2000);
    QCOMPARE(renewedSignIns() - signInsBefore, 1);
    QCOMPARE(sshChildren(), 0);
    QCOMPARE(keeper()->state().phase, ConnectionState::Stopped);
}

void TestConnectionFlow::changedHostKeyIsAsked_data()
{
    QTest::addColumn<bool>("trust");
    QTest::newRow("Disconnect, the default") << false;
    QTest::newRow("Trust the new key") << true;
}

// The server shows another key than the one recorded at the first connection: stopped, no
// failover and no retry, and the user is asked.
void TestConnectionFlow::changedHostKeyIsAsked()
{
    QFETCH(bool, trust);
    store({TempProgramSettings::server("Good", "127.0.0.1", m_ssh.sshPort())}, ConnectionModel::Manual);
    makePresenter();
    // This first connection records the genuine key in the now empty known_hosts.
    QVERIFY2(waitForPhase(ConnectionState::Protected), qPrintable(describeStates()));
    emit m_window->main.viewSignals()->disconnectTriggered();
    QCOMPARE(keeper()->state().reason, ConnectionState::UserRequest);
    // The session must be gone before sshd restarts with the other key.
    QVERIFY(TestSupport::waitUntil([] { return sshChildren() == 0; }, 15000));

    // Set before the restart, so cleanup restores the genuine key even if the restart or later
    // checks fail.
    m_impostor = true;
    QVERIFY2(m_ssh.restartWith(SshFixture::HostKey::Impostor), qPrintable(m_ssh.errorString()));
    // Scripted before connecting. Without a scripted answer, this row expects Disconnect.
    if (trust)
        m_dialogs->answerHostKey(IDialogs::HostKeyAnswer::TrustNewKey);
    emit m_window->main.viewSignals()->connectTriggered();
    QVERIFY2(waitForHostKeyQuestion(), qPrintable(describeStates()));
    // The key on record is not published, so the question is not pinned and offers to trust.
    verifyQuestion(SshFixture::HostKey::Impostor, false);
    if (trust) {
        QVERIFY2(waitForPhase(ConnectionState::Protected), qPrintable(describeStates()));
        QCOMPARE(keeper()->state().serverName, QStringLiteral("Good"));
    } else {
        // Enough time for a retry or failover to start if one were going to.
        QTest::qWait(1500);
        const ConnectionState state = keeper()->state();
        QCOMPARE(state.phase, ConnectionState::Stopped);
        QCOMPARE(state.reason, ConnectionState::HostKeyChanged);
        QCOMPARE(state.serverName, QStringLiteral("Good"));
        QCOMPARE(MvpCore::ConnectionStateText::sentence(state),
                 QStringLiteral("The identity of server Good has changed (new key %1). Someone may be "
                                "intercepting your connection.")
                     .arg(m_ssh.hostKeyFingerprint(SshFixture::HostKey::Impostor)));
        QCOMPARE(m_clock->nextDueInMs(), qint64(-1));
        QCOMPARE(sshChildren(), 0);
    }
    // Asked only once, also after trusting the new key.
    QCOMPARE(m_dialogs->requests().size(), 1);
}

void TestConnectionFlow::publishedKeyIsPinned_data()
{
    QTest::addColumn<bool>("matches");
    QTest::newRow("the server shows the published key") << true;
    QTest::newRow("the server shows another key") << false;
}

// A server list that publishes the server's key: only that key is accepted, and another one
// is refused without an offer to trust it.
void TestConnectionFlow::publishedKeyIsPinned()
{
    QFETCH(bool, matches);
    // AskAtStartup makes the presenter open the server selection first, so the key can be set
    // before connecting.
    store({TempProgramSettings::server("Good", "127.0.0.1", m_ssh.sshPort())}, ConnectionModel::AskAtStartup);
    makePresenter();
    QVERIFY(m_presenter->isSelectingServer());
    Core::ServerTableModel* table = m_presenter->connectionPresenter()->model()->serverTableModel();
    Core::ServerTableModel::ServerInfo server = table->at(0);
    const SshFixture::HostKey published = matches ? SshFixture::HostKey::Genuine : SshFixture::HostKey::Impostor;
    // sshd runs with the genuine key. The mismatch row publishes the impostor's key, so the server
    // shows a key that differs from the published one.
    server.hostKey = QString::fromUtf8(m_ssh.hostPublicKey(published)).trimmed();
    table->setServer(server, 0);
    m_window->connection.row = 0;
    // Applying row 0 starts the connection with the published key.
    emit m_window->connection.viewSignals()->applyPressed();
    if (matches) {
        QVERIFY2(waitForPhase(ConnectionState::Protected), qPrintable(describeStates()));
        return;
    }
    QVERIFY2(waitForHostKeyQuestion(), qPrintable(describeStates()));
    QCOMPARE(keeper()->state().phase, ConnectionState::Stopped);
    QCOMPARE(keeper()->state().reason, ConnectionState::HostKeyRejected);
    // The question names the genuine key the server showed, pinned, so no offer to trust it.
    verifyQuestion(SshFixture::HostKey::Genuine, true);
    QTest::qWait(1000);
    QCOMPARE(sshChildren(), 0);
    // Refused for good: no ssh left and no retry pending.
    QCOMPARE(m_clock->nextDueInMs(), qint64(-1));
    QCOMPARE(keeper()->state().phase, ConnectionState::Stopped);
}

// Creates the application object the presenter and the waits need, then runs every slot above.
QTEST_MAIN(TestConnectionFlow)
#include "tst_connectionflow.moc"
