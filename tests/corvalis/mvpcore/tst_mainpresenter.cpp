// The main presenter through a window of test views, with the service stand-in answering its
// requests, scripted latencies, a clock the test sets and the dialog seam answered by the test.
// No test here opens the tunnel: an external client that is not installed stops every start
// before it, or the client goes without the tunnel.
#include "core/serviceapi.h"
#include "mvpcore/clientmodel.h"
#include "mvpcore/clientpresenter.h"
#include "mvpcore/connectionpresenter.h"
#include "mvpcore/mainmodel.h"
#include "mvpcore/mainpresenter.h"
#include "mvpcore/updatecheckschedule.h"
#include "core/servertablemodel.h"

#include "support/cannedhttpsserver.h"
#include "support/presenterdependencies.h"
#include "support/recordingrestarts.h"
#include "support/recordingurlopener.h"
#include "support/scriptedlagmeter.h"
#include "support/scripteddialogs.h"
#include "support/servicefixture.h"
#include "support/tempprogramsettings.h"
#include "support/testwindow.h"
#include "support/waits.h"

#include <QAction>
#include <QActionGroup>
#include <QRegularExpression>
#include <QTest>
#include <QTimer>

#include <memory>

using Core::ApplicationSettings;
using Core::UserSettings;
using MvpCore::ConnectionModel;
using MvpCore::IDialogs;
using MvpCore::IMainView;
using MvpCore::MainPresenter;
using TestSupport::ScriptedDialogs;
using TestSupport::ServiceFixture;
using TestSupport::TempProgramSettings;
using namespace Torrent::Client;

// Registers the inlay enum as a metatype, which QTest::addColumn and QFETCH need before a data
// column can hold IMainView::Inlay values.
Q_DECLARE_METATYPE(IMainView::Inlay)

namespace {

// The account that initTestCase registers with the service; account(true) stores this name, and
// the service later logs it in each login attempt.
const QString accountName = QStringLiteral("flow-account");
// The password holds a non-ASCII letter, so it passes through passwordDigest and the service's
// login check as more than plain ASCII.
const QString accountPassword = QStringLiteral("flow-pässword");

// Builds the stored account: with withSsh false an empty account, which leaves the settings
// without credentials; with true the SSH user and password, the account name and the digest of the
// password, never the plain password, and an empty last field.
UserSettings::Account account(bool withSsh)
{
    if (!withSsh)
        return {};
    return {"ssh-user", "ssh-pässword", accountName, Core::ServiceApi::passwordDigest(accountPassword), QString()};
}

} // namespace

// Each slot gets fresh temporary settings, a new window of test views and new scripted dialogs
// from init(), while the service started in initTestCase, with its one account, serves every test.
class TestMainPresenter : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void startupFlow_data();
    void startupFlow();
    void automaticChoice_data();
    void automaticChoice();
    void automaticChoiceWaitsForPendingMeasurements();
    void automaticChoiceAtOnceWhenMeasured();
    void manualRow();
    void askAtStartupThenApply();
    void encryptionChange();
    void connectionPointMenu_data();
    void connectionPointMenu();
    void minutesUntilDailyCheck_data();
    void minutesUntilDailyCheck();
    void dailyCheckScheduledByTheClock_data();
    void dailyCheckScheduledByTheClock();
    void updatedMessage();
    void updateCheckAtStart_data();
    void updateCheckAtStart();
    void greetingOnFirstRunOnly();
    void statusMessages_data();
    void statusMessages();
    void serverListAndAccountFromTheService();
    void logoutStopsForGood();
    void declinedEncryptionChangeKeepsTheLevel();
    void tunnelErrorsFollowTheSetting();
    void unusableServersNeverReplaceTheList_data();
    void unusableServersNeverReplaceTheList();
    void storedRowOutsideTheListFallsBackToTheFastest();
    void inactiveSubscriptionIsToldOnce();

private:
    // Three servers on loopback addresses, an account with or without SSH credentials, the
    // wizard finished with `client` (0: the built-in client), no tunnel unless asked.
    void storeSettings(bool credentials, bool wizard, int client, int selection, int row,
                       bool useTunnel = false);
    // Creates the presenter with the fixture's dependencies; the arguments act as the command
    // line, whose first entry is the program name.
    std::unique_ptr<MainPresenter> makePresenter(const QStringList& arguments = {"qvclient"},
                                                 bool startHidden = false);
    // The parameters of the table's row, as the start hands them to the model.
    static MvpCore::MainModel::SshServerParams serverParams(const MainPresenter& presenter, int row);

    // Started once for the whole case; its base URL and certificate back every presenter made
    // here.
    ServiceFixture m_service;
    // Recreated in init() for each test and released in cleanup() after the window.
    std::unique_ptr<TempProgramSettings> m_settings;
    std::unique_ptr<TestSupport::TestWindow> m_window;
    // Recreated per test, so answers scripted and requests recorded in one test never reach the
    // next.
    std::unique_ptr<ScriptedDialogs> m_dialogs;
    TestSupport::RecordingUrlOpener m_browser;
    // Records the relaunches and quits the presenter asks for; cleared in init() so each test
    // counts from zero.
    TestSupport::RecordingRestarts m_restarts;
    // Latencies are reported into these meters row by row; a report of -1 stands for a server that
    // gave no answer.
    TestSupport::ScriptedLagMeters m_meters;
    // The presenter's clock reads this value through makePresenter's lambda, so a test sets it
    // before creating the presenter when the start depends on the time of day.
    QDateTime m_now;
};

void TestMainPresenter::initTestCase()
{
    // A failed start stops the whole case, since every later test needs the service's base URL.
    QVERIFY2(m_service.start(), qPrintable(m_service.errorString()));
    // Registers the account the presenter logs in with; its name and password are the ones
    // account(true) stores.
    QVERIFY2(m_service.addAccount({accountName, accountPassword, QStringLiteral("cvt-flow"),
                                   QStringLiteral("ssh-pw"), QStringList()}),
             qPrintable(m_service.errorString()));
}

void TestMainPresenter::init()
{
    // A new temporary settings tree per test, so no test reads what an earlier one stored.
    m_settings = std::make_unique<TempProgramSettings>();
    QVERIFY(m_settings->isValid());
    // Puts the service's CA certificate into the temporary configuration directory, which is why
    // this comes after the settings are created.
    QVERIFY(m_service.installCa(m_settings->configDir()));
    m_window = std::make_unique<TestSupport::TestWindow>();
    m_dialogs = std::make_unique<ScriptedDialogs>();
    // Resets the recorded relaunches and quits and the scripted meters, so launch counts and
    // reports start empty.
    m_restarts = {};
    m_meters = {};
    // A fixed noon start for the clock; the daily-check test replaces the time of day before it
    // creates its presenter.
    m_now = QDateTime(QDate(2024, 5, 1), QTime(12, 0));
}

void TestMainPresenter::cleanup()
{
    // The window is released before the temporary settings, the reverse of their creation in
    // init(); each test's presenter is a local and is gone by now.
    m_window.reset();
    m_settings.reset();
}

void TestMainPresenter::storeSettings(bool credentials, bool wizard, int client, int selection, int row,
                                      bool useTunnel)
{
    // Row 1, "Two", differs from the other rows in its port and an extra argument, so picking the
    // wrong row shows up when the parameters are compared.
    QVERIFY(m_settings->storeUserSettings({TempProgramSettings::server("One", "127.0.0.1", 22),
                                           TempProgramSettings::server("Two", "127.0.0.2", 2222, 1081),
                                           TempProgramSettings::server("Three", "127.0.0.3", 22)},
                                          account(credentials)));
    ApplicationSettings::GeneralParams general = ApplicationSettings::instance()->generalParams();
    // Client 0 selects the built-in client; any other value is an external client.
    general.useBuiltinClient = client == 0;
    general.useTunnel = useTunnel;
    // launchAtStartup is cleared, so that setting is the same in every test.
    general.launchAtStartup = false;
    QVERIFY(m_settings->storeGeneral(general));
    // Stores the selected client together with whether the wizard counts as finished.
    QVERIFY(m_settings->storeClient(client, wizard));
    // The selection mode (Automatic, Manual or AskAtStartup) and the stored row, which the start
    // reads.
    QVERIFY(m_settings->storeConnection(selection, row));
    ApplicationSettings::MiscParams misc = ApplicationSettings::instance()->miscParams();
    // firstRun is cleared so no welcome message lands in the tray; tests that count tray messages,
    // such as updatedMessage expecting exactly one, depend on this.
    misc.firstRun = false;
    ApplicationSettings::instance()->setMiscParams(misc);
    // Writes the misc change, which setMiscParams alone only holds in memory.
    QVERIFY(ApplicationSettings::instance()->write());
    // The page shows the linked client, as the wizard form does.
    m_window->client.selected = ClientType(client);
}

std::unique_ptr<MainPresenter> TestMainPresenter::makePresenter(const QStringList& arguments,
                                                                bool startHidden)
{
    // Wires the scripted dialogs, the recording URL opener, the service URL, the settings, the
    // meters and the restart recorder into the presenter.
    MainPresenter::Dependencies deps = TestSupport::presenterDependencies(
        m_dialogs.get(), &m_browser, m_service.baseUrl(), *m_settings, &m_meters, &m_restarts);
    deps.startHidden = startHidden;
    deps.arguments = arguments;
    // Captures this rather than a copy of the time, so each read by the presenter sees m_now as it
    // is at that moment.
    deps.clock = [this] { return m_now; };
    // The presenter works on the window's main view, so the window must outlive it; tests hold the
    // presenter in a local that ends before cleanup() resets the window.
    return std::make_unique<MainPresenter>(&m_window->main, std::move(deps));
}

MvpCore::MainModel::SshServerParams TestMainPresenter::serverParams(const MainPresenter& presenter, int row)
{
    // The table as it was built at start; the service's list in user.conf is for the next one.
    const Core::ServerTableModel::ServerInfo server =
        presenter.connectionPresenter()->model()->serverTableModel()->at(row);
    // Login and password come from the stored account, which for account(true) means the
    // password's digest.
    const UserSettings::Account stored = UserSettings::instance()->account();
    // The fields in the order the model holds them: host, port, proxy port, maximum sessions,
    // login, password; tests compare the whole struct at once.
    return {server.host, server.port, server.proxyPort, server.maxSessions, stored.login, stored.password};
}

void TestMainPresenter::startupFlow_data()
{
    QTest::addColumn<bool>("credentials");
    QTest::addColumn<bool>("wizard");
    QTest::addColumn<int>("client");
    // True when both the Connection and the Help inlay are enabled at start.
    QTest::addColumn<bool>("pagesEnabled");  // inlays 0 and 3
    QTest::addColumn<bool>("clientEnabled"); // inlay 1
    QTest::addColumn<bool>("shown");
    QTest::addColumn<IMainView::Inlay>("inlay");
    QTest::addColumn<bool>("autoStart");
    // Set for a start made hidden at login.
    QTest::addColumn<bool>("startHidden"); // by the login item

    // Without credentials nothing is enabled: the window opens on the client inlay and no
    // automatic start waits.
    QTest::newRow("no credentials, wizard not done")
        << false << false << int(UTorrentClient) << false << false << true << IMainView::ClientInlay << false << false;
    QTest::newRow("no credentials, wizard done")
        << false << true << int(UTorrentClient) << false << false << true << IMainView::ClientInlay << false << false;
    // Credentials alone enable only the client inlay while the wizard is unfinished.
    QTest::newRow("credentials, wizard not done")
        << true << false << int(UTorrentClient) << false << true << true << IMainView::ClientInlay << false << false;
    // With credentials and the wizard done every page is enabled and an automatic start waits; the
    // built-in client keeps the window open on the client inlay.
    QTest::newRow("credentials, wizard done, built-in client")
        << true << true << 0 << true << true << true << IMainView::ClientInlay << true << false;
    // An external client keeps the window hidden, its inlay set to Statistics.
    QTest::newRow("credentials, wizard done, external client")
        << true << true << int(UTorrentClient) << true << true << false << IMainView::StatisticsInlay << true << false;
    // At login: in the tray, connecting; only a start that needs the user shows the window.
    QTest::newRow("at login, built-in client")
        << true << true << 0 << true << true << false << IMainView::ClientInlay << true << true;
    // Without credentials the window is shown even at login, since the user has to act.
    QTest::newRow("at login, no credentials")
        << false << true << 0 << false << false << true << IMainView::ClientInlay << false << true;
}

void TestMainPresenter::startupFlow()
{
    QFETCH(bool, credentials);
    QFETCH(bool, wizard);
    QFETCH(int, client);
    QFETCH(bool, pagesEnabled);
    QFETCH(bool, clientEnabled);
    QFETCH(bool, shown);
    QFETCH(IMainView::Inlay, inlay);
    QFETCH(bool, autoStart);
    QFETCH(bool, startHidden);

    // Automatic selection with row 0 stored, so the menu's first point is checked before any
    // latency arrives.
    storeSettings(credentials, wizard, client, ConnectionModel::Automatic, 0);
    const std::unique_ptr<MainPresenter> presenter = makePresenter({"qvclient"}, startHidden);
    TestSupport::TestMainView& view = m_window->main;
    QCOMPARE(view.inlayEnabled.value(IMainView::ConnectionInlay), pagesEnabled);
    QCOMPARE(view.inlayEnabled.value(IMainView::HelpInlay), pagesEnabled);
    QCOMPARE(view.inlayEnabled.value(IMainView::ClientInlay), clientEnabled);
    // The start never sets an enabled flag for the Statistics inlay.
    QVERIFY(!view.inlayEnabled.contains(IMainView::StatisticsInlay));
    QCOMPARE(view.visible, shown);
    QCOMPARE(view.inlay, inlay);
    QCOMPARE(presenter->isAutoStartPending(), autoStart);
    QCOMPARE(view.appName, QStringLiteral("Corvalis"));
    // One connection point per stored server, in table order.
    QCOMPARE(view.connectionPoints.size(), 3);
    QCOMPARE(view.connectionPoints.at(1)->text(), QStringLiteral("Two"));
    QVERIFY(view.connectionPoints.at(0)->isChecked());
    // Nothing started: no latency is known yet.
    QCOMPARE(presenter->model()->sshServerParams(), MvpCore::MainModel::SshServerParams());
}

// Each row gives one latency per server row, in order, and the row the automatic choice must take.
void TestMainPresenter::automaticChoice_data()
{
    QTest::addColumn<QList<int>>("latencies");
    QTest::addColumn<int>("chosen");
    // A tie between rows 1 and 2 at 25 goes to the lower row.
    QTest::newRow("40, 25, 25: the first of the fastest") << QList<int>{40, 25, 25} << 1;
    QTest::newRow("the last one") << QList<int>{40, 35, 5} << 2;
    // Every measurement has reported: one server that does not answer holds nothing back.
    QTest::newRow("40, unreachable, 30") << QList<int>{40, -1, 30} << 2;
    // With row 0 silent, 50 on row 1 beats 60 on row 2.
    QTest::newRow("unreachable first") << QList<int>{-1, 50, 60} << 1;
}

void TestMainPresenter::automaticChoice()
{
    QFETCH(QList<int>, latencies);
    QFETCH(int, chosen);
    storeSettings(true, true, UTorrentClient, ConnectionModel::Automatic, 0);
    const std::unique_ptr<MainPresenter> presenter = makePresenter();
    QVERIFY(presenter->isAutoStartPending());
    // Every report must be accepted by the meter of its row.
    for (int row = 0; row < latencies.size(); ++row)
        QVERIFY(m_meters.report(row, latencies.at(row)));
    // The choice is made from the event loop after the last report, so the test waits up to three
    // seconds for it.
    QVERIFY(TestSupport::waitUntil([&] { return !presenter->isAutoStartPending(); }, 3000));
    // The chosen row reaches the model's parameters, the settings in memory, the stored file and
    // the checked menu point alike.
    QCOMPARE(presenter->model()->sshServerParams(), serverParams(*presenter, chosen));
    QCOMPARE(ApplicationSettings::instance()->connectionParams().serverRow, chosen);
    QCOMPARE(m_settings->storedConnection().serverRow, chosen);
    QVERIFY(m_window->main.connectionPoints.at(chosen)->isChecked());
}

// Two of three latencies known must not lead to a choice; the choice waits until the third meter
// has reported.
void TestMainPresenter::automaticChoiceWaitsForPendingMeasurements()
{
    storeSettings(true, true, UTorrentClient, ConnectionModel::Automatic, 0);
    const std::unique_ptr<MainPresenter> presenter = makePresenter();
    QVERIFY(m_meters.report(0, 40));
    QVERIFY(m_meters.report(1, 25));
    // The third server is still being measured: its -1 may yet turn into the fastest.
    QTest::qWait(1500);
    QVERIFY(presenter->isAutoStartPending());
    QCOMPARE(presenter->model()->sshServerParams(), MvpCore::MainModel::SshServerParams());
    // The third report, -1, completes the set; the faster of 40 and 25 is row 1.
    QVERIFY(m_meters.report(2, -1));
    QVERIFY(TestSupport::waitUntil([&] { return !presenter->isAutoStartPending(); }, 3000));
    QCOMPARE(presenter->model()->sshServerParams(), serverParams(*presenter, 1));
}

// Latencies 40, 30 and 20 make row 2 the fastest.
void TestMainPresenter::automaticChoiceAtOnceWhenMeasured()
{
    storeSettings(true, true, UTorrentClient, ConnectionModel::Automatic, 0);
    const std::unique_ptr<MainPresenter> presenter = makePresenter();
    for (int row = 0; row < 3; ++row)
        QVERIFY(m_meters.report(row, 40 - row * 10));
    QVERIFY(TestSupport::waitUntil([&] { return !presenter->isAutoStartPending(); }, 3000));
    // Signed in again: the latencies measured before choose the server at once, without
    // waiting for the next tick.
    emit m_window->main.viewSignals()->userAccountUpdated();
    // Checked straight after the emit, with no waiting, because the known latencies decide at
    // once.
    QVERIFY(!presenter->isAutoStartPending());
    QCOMPARE(presenter->model()->sshServerParams(), serverParams(*presenter, 2));
}

// A manual row starts at once, with no automatic start pending and no wait for latencies.
void TestMainPresenter::manualRow()
{
    storeSettings(true, true, UTorrentClient, ConnectionModel::Manual, 1);
    const std::unique_ptr<MainPresenter> presenter = makePresenter();
    QVERIFY(!presenter->isAutoStartPending());
    QCOMPARE(presenter->model()->sshServerParams(), serverParams(*presenter, 1));
    QVERIFY(m_window->main.connectionPoints.at(1)->isChecked());
    // The client is not installed: the start ends there, with the reason in the tray.
    QVERIFY(!m_window->main.trayMessages.isEmpty());
    QCOMPARE(m_window->main.trayMessages.last().title, QStringLiteral("Error"));
    QCOMPARE(m_window->main.trayMessages.last().icon, IMainView::Critical);
}

// AskAtStartup opens the connection page for the user to pick a server before anything starts.
void TestMainPresenter::askAtStartupThenApply()
{
    storeSettings(true, true, UTorrentClient, ConnectionModel::AskAtStartup, 0);
    ApplicationSettings::GeneralParams general = ApplicationSettings::instance()->generalParams();
    // These three values are set only to see what Apply stores in their place.
    general.updateMode = 2;
    general.silentStart = false;
    general.showConnectionErrors = false;
    QVERIFY(m_settings->storeGeneral(general));
    const std::unique_ptr<MainPresenter> presenter = makePresenter();
    TestSupport::TestConnectionView& page = m_window->connection;
    // Both the main presenter and the connection presenter report the selecting state.
    QVERIFY(presenter->isSelectingServer());
    QVERIFY(presenter->connectionPresenter()->isSelectingServer());
    QVERIFY(m_window->main.visible);
    QCOMPARE(m_window->main.inlay, IMainView::ConnectionInlay);
    // The page is told the proxy has not started and gets its server combobox enabled; the model
    // stays empty until Apply.
    QVERIFY(page.calls.contains(QStringLiteral("setProxyStarted(0)")));
    QVERIFY(page.calls.contains(QStringLiteral("enableServerCombobox")));
    QCOMPARE(presenter->model()->sshServerParams(), MvpCore::MainModel::SshServerParams());

    // The user picks row 2 and presses Apply.
    page.row = 2;
    emit page.viewSignals()->applyPressed();
    QVERIFY(!presenter->isSelectingServer());
    QCOMPARE(presenter->model()->sshServerParams(), serverParams(*presenter, 2));
    // After Apply the table is disabled and the window hidden.
    QVERIFY(!page.tableEnabled);
    QVERIFY(!m_window->main.visible);
    const ApplicationSettings::GeneralParams stored = m_settings->storedGeneral();
    // The stored general settings come back as update mode 0 with silentStart and
    // showConnectionErrors on, not the values written before the start.
    QCOMPARE(stored.updateMode, 0);
    QVERIFY(stored.silentStart);
    QVERIFY(stored.showConnectionErrors);
    // The selection mode stays AskAtStartup while row 2 is stored.
    QCOMPARE(m_settings->storedConnection().serverSelection, int(ConnectionModel::AskAtStartup));
    QCOMPARE(m_settings->storedConnection().serverRow, 2);
    // Picking the server at start restarts nothing.
    QVERIFY(m_restarts.launches.isEmpty());
}

void TestMainPresenter::encryptionChange()
{
    // An external client, a manual row and the tunnel on, which the view reports as level 1.
    storeSettings(true, true, VuzeClient, ConnectionModel::Manual, 0, true);
    const std::unique_ptr<MainPresenter> presenter = makePresenter();
    // Picking the level already in force asks nothing.
    emit m_window->main.viewSignals()->encModeChanged(1); // High, as it is
    QCOMPARE(m_dialogs->requests().size(), 0);

    // The answer is scripted before the change, since the dialog is requested during the emit.
    m_dialogs->answerClientRestart(IDialogs::ClientRestartAnswer::Accepted);
    // Level 0 turns the tunnel off: the stored setting changes and the restart dialog names the
    // external client.
    emit m_window->main.viewSignals()->encModeChanged(0);
    QVERIFY(!m_settings->storedGeneral().useTunnel);
    QCOMPARE(m_dialogs->lastRequest().kind, ScriptedDialogs::Kind::ClientRestart);
    QCOMPARE(m_dialogs->lastRequest().text, QStringLiteral("Vuze"));
    // Reconnecting in the new mode restarts the program with its client, once it has ended.
    QTRY_COMPARE_WITH_TIMEOUT(m_restarts.launches.size(), 1, 5000);
    QCOMPARE(m_restarts.launches.first().processes.size(), 1); // Vuze is not installed here
    QCOMPARE(m_restarts.quits, 1);
}

void TestMainPresenter::connectionPointMenu_data()
{
    // The outcome is carried as int through the data column and converted back when the answer is
    // scripted.
    QTest::addColumn<int>("outcome");
    // The "always ask" answer given with the dialog, which the stored misc settings must follow.
    QTest::addColumn<bool>("keepAsking");
    QTest::addColumn<bool>("restarts");
    QTest::newRow("rejected") << int(IDialogs::ClientRestartAnswer::Rejected) << true << false;
    QTest::newRow("accepted") << int(IDialogs::ClientRestartAnswer::Accepted) << true << true;
    QTest::newRow("accepted, never ask again") << int(IDialogs::ClientRestartAnswer::Accepted) << false << true;
    // A dialog already open leaves everything as it was, like a rejection.
    QTest::newRow("dialog open already") << int(IDialogs::ClientRestartAnswer::AlreadyOpen) << true << false;
}

void TestMainPresenter::connectionPointMenu()
{
    QFETCH(int, outcome);
    QFETCH(bool, keepAsking);
    QFETCH(bool, restarts);
    storeSettings(true, true, UTorrentClient, ConnectionModel::Manual, 0);
    const std::unique_ptr<MainPresenter> presenter = makePresenter();
    QVERIFY(m_window->main.connectionPoints.at(0)->isChecked());

    // Scripted before the trigger, because the request is made synchronously inside it;
    // lastRequest is read straight after.
    m_dialogs->answerClientRestart(IDialogs::ClientRestartAnswer::Outcome(outcome), keepAsking);
    m_window->main.connectionPoints.at(1)->trigger();

    const ScriptedDialogs::Request asked = m_dialogs->lastRequest();
    QCOMPARE(asked.kind, ScriptedDialogs::Kind::ClientRestart);
    // The request carries the program name as title, the external client's name as text, the
    // stored always-ask flag and the main view's signal object as parent.
    QCOMPARE(asked.title, QStringLiteral("Corvalis"));
    QCOMPARE(asked.text, QStringLiteral("uTorrent"));
    QVERIFY(!asked.builtinClient);
    QVERIFY(asked.alwaysAsk);
    QCOMPARE(asked.parent, m_window->main.viewSignals());

    // The restart follows the clients' end, from the event loop.
    QTRY_COMPARE_WITH_TIMEOUT(m_restarts.launches.size(), restarts ? 1 : 0, 5000);
    // The always-ask flag is stored in every row, including rejected and already open, where the
    // scripted value is true.
    QCOMPARE(m_settings->storedMisc().clientRestartDialogAlwaysAsk, keepAsking);
    if (restarts) {
        // An accepted change stores the new row with the manual mode and the same client, shows
        // the connection page and quits once.
        QCOMPARE(m_window->main.inlay, IMainView::ConnectionInlay);
        QCOMPARE(m_settings->storedConnection().serverSelection, int(ConnectionModel::Manual));
        QCOMPARE(m_settings->storedConnection().serverRow, 1);
        QCOMPARE(m_settings->storedClient().selectedClient, int(UTorrentClient));
        QCOMPARE(m_restarts.quits, 1);
    } else {
        // Without a restart the stored row stays 0; a rejection puts the check back on the first
        // point.
        QCOMPARE(m_settings->storedConnection().serverRow, 0);
        if (outcome == IDialogs::ClientRestartAnswer::Rejected)
            QVERIFY(m_window->main.connectionPoints.at(0)->isChecked());
    }
}

// The daily check falls at 21:00: 20:59 is one minute away, 21:00 itself counts as the next day's
// 1440 rather than 0, seconds are dropped so 21:00:59 is still 1440, 21:01 gives 1439 and midnight
// 21 × 60 = 1260.
void TestMainPresenter::minutesUntilDailyCheck_data()
{
    QTest::addColumn<QTime>("now");
    QTest::addColumn<int>("minutes");
    QTest::newRow("20:59") << QTime(20, 59) << 1;
    QTest::newRow("21:00") << QTime(21, 0) << 1440;
    QTest::newRow("21:00:59") << QTime(21, 0, 59) << 1440;
    QTest::newRow("21:01") << QTime(21, 1) << 1439;
    QTest::newRow("midnight") << QTime(0, 0) << 1260;
}

void TestMainPresenter::minutesUntilDailyCheck()
{
    QFETCH(QTime, now);
    QFETCH(int, minutes);
    QCOMPARE(MvpCore::UpdateCheckSchedule::minutesUntilDailyCheck(now), minutes);
}

void TestMainPresenter::dailyCheckScheduledByTheClock_data()
{
    QTest::addColumn<QTime>("now");
    QTest::addColumn<int>("updateMode");
    // The timer interval in milliseconds, the minutes times 60000.
    QTest::addColumn<int>("intervalMs"); // -1: nothing scheduled
    // Update modes 0 and 1 both schedule the check; mode 2 schedules nothing.
    QTest::newRow("20:59") << QTime(20, 59) << 0 << 60000;
    QTest::newRow("21:00") << QTime(21, 0) << 1 << 1440 * 60000;
    QTest::newRow("updates disabled") << QTime(20, 59) << 2 << -1;
}

void TestMainPresenter::dailyCheckScheduledByTheClock()
{
    QFETCH(QTime, now);
    QFETCH(int, updateMode);
    QFETCH(int, intervalMs);
    // No credentials, so no connection starts alongside the check.
    storeSettings(false, false, UTorrentClient, ConnectionModel::Automatic, 0);
    ApplicationSettings::GeneralParams general = ApplicationSettings::instance()->generalParams();
    general.updateMode = updateMode;
    QVERIFY(m_settings->storeGeneral(general));
    // The clock must show the time before the presenter exists, because the interval is computed
    // at its start.
    m_now = QDateTime(QDate(2024, 5, 1), now);
    const std::unique_ptr<MainPresenter> presenter = makePresenter();
    // The timer is found among the presenter's children by its object name.
    const QTimer* timer = presenter->findChild<QTimer*>(QStringLiteral("dailyCheckTimer"));
    QVERIFY(timer);
    QCOMPARE(timer->isActive(), intervalMs >= 0);
    if (intervalMs >= 0) {
        QCOMPARE(timer->interval(), intervalMs);
        // Single-shot: it fires once per computed interval.
        QVERIFY(timer->isSingleShot());
    }
}

void TestMainPresenter::updatedMessage()
{
    storeSettings(false, false, UTorrentClient, ConnectionModel::Automatic, 0);
    // "-u" followed by a version makes the start announce the update with that version in its
    // text.
    const std::unique_ptr<MainPresenter> presenter = makePresenter({"qvclient", "-u", "3.2.0"});
    const QList<TestSupport::TestMainView::TrayMessage> messages = m_window->main.trayMessages;
    // Exactly one message, since storeSettings cleared firstRun and no welcome comes with it.
    QCOMPARE(messages.size(), 1);
    QCOMPARE(messages.first().title, QStringLiteral("Notification"));
    QCOMPARE(messages.first().text, QStringLiteral("Corvalis updated to version 3.2.0"));
    QCOMPARE(messages.first().icon, IMainView::Information);
    QCOMPARE(messages.first().durationMs, 10000);
    // A click on it opens the About page.
    QCOMPARE(messages.first().concerns, IMainView::HelpInlay);
}

void TestMainPresenter::updateCheckAtStart_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<bool>("checked");
    // A check at start shows as a stored lastUpdate after the epoch.
    QTest::newRow("plain start") << QStringList{"qvclient"} << true;
    // "-wu" skips the check only as the sole argument after the program name; one more argument
    // brings the check back.
    QTest::newRow("-wu: the updater has just checked") << QStringList{"qvclient", "-wu"} << false;
    QTest::newRow("-wu with more") << QStringList{"qvclient", "-wu", "x"} << true;
}

void TestMainPresenter::updateCheckAtStart()
{
    QFETCH(QStringList, arguments);
    QFETCH(bool, checked);
    storeSettings(false, false, UTorrentClient, ConnectionModel::Automatic, 0);
    const std::unique_ptr<MainPresenter> presenter = makePresenter(arguments);
    const QDateTime lastUpdate = m_settings->storedGeneral().lastUpdate;
    QCOMPARE(lastUpdate.toMSecsSinceEpoch() > 0, checked);
}

void TestMainPresenter::greetingOnFirstRunOnly()
{
    storeSettings(false, false, UTorrentClient, ConnectionModel::Automatic, 0);
    ApplicationSettings::MiscParams misc = ApplicationSettings::instance()->miscParams();
    // firstRun set again after storeSettings cleared it, and written before the presenter reads
    // it.
    misc.firstRun = true;
    ApplicationSettings::instance()->setMiscParams(misc);
    QVERIFY(ApplicationSettings::instance()->write());
    {
        const std::unique_ptr<MainPresenter> presenter = makePresenter();
        QCOMPARE(m_window->main.trayMessages.size(), 1);
        QCOMPARE(m_window->main.trayMessages.first().title, QStringLiteral("Welcome"));
        QCOMPARE(m_window->main.trayMessages.first().text,
                 QStringLiteral("Corvalis software has been installed successfully!"));
        // The welcome clears firstRun in the stored file.
        QVERIFY(!m_settings->storedMisc().firstRun);
    }
    // The first presenter is gone with the block; the tray list is cleared so the second start's
    // messages count from zero.
    m_window->main.trayMessages.clear();
    const std::unique_ptr<MainPresenter> again = makePresenter();
    QVERIFY(m_window->main.trayMessages.isEmpty());
}

void TestMainPresenter::statusMessages_data()
{
    using State = MvpCore::ConnectionState;
    // From and to phases, a reason and the two display settings, carried as int and bool, with the
    // tray message expected.
    QTest::addColumn<int>("from");
    QTest::addColumn<int>("to");
    QTest::addColumn<int>("reason");
    QTest::addColumn<bool>("notifications");
    QTest::addColumn<bool>("connectionErrors");
    QTest::addColumn<QString>("title"); // empty: no message
    QTest::addColumn<QString>("text");
    QTest::newRow("connecting") << int(State::Disconnected) << int(State::Connecting) << int(State::NoReason)
                                << true << false << "Connecting..."
                                << "Corvalis is connecting to the server...";
    QTest::newRow("protected") << int(State::Connecting) << int(State::Protected) << int(State::NoReason) << true
                               << false << "Connection established"
                               << "Corvalis has connected to the server successfully!";
    // Reconnecting brings no message, even with connection errors shown.
    QTest::newRow("lost: reconnecting, no message")
        << int(State::Protected) << int(State::Reconnecting) << int(State::NoReason) << true << true << "" << "";
    // The restored message names the server from the state, here "Two".
    QTest::newRow("restored") << int(State::Reconnecting) << int(State::Protected) << int(State::NoReason) << true
                              << false << "Connection restored"
                              << "Protected through Two";
    // A stop the user asked for brings no message.
    QTest::newRow("the user's disconnect: no message")
        << int(State::Protected) << int(State::Stopped) << int(State::UserRequest) << true << true << "" << "";
    // With connection errors shown, a refused login names the server.
    QTest::newRow("stopped, connection errors shown")
        << int(State::Reconnecting) << int(State::Stopped) << int(State::AuthRefused) << true << true << "Connection stopped"
        << "The server Two refused the account's tunnel login.";
    // With connection errors off, a missing SSH stop shows nothing, though notifications are on.
    QTest::newRow("stopped, connection errors hidden")
        << int(State::Reconnecting) << int(State::Stopped) << int(State::SshMissing) << true << false << "" << "";
    // With notifications off even a successful connection shows nothing.
    QTest::newRow("notifications off") << int(State::Connecting) << int(State::Protected) << int(State::NoReason)
                                       << false << true << "" << "";
}

// What the window and the tray show for each change the keeper announces.
void TestMainPresenter::statusMessages()
{
    QFETCH(int, from);
    QFETCH(int, to);
    QFETCH(int, reason);
    QFETCH(bool, notifications);
    QFETCH(bool, connectionErrors);
    QFETCH(QString, title);
    QFETCH(QString, text);
    // No credentials, so the keeper only moves through the phases emitted here.
    storeSettings(false, false, UTorrentClient, ConnectionModel::Automatic, 0);
    ApplicationSettings::GeneralParams general = ApplicationSettings::instance()->generalParams();
    general.showTrayNotifications = notifications;
    general.showConnectionErrors = connectionErrors;
    QVERIFY(m_settings->storeGeneral(general));
    const std::unique_ptr<MainPresenter> presenter = makePresenter();
    // The first emit sets the from phase, so the second is a change from it; whatever the first
    // one put in the tray is cleared.
    MvpCore::ConnectionState state;
    state.phase = MvpCore::ConnectionState::Phase(from);
    state.serverName = QStringLiteral("Two");
    emit presenter->keeper()->stateChanged(state);
    m_window->main.trayMessages.clear();
    state.phase = MvpCore::ConnectionState::Phase(to);
    state.reason = MvpCore::ConnectionState::Reason(reason);
    emit presenter->keeper()->stateChanged(state);
    // The view receives the whole last state, reason included.
    QCOMPARE(m_window->main.connectionStates.last(), state);
    QCOMPARE(m_window->main.trayMessages.size(), title.isEmpty() ? 0 : 1);
    if (!title.isEmpty()) {
        QCOMPARE(m_window->main.trayMessages.first().title, title);
        QCOMPARE(m_window->main.trayMessages.first().text, text);
    }
    // None of these changes opens a dialog.
    QCOMPARE(m_dialogs->requests().size(), 0);
}

void TestMainPresenter::serverListAndAccountFromTheService()
{
    // The stand-in's account has no subscription: it answers "0".
    storeSettings(true, false, UTorrentClient, ConnectionModel::Automatic, 0);
    // The warning's answer is scripted ahead of the start that brings it.
    m_dialogs->answerMessage(IDialogs::Ok);
    const std::unique_ptr<MainPresenter> presenter = makePresenter();
    const QTimer* serverList = presenter->findChild<QTimer*>(QStringLiteral("serverListTimer"));
    const QTimer* accountTimer = presenter->findChild<QTimer*>(QStringLiteral("accountTimer"));
    QVERIFY(serverList && accountTimer);
    // Both timers run once the first server list and account replies are handled, which may take
    // up to twenty seconds.
    QVERIFY(TestSupport::waitUntil([&] { return serverList->isActive() && accountTimer->isActive(); }, 20000));
    // 14400000 ms is four hours for both refreshes.
    QCOMPARE(serverList->interval(), 14400000);
    QCOMPARE(accountTimer->interval(), 14400000);

    // The service's list is in user.conf now.
    UserSettings stored;
    stored.open(m_settings->userConfPath());
    QVERIFY(stored.read());
    const QList<ServiceFixture::TunnelServer> tunnelServers = m_service.tunnelServers();
    QCOMPARE(stored.serverList().size(), tunnelServers.size());
    QCOMPARE(stored.serverList().first().address.toString(), tunnelServers.first().address);

    // The account reply: the activation warning, the key and the subscriptions kept.
    const ScriptedDialogs::Request warning = m_dialogs->lastRequest();
    QCOMPARE(warning.icon, IDialogs::Icon::Warning);
    QCOMPARE(warning.title, QStringLiteral("Warning"));
    QCOMPARE(warning.text, QStringLiteral("Please activate your subscription on 127.0.0.1"));
    // The account reply stores an authorization key and updates the subscriptions on the
    // statistics page.
    QVERIFY(!UserSettings::instance()->account().authKey.isEmpty());
    QVERIFY(m_window->statistics.calls.contains(QStringLiteral("updateSubscriptions")));
    // The service's log of the last login: the account's name, success, and the encryption level
    // and client id sent, "1" each.
    const ServiceFixture::LoginAttempt attempt = m_service.loginAttempts().last();
    QCOMPARE(attempt.account, accountName);
    QVERIFY(attempt.succeeded);
    QCOMPARE(attempt.encLevel, QStringLiteral("1"));
    QCOMPARE(attempt.clientId, QStringLiteral("1"));
}

void TestMainPresenter::logoutStopsForGood()
{
    // The built-in client, whose start keeps the window on the client inlay.
    storeSettings(true, true, 0, ConnectionModel::Automatic, 0);
    const std::unique_ptr<MainPresenter> presenter = makePresenter();
    QCOMPARE(m_window->main.inlay, IMainView::ClientInlay);

    // The account page has removed the account.
    QVERIFY(m_settings->storeUserSettings(UserSettings::instance()->serverList(), {}));
    emit m_window->main.viewSignals()->userAccountUpdated();
    // Signed out, the connection and client inlays are disabled.
    QVERIFY(!m_window->main.inlayEnabled.value(IMainView::ConnectionInlay));
    QVERIFY(!m_window->main.inlayEnabled.value(IMainView::ClientInlay));
    // Nothing is started again for the signed-out account.
    QCOMPARE(presenter->keeper()->state().phase, MvpCore::ConnectionState::Disconnected);
    QVERIFY(!HollowwayAdapter::instance()->isStarted());
    QCOMPARE(presenter->model()->sshServerParams(), MvpCore::MainModel::SshServerParams());
}

// Answering "No" to the restart that a new encryption level needs leaves the level, the
// tunnel and the window as they were.
void TestMainPresenter::declinedEncryptionChangeKeepsTheLevel()
{
    // An external client with the tunnel on, shown as level 1.
    storeSettings(true, true, VuzeClient, ConnectionModel::Manual, 0, true);
    const std::unique_ptr<MainPresenter> presenter = makePresenter();
    m_dialogs->answerClientRestart(IDialogs::ClientRestartAnswer::Rejected);
    // Level 0 would turn the tunnel off, but the scripted answer is No.
    emit m_window->main.viewSignals()->encModeChanged(0);
    QCOMPARE(m_dialogs->lastRequest().kind, ScriptedDialogs::Kind::ClientRestart);
    // The tunnel stays on in memory and on disk, the view keeps level 1, nothing restarts and the
    // manual mode stays stored.
    QVERIFY(ApplicationSettings::instance()->generalParams().useTunnel);
    QVERIFY(m_settings->storedGeneral().useTunnel);
    QCOMPARE(m_window->main.encryptionLevel, 1);
    QVERIFY(m_restarts.launches.isEmpty());
    QCOMPARE(m_settings->storedConnection().serverSelection, int(ConnectionModel::Manual));
}

// The tunnel's errors are connection errors: with them turned off no error balloon comes,
// and a server that cannot be reached is retried without one in any case.
void TestMainPresenter::tunnelErrorsFollowTheSetting()
{
    // A single server whose host name cannot resolve, with the SSH account stored.
    QVERIFY(m_settings->storeUserSettings({TempProgramSettings::server("Nowhere", "no..such..host", 22)}, account(true)));
    ApplicationSettings::GeneralParams general = ApplicationSettings::instance()->generalParams();
    general.useBuiltinClient = true;
    general.useTunnel = true;
    general.launchAtStartup = false;
    general.showTrayNotifications = true;
    // Notifications on but connection errors off: only the latter keeps error balloons away.
    general.showConnectionErrors = false;
    QVERIFY(m_settings->storeGeneral(general));
    QVERIFY(m_settings->storeClient(0, true));
    QVERIFY(m_settings->storeConnection(ConnectionModel::Manual, 0));
    // The page shows no client selected.
    m_window->client.selected = UndefinedClient;
    const std::unique_ptr<MainPresenter> presenter = makePresenter();
    // The start fails and the keeper moves to Reconnecting within twenty seconds.
    QVERIFY(TestSupport::waitUntil(
        [&] { return presenter->keeper()->state().phase == MvpCore::ConnectionState::Reconnecting; }, 20000));
    // Half a second more for any late message before the tray is checked.
    QTest::qWait(500);
    // No tray message may carry the Critical icon; a failure prints the message's title and text.
    for (const TestSupport::TestMainView::TrayMessage& message : m_window->main.trayMessages)
        QVERIFY2(message.icon != IMainView::Critical, qPrintable(message.title + ": " + message.text));
    // The tunnel adapter is not left started.
    QVERIFY(!HollowwayAdapter::instance()->isStarted());
}

void TestMainPresenter::unusableServersNeverReplaceTheList_data()
{
    // The raw XML the canned service answers with, and the server names expected afterwards.
    QTest::addColumn<QByteArray>("reply");
    QTest::addColumn<QStringList>("stored"); // the names in user.conf and in memory afterwards
    // The first entry's ip is not a plain address and is dropped; the second is kept, so the list
    // becomes "Fine" alone.
    QTest::newRow("one usable, one not") << QByteArray(
        "<servers><server><ip>-oProxyCommand=touch /tmp/x</ip><portssh>22</portssh><name>Bad</name></server>"
        "<server><ip>10.0.0.7</ip><portssh>22</portssh><name>Fine</name></server></servers>")
        << QStringList{"Fine"};
    // A space in the ip, a missing name and a missing port leave no usable server, so the three
    // stored servers stay.
    QTest::newRow("none usable") << QByteArray(
        "<servers><server><ip>a b</ip><portssh>22</portssh><name>Bad</name></server>"
        "<server><ip>10.0.0.8</ip><portssh>22</portssh></server>"
        "<server><ip>10.0.0.9</ip><name>No port</name></server></servers>")
        << QStringList{"One", "Two", "Three"};
}

// The service's list may hold servers the program refuses: they are dropped, and a list
// without a usable server leaves the stored one alone.
void TestMainPresenter::unusableServersNeverReplaceTheList()
{
    QFETCH(QByteArray, reply);
    QFETCH(QStringList, stored);
    // A canned HTTPS server using the fixture's certificate and key, the ones whose CA init
    // installed.
    TestSupport::CannedHttpsServer service;
    QVERIFY2(service.start(m_service.serverCertificatePath(), m_service.serverKeyPath()),
             qPrintable(service.errorString()));
    service.setReply(reply);
    storeSettings(false, false, UTorrentClient, ConnectionModel::Automatic, 0);
    // Built directly against the canned service, with no clock or arguments set.
    const auto presenter = std::make_unique<MainPresenter>(
        &m_window->main, TestSupport::presenterDependencies(m_dialogs.get(), &m_browser, service.baseUrl(),
                                                            *m_settings, &m_meters, &m_restarts));
    const QTimer* serverList = presenter->findChild<QTimer*>(QStringLiteral("serverListTimer"));
    // The timer runs once the server list reply has been handled.
    QVERIFY(TestSupport::waitUntil([&] { return serverList->isActive(); }, 20000));
    // Collects each server's C-locale name, in list order.
    const auto names = [](const QList<UserSettings::Server>& servers) {
        QStringList found;
        for (const UserSettings::Server& server : servers)
            found << server.names.value(QLocale::C);
        return found;
    };
    // The list is checked both in memory and in the file on disk.
    QCOMPARE(names(UserSettings::instance()->serverList()), stored);
    UserSettings file;
    file.open(m_settings->userConfPath());
    QVERIFY(file.read());
    QCOMPARE(names(file.serverList()), stored);
}

// A stored server that is no longer in the list: the fastest one instead, and the user is
// told so, rather than nothing at all.
void TestMainPresenter::storedRowOutsideTheListFallsBackToTheFastest()
{
    // Manual row 7, past the three stored rows.
    storeSettings(true, true, UTorrentClient, ConnectionModel::Manual, 7);
    // The warning is announced before the presenter exists, since ignoreMessage must come before
    // the message is logged.
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression("The stored server row 7 is not in the server list"));
    const std::unique_ptr<MainPresenter> presenter = makePresenter();
    // The out-of-range row falls back to the automatic choice, which waits for latencies, and the
    // tray says so.
    QVERIFY(presenter->isAutoStartPending());
    QVERIFY(!m_window->main.trayMessages.isEmpty());
    QCOMPARE(m_window->main.trayMessages.first().title, QStringLiteral("Notification"));
    QCOMPARE(m_window->main.trayMessages.first().text,
             QStringLiteral("The server chosen before is no longer in the list; the fastest server is chosen instead."));
    // Rows report 30, 20 and 10, so row 2 is the fastest.
    for (int row = 0; row < 3; ++row)
        QVERIFY(m_meters.report(row, 30 - row * 10));
    // Checked without waiting: the last report decides at once.
    QVERIFY(!presenter->isAutoStartPending());
    QCOMPARE(presenter->model()->sshServerParams(), serverParams(*presenter, 2));
    // The fallback row is stored and shown on the connection page and in the menu.
    QCOMPARE(m_settings->storedConnection().serverRow, 2);
    QCOMPARE(m_window->connection.row, 2);
    QVERIFY(m_window->main.connectionPoints.at(2)->isChecked());
}

// The activation warning comes when the subscription turns inactive, not at every refresh.
void TestMainPresenter::inactiveSubscriptionIsToldOnce()
{
    // The stand-in's account has no subscription: it answers "0" every time.
    storeSettings(true, false, UTorrentClient, ConnectionModel::Automatic, 0);
    const std::unique_ptr<MainPresenter> presenter = makePresenter();
    // Counts the subscription refreshes on the statistics page so far.
    const auto refreshes = [this] {
        return m_window->statistics.calls.count(QStringLiteral("updateSubscriptions"));
    };
    // The first refresh comes from the start itself.
    QVERIFY(TestSupport::waitUntil([&] { return refreshes() >= 1; }, 20000));
    const qsizetype before = refreshes();
    // A second account request, answered "0" again like the first.
    presenter->getAccountInfo();
    QVERIFY(TestSupport::waitUntil([&] { return refreshes() > before; }, 20000));
    // Counts the activation warnings among every dialog request; two refreshes must bring exactly
    // one.
    int warnings = 0;
    for (const ScriptedDialogs::Request& request : m_dialogs->requests())
        warnings += request.text.startsWith(QLatin1String("Please activate your subscription")) ? 1 : 0;
    QCOMPARE(warnings, 1);
}

QTEST_MAIN(TestMainPresenter)
#include "tst_mainpresenter.moc"
