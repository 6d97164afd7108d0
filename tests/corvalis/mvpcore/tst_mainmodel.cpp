// The main model against the real tunnel (sshd and the SOCKS proxy behind it on loopback),
// fake external clients installed in a throw-away home and, for the built-in client, the
// engine downloading from a seeder through the tunnel. Holds the tunnel ports.
#include "core/serviceapi.h"
#include "core/torrentsettings.h"
#include "mvpcore/clientmodel.h"
#include "mvpcore/clientpresenter.h"
#include "mvpcore/connectionstate.h"
#include "mvpcore/mainmodel.h"
#include "mvpcore/mainpresenter.h"
#include "mvpcore/torrentclient/torrentclient.h"
#include "torrent/bencode/bencodeparser.h"

#include "torrentclient/enginetestkit.h"

#include "support/fakeclients.h"
#include "support/files.h"
#include "support/nodacoverride.h"
#include "support/presenterdependencies.h"
#include "support/recordingrestarts.h"
#include "support/recordingurlopener.h"
#include "support/scripteddialogs.h"
#include "support/scriptedlagmeter.h"
#include "support/seederfixture.h"
#include "support/servicefixture.h"
#include "support/sshfixture.h"
#include "support/tempprogramsettings.h"
#include "support/testclientview.h"
#include "support/testwindow.h"
#include "support/trackerfixture.h"
#include "support/waits.h"

#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QTest>

#include <memory>

using Core::ApplicationSettings;
using Core::UserSettings;
using MvpCore::MainModel;
using TestSupport::FakeClients;
using TestSupport::SshFixture;
using TestSupport::TempProgramSettings;
using namespace Torrent::Client;

namespace {

// The client's own settings file in bencode; tests install it and later check that it is back byte
// for byte.
const QByteArray userSettingsFile("d9:bind_porti6881e4:mine5:of mee");
// Upper bound, in milliseconds, for the tunnel to come up and a client to start.
constexpr int tunnelWaitMs = 30000;

// Yields an empty dictionary when parsing fails, so key lookups on a broken file give empty values
// and the comparisons fail.
Torrent::Bencode::Dictionary parsed(const QByteArray& content)
{
    Torrent::Bencode::BencodeParser parser;
    return parser.parse(content) ? parser.dictionary() : Torrent::Bencode::Dictionary();
}

// True if any listed pid still runs; an empty list gives false.
bool anyAlive(const QList<int>& pids)
{
    for (const int pid : pids) {
        if (TestSupport::processAlive(pid))
            return true;
    }
    return false;
}

} // namespace

// init gives each test a new throw-away settings home, fake clients installed under it and a
// stored account for the fixture's sshd. The sshd fixture itself runs for the whole class.
class TestMainModel : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void protectedStart_data();
    void protectedStart();
    void withoutTunnelAtTheServersProxy();
    void clientThatNeverWroteItsSettings();
    void readOnlySettingsFolderStartsNothing();
    void builtinClientThroughTheTunnel();
    void logoutStopsTheTunnelForGood();

private:
    void storeAccount(const QString& login, const QString& password, const QString& host, int sshPort,
                      int proxyPort);
    void storeGeneral(bool builtin, bool tunnel);
    std::unique_ptr<MainModel> makeModel();
    MainModel::SshServerParams server() const;

    SshFixture m_ssh;
    std::unique_ptr<TempProgramSettings> m_settings;
    std::unique_ptr<FakeClients> m_clients;
    std::unique_ptr<TestSupport::ScriptedDialogs> m_dialogs;
    TestSupport::RecordingUrlOpener m_browser;
    TestSupport::RecordingRestarts m_restarts;
};

void TestMainModel::initTestCase()
{
    QVERIFY2(m_ssh.start(), qPrintable(m_ssh.errorString()));
}

void TestMainModel::init()
{
    m_settings = std::make_unique<TempProgramSettings>();
    QVERIFY(m_settings->isValid());
    m_clients = std::make_unique<FakeClients>(m_settings->home());
    m_dialogs = std::make_unique<TestSupport::ScriptedDialogs>();
    // Clears the restarts recorded by the previous test.
    m_restarts = {};
    storeAccount(SshFixture::user(), SshFixture::password(), "127.0.0.1", m_ssh.sshPort(), SshFixture::socksPort);
    QVERIFY(m_settings->storeClient(UTorrentClient, true));
}

void TestMainModel::cleanup()
{
    // The fake clients are released before the settings home they were made in.
    m_clients.reset();
    m_settings.reset();
    // The next test waits for nothing of this one's tunnel.
    QVERIFY(TestSupport::waitUntil([] { return !HollowwayAdapter::instance()->isStarted(); }, 10000));
    // Freed so the next test gets a new adapter.
    HollowwayAdapter::freeInstance();
}

void TestMainModel::storeAccount(const QString& login, const QString& password, const QString& host,
                                 int sshPort, int proxyPort)
{
    // Stores a one-entry server list named Loopback together with an account carrying the given
    // login and password; the other account fields are fixed values.
    QVERIFY(m_settings->storeUserSettings({TempProgramSettings::server("Loopback", host, sshPort, proxyPort)},
                                          {login, password, "account", "digest", QString()}));
}

void TestMainModel::storeGeneral(bool builtin, bool tunnel)
{
    // Reads the current general parameters and changes only the two flags, so every other setting
    // keeps its value.
    ApplicationSettings::GeneralParams general = ApplicationSettings::instance()->generalParams();
    general.useBuiltinClient = builtin;
    general.useTunnel = tunnel;
    QVERIFY(m_settings->storeGeneral(general));
}

std::unique_ptr<MainModel> TestMainModel::makeModel()
{
    // The restart probes are pointed at the temporary config folder.
    return std::make_unique<MainModel>(m_dialogs.get(), &m_browser, Core::ServiceApi(),
                                       m_restarts.probes(m_settings->configDir()));
}

MainModel::SshServerParams TestMainModel::server() const
{
    // Builds the connection parameters from the first stored server and the stored account, so a
    // test that re-stores the account is picked up here.
    const UserSettings::Server record = UserSettings::instance()->serverList().first();
    const UserSettings::Account account = UserSettings::instance()->account();
    return {record.address.toString(), record.port, record.proxyPort, 5, account.login, account.password};
}

void TestMainModel::protectedStart_data()
{
    QTest::addColumn<bool>("unicode");
    QTest::newRow("ASCII account") << false;
    QTest::newRow("password that is not ASCII") << true;
}

void TestMainModel::protectedStart()
{
    QFETCH(bool, unicode);
    const QString login = unicode ? SshFixture::unicodeUser() : SshFixture::user();
    const QString password = unicode ? SshFixture::unicodePassword() : SshFixture::password();
    storeAccount(login, password, "127.0.0.1", m_ssh.sshPort(), SshFixture::socksPort);
    storeGeneral(false, true);
    QVERIFY(m_clients->install(UTorrentClient, userSettingsFile));
    const QString settingsPath = m_clients->settingsPath(UTorrentClient);
    {
        const std::unique_ptr<MainModel> model = makeModel();
        QSignalSpy started(model.get(), &MainModel::clientStarted);
        QSignalSpy errors(model.get(), &MainModel::errorOccurred);
        QSignalSpy status(model.get(), &MainModel::statusChanged);
        model->setSshServerParams(server());
        // uTorrent is started through the tunnel path.
        model->startClientWithSsh(UTorrentClient);

        // The privacy settings are in place before the tunnel is up.
        QCOMPARE(m_settings->storedConfigType(QStringLiteral("utorrent")), QStringLiteral("privacy"));
        QVERIFY(QFile::exists(m_settings->configDir() + QStringLiteral("/utorrent/settings.dat.user")));
        // Waits for clientStarted; on timeout the last reported error, if any, is printed.
        QVERIFY2(TestSupport::waitForCount(started, 1, tunnelWaitMs),
                 qPrintable(errors.isEmpty() ? QString() : errors.last().first().toString()));
        QVERIFY(model->isRunning());
        // Every statusChanged emission is scanned: Connected must appear among them, not
        // necessarily last.
        bool connected = false;
        for (const QList<QVariant>& signal : status)
            connected |= signal.first().value<HollowwayAdapter::Status>() == HollowwayAdapter::Connected;
        QVERIFY(connected);

        // The client was started on a file that sends everything into the tunnel.
        const Torrent::Bencode::Dictionary file = parsed(TestSupport::readFile(settingsPath));
        QCOMPARE(file.value("proxy.type").toLongLong(), 2); // SOCKS5 in the client's numbering
        QCOMPARE(file.value("proxy.proxy").toByteArray(), QByteArray("127.0.0.1"));
        // The client must use the tunnel's proxy port, not the server's proxy port stored in the
        // account.
        QCOMPARE(file.value("proxy.port").toLongLong(), 26268);
        // The credentials are written as UTF-8 bytes, so the Unicode login and password reach the
        // client unchanged.
        QCOMPARE(file.value("proxy.username").toByteArray(), login.toUtf8());
        QCOMPARE(file.value("proxy.password").toByteArray(), password.toUtf8());
        // The client process is launched asynchronously, so the test waits for exactly one
        // recorded pid.
        QVERIFY(TestSupport::waitUntil([&] { return m_clients->startedPids().size() == 1; }, 5000));
        QVERIFY(anyAlive(m_clients->startedPids()));
        QVERIFY2(errors.isEmpty(), qPrintable(errors.isEmpty() ? QString() : errors.first().first().toString()));
    }
    // Gone: the user's own file is back, and clients.conf says so.
    QCOMPARE(TestSupport::readFile(settingsPath), userSettingsFile);
    QCOMPARE(m_settings->storedConfigType(QStringLiteral("utorrent")), QStringLiteral("user"));
    // The in-memory TorrentSettings also reports the user's own config, not only the file on disk.
    QCOMPARE(int(Core::TorrentSettings::instance()->clientParams(UTorrentClient).configType), int(UserConfig));
}

void TestMainModel::withoutTunnelAtTheServersProxy()
{
    // This server's address and proxy port differ from the fixture's, so the settings file shows
    // whether they were used.
    storeAccount(SshFixture::user(), SshFixture::password(), "127.0.0.5", 22, 1081);
    storeGeneral(false, false);
    QVERIFY(m_clients->install(UTorrentClient, userSettingsFile));
    const std::unique_ptr<MainModel> model = makeModel();
    QSignalSpy started(model.get(), &MainModel::clientStarted);
    model->setSshServerParams(server());
    QVERIFY(model->startClient(UTorrentClient));
    // Called twice, the settings file is swapped once.
    QVERIFY(model->startClient(UTorrentClient));
    // Any port arguments: the client goes to the server's own proxy.
    model->processTunnelStarted(0, 0);
    // Two startClient calls and one tunnel callback give a single clientStarted.
    QCOMPARE(started.count(), 1);
    const Torrent::Bencode::Dictionary file = parsed(TestSupport::readFile(m_clients->settingsPath(UTorrentClient)));
    QCOMPARE(file.value("proxy.proxy").toByteArray(), QByteArray("127.0.0.5"));
    QCOMPARE(file.value("proxy.port").toLongLong(), 1081);
    // With the tunnel switched off, the adapter is never started.
    QVERIFY(!HollowwayAdapter::instance()->isStarted());
    QVERIFY(TestSupport::waitUntil([&] { return m_clients->startedPids().size() == 1; }, 5000));
}

void TestMainModel::clientThatNeverWroteItsSettings()
{
    storeGeneral(false, true);
    QVERIFY(m_clients->installBundle(BitTorrentClient));
    const std::unique_ptr<MainModel> model = makeModel();
    QSignalSpy errors(model.get(), &MainModel::errorOccurred);
    // Both warnings are declared in advance; QTest fails the test if either is not emitted.
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression("Torrent client config file doesn't exist"));
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression("checkStartPossibility\\(\\) : ConfigNotFound :"));
    model->setSshServerParams(server());
    model->startClientWithSsh(BitTorrentClient);
    // Two errors are emitted, and the last one is the user-facing text.
    QCOMPARE(errors.count(), 2);
    QCOMPARE(errors.last().first().toString(),
             QStringLiteral("Unable to edit torrent client configuration; please start torrent client to get "
                            "initial config and then restart this application"));
    // Nothing starts: no tunnel and no client process.
    QVERIFY(!HollowwayAdapter::instance()->isStarted());
    QVERIFY(m_clients->startedPids().isEmpty());
}

void TestMainModel::readOnlySettingsFolderStartsNothing()
{
    storeGeneral(false, false);
    QVERIFY(m_clients->install(UTorrentClient, userSettingsFile));
    const QString folder = QFileInfo(m_clients->settingsPath(UTorrentClient)).path();
    const std::unique_ptr<MainModel> model = makeModel();
    QSignalSpy started(model.get(), &MainModel::clientStarted);
    QSignalSpy errors(model.get(), &MainModel::errorOccurred);
    model->setSshServerParams(server());
    QVERIFY(model->startClient(UTorrentClient));
    {
        // The client's settings folder is made read-only, with NoDacOverride held for this scope,
        // while processTunnelStarted tries to write the settings.
        QVERIFY(QFile::setPermissions(folder, QFile::ReadOwner | QFile::ExeOwner));
        TestSupport::NoDacOverride readOnly;
        QVERIFY(readOnly.isValid());
        model->processTunnelStarted(0, 0);
    }
    // Write permission is restored before any check, so a failing check does not leave the home
    // folder read-only.
    QVERIFY(QFile::setPermissions(folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
    // The client would have read a file without the proxy: it is not started.
    QCOMPARE(started.count(), 0);
    QCOMPARE(errors.count(), 1);
    QVERIFY(errors.first().first().toString().startsWith(QStringLiteral("Unable to set config; ")));
    QTest::qWait(500);
    QVERIFY(m_clients->startedPids().isEmpty());
    // The user's file is left exactly as it was.
    QCOMPARE(TestSupport::readFile(m_clients->settingsPath(UTorrentClient)), userSettingsFile);
}

void TestMainModel::builtinClientThroughTheTunnel()
{
    TestSupport::TrackerFixture tracker;
    TestSupport::SeederFixture seeder(&tracker);
    QVERIFY2(tracker.start(), qPrintable(tracker.errorString()));
    QVERIFY2(seeder.start(), qPrintable(seeder.errorString()));
    TestSupport::TestTorrent torrent;
    // A 1 MiB (1 << 20 bytes) torrent is served by the local seeder.
    QVERIFY2(seeder.addTorrent("through the protected start", 1 << 20, 1, &torrent), qPrintable(seeder.errorString()));

    // UndefinedClient with useBuiltinClient on selects the built-in engine.
    QVERIFY(m_settings->storeClient(UndefinedClient, true));
    storeGeneral(true, true);
    const std::unique_ptr<MainModel> model = makeModel();
    // A magnet link handed over (another start's argument) before the engine runs waits for
    // it, then asks for its folder and downloads.
    TestSupport::TestTorrent linked;
    QVERIFY2(seeder.addTorrent("linked before the engine ran", 1 << 20, 1, &linked), qPrintable(seeder.errorString()));
    TestSupport::TestClientView view;
    MvpCore::ClientPresenter presenter(&view, model->clientModel(), m_dialogs.get());
    presenter.openMagnetUri(linked.magnetUri());
    QCOMPARE(m_dialogs->requests().size(), 0);
    const QString linkFolder = m_settings->home().path() + QStringLiteral("/linked");
    QVERIFY(QDir().mkpath(linkFolder));
    // The folder answer is prepared now for the request that the magnet link makes once the engine
    // runs.
    m_dialogs->answerFolder(linkFolder);

    QSignalSpy started(model.get(), &MainModel::clientStarted);
    model->setSshServerParams(server());
    model->startClientWithSsh(UndefinedClient);
    QVERIFY(TestSupport::waitForCount(started, 1, tunnelWaitMs));
    MvpCore::ClientModel* clientModel = model->clientModel();
    QCOMPARE(clientModel->mainModel(), model.get());
    // The engine comes 2 s after the tunnel, pointed at the tunnel's local port.
    QVERIFY(TestSupport::waitUntil([&] { return clientModel->torrentClient() != nullptr; }, 10000));
    const MvpCore::TorrentProxyEndpoint endpoint = clientModel->torrentProxyEndpoint();
    QCOMPARE(endpoint.host, QStringLiteral("127.0.0.1"));
    QCOMPARE(int(endpoint.port), HollowwayAdapter::instance()->proxyPort());
    // The endpoint port matches both the adapter's proxy port and the fixed tunnel port.
    QCOMPARE(int(endpoint.port), 26268);
    QCOMPARE(endpoint.userName, SshFixture::user());
    QCOMPARE(endpoint.password, SshFixture::password());
    // Made paused: it runs once the connection's owner has verified the tunnel.
    MvpCore::TorrentClient* engine = clientModel->torrentClient();
    QVERIFY(engine->isPaused());
    // Allowing the engine unpauses it at once, within the call.
    clientModel->setEngineAllowed(true);
    QVERIFY(!engine->isPaused());

    const QString folder = m_settings->home().path() + QStringLiteral("/downloads");
    // This torrent is given its folder directly, so the single dialog request checked below
    // belongs to the magnet link.
    clientModel->openTorrentFile(torrent.torrentPath, folder);
    QVERIFY(EngineTestKit::waitForTorrent(*engine, torrent.infoHash, EngineTestKit::isComplete,
                                          EngineTestKit::downloadTimeoutMs));
    QVERIFY(EngineTestKit::sameContent(torrent.contentPath, EngineTestKit::downloadedPath(folder, torrent)));
    QCOMPARE(m_dialogs->requests().size(), 1);
    QCOMPARE(m_dialogs->lastRequest().kind, TestSupport::ScriptedDialogs::Kind::Folder);
    QVERIFY(EngineTestKit::waitForTorrent(*engine, linked.infoHash, EngineTestKit::isComplete,
                                          EngineTestKit::downloadTimeoutMs));
    QVERIFY(EngineTestKit::sameContent(linked.contentPath, EngineTestKit::downloadedPath(linkFolder, linked)));
}

void TestMainModel::logoutStopsTheTunnelForGood()
{
    TestSupport::ServiceFixture service;
    QVERIFY2(service.start(), qPrintable(service.errorString()));
    QVERIFY(service.installCa(m_settings->configDir()));
    QVERIFY(m_settings->storeClient(UndefinedClient, true));
    // A manual connection is stored before the presenter starts.
    QVERIFY(m_settings->storeConnection(MvpCore::ConnectionModel::Manual, 0));
    storeGeneral(true, true);
    TestSupport::TestWindow window;
    TestSupport::ScriptedLagMeters meters;
    MvpCore::MainPresenter::Dependencies deps = TestSupport::presenterDependencies(
        m_dialogs.get(), &m_browser, service.baseUrl(), *m_settings, &meters, &m_restarts);
    MvpCore::MainPresenter presenter(&window.main, std::move(deps));
    MvpCore::ClientModel* clientModel = presenter.model()->clientModel();
    // Waits until the latest connection state the window received is Protected.
    QVERIFY(TestSupport::waitUntil(
        [&] {
            return !window.main.connectionStates.isEmpty()
                && window.main.connectionStates.constLast().phase == MvpCore::ConnectionState::Protected;
        },
        tunnelWaitMs));
    QVERIFY(TestSupport::waitUntil([&] { return clientModel->torrentClient() != nullptr; }, 10000));
    // Through the full presenter path, the engine runs unpaused once the connection is protected.
    QVERIFY(!clientModel->torrentClient()->isPaused());

    // The account page has removed the account and tells the window.
    QVERIFY(m_settings->storeUserSettings(UserSettings::instance()->serverList(), {}));
    // Emitted as the account page's view would emit it.
    emit window.main.viewSignals()->userAccountUpdated();
    QVERIFY(TestSupport::waitUntil([] { return !HollowwayAdapter::instance()->isStarted(); }, 10000));
    // The engine is paused again once the tunnel is down.
    QVERIFY(clientModel->torrentClient()->isPaused());
    // The end of the session brings nothing back.
    QTest::qWait(3000);
    QVERIFY(!HollowwayAdapter::instance()->isStarted());
    QCOMPARE(HollowwayAdapter::instance()->status(), HollowwayAdapter::Disconnected);
    QVERIFY(clientModel->torrentClient()->isPaused());
    // The model no longer counts itself as running.
    QVERIFY(!presenter.model()->isRunning());
}

QTEST_MAIN(TestMainModel)
#include "tst_mainmodel.moc"
