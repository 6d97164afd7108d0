// The life of an external client in the main model, with fake clients of this platform (a
// program on the search path that stands in for qBittorrent or Deluge) and a scripted check of
// their settings: the protected start, a client that does not run with the privacy settings,
// a client that runs already, and quitting while a client runs, which must end it before the
// user's own settings file comes back, byte for byte. Without the tunnel: the client is
// pointed at the server's own proxy.
#include "core/serviceapi.h"
#include "core/torrentsettings.h"
#include "mvpcore/clientmodel.h"
#include "mvpcore/mainmodel.h"
#include "torrent/client/clientconfig.h"

#include "support/fakeclients.h"
#include "support/files.h"
#include "support/recordingrestarts.h"
#include "support/recordingurlopener.h"
#include "support/scripteddialogs.h"
#include "support/scriptedsettingscheck.h"
#include "support/tempprogramsettings.h"
#include "support/waits.h"

#include <QCoreApplication>
#include <QProcess>
#include <QSettings>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>

#include <csignal>
#include <memory>

using Core::ApplicationSettings;
using Core::UserSettings;
using MvpCore::MainModel;
using TestSupport::FakeClients;
using namespace Torrent::Client;

namespace {

const QByteArray qbittorrentOwn("; mine\n[BitTorrent]\nSession\\Port=6881\n\n[Network]\nProxy\\Type=None\n");
const QByteArray delugeOwn("{\"file\": 1, \"format\": 1}{\"daemon_port\": 58846, \"dht\": true, "
                           "\"listen_ports\": [6881, 6891], \"proxy\": {\"type\": 0}}");

QByteArray ownSettings(int type)
{
    return type == QBittorrentClient ? qbittorrentOwn : delugeOwn;
}

} // namespace

class TestExternalClientLife : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void protectedStart_data();
    void protectedStart();
    void unsafeClientIsStopped();
    void runningClientStartsAgainOnThePrivacyCopy();
    void quitEndsTheClientFirst();
    void quitWithAClientThatWillNotEnd();
    void noClientChosenIsNoClientPrepared();

private:
    std::unique_ptr<MainModel> makeModel(const QString& unsafeSetting = QString());
    MainModel::SshServerParams server() const;
    // Prepares the client, then starts it as the tunnel's start would.
    bool startProtected(MainModel& model, ClientType type);
    // Runs the event loop until the application quits (at most `limitMs`); its exit code.
    static int quitApplication(int limitMs);

    std::unique_ptr<TestSupport::TempProgramSettings> m_settings;
    std::unique_ptr<FakeClients> m_clients;
    std::unique_ptr<TestSupport::ScriptedDialogs> m_dialogs;
    TestSupport::RecordingUrlOpener m_browser;
    TestSupport::RecordingRestarts m_restarts;
};

void TestExternalClientLife::init()
{
    m_settings = std::make_unique<TestSupport::TempProgramSettings>();
    QVERIFY(m_settings->isValid());
    m_clients = std::make_unique<FakeClients>(m_settings->home());
    m_dialogs = std::make_unique<TestSupport::ScriptedDialogs>();
    m_restarts = {};
    QVERIFY(m_settings->storeUserSettings({TestSupport::TempProgramSettings::server("Loopback", "127.0.0.5", 22, 1081)},
                                          {"alice", "tunnel-s3cret", "account", "digest", QString()}));
    ApplicationSettings::GeneralParams general = ApplicationSettings::instance()->generalParams();
    general.useBuiltinClient = false;
    general.useTunnel = false;
    QVERIFY(m_settings->storeGeneral(general));
}

void TestExternalClientLife::cleanup()
{
    m_clients.reset();
    m_settings.reset();
    HollowwayAdapter::freeInstance();
}

std::unique_ptr<MainModel> TestExternalClientLife::makeModel(const QString& unsafeSetting)
{
    MvpCore::ClientModel::Probes probes = m_restarts.probes(m_settings->configDir(), {m_clients->programFolder()});
    probes.createSettingsCheck = [unsafeSetting](const ClientConfig&) {
        return std::make_unique<TestSupport::ScriptedSettingsCheck>(unsafeSetting);
    };
    probes.terminateWaitMs = 1000;
    probes.terminatePollMs = 50;
    return std::make_unique<MainModel>(m_dialogs.get(), &m_browser, Core::ServiceApi(), probes);
}

MainModel::SshServerParams TestExternalClientLife::server() const
{
    const UserSettings::Server record = UserSettings::instance()->serverList().first();
    const UserSettings::Account account = UserSettings::instance()->account();
    return {record.address.toString(), record.port, record.proxyPort, 5, account.login, account.password};
}

bool TestExternalClientLife::startProtected(MainModel& model, ClientType type)
{
    QSignalSpy started(&model, &MainModel::clientStarted);
    QSignalSpy ended(&model, &MainModel::clientEndedForStart);
    model.setSshServerParams(server());
    // As the connection's keeper does: a running client ends first, without anyone waiting.
    if (model.endClientBeforeStart(type)
        && (!ended.wait(10000) || !ended.first().first().toBool()))
        return false;
    if (!model.startClient(type))
        return false;
    model.processTunnelStarted(0, 0);
    return started.count() == 1;
}

int TestExternalClientLife::quitApplication(int limitMs)
{
    QTimer::singleShot(0, QCoreApplication::instance(), &QCoreApplication::quit);
    QTimer::singleShot(limitMs, QCoreApplication::instance(), [] { QCoreApplication::exit(1); });
    return QCoreApplication::exec();
}

void TestExternalClientLife::protectedStart_data()
{
    QTest::addColumn<int>("type");
    QTest::newRow("qBittorrent") << int(QBittorrentClient);
    QTest::newRow("Deluge") << int(DelugeClient);
}

void TestExternalClientLife::protectedStart()
{
    QFETCH(int, type);
    QVERIFY(m_clients->install(type, ownSettings(type)));
    const QString settings = m_clients->settingsPath(type);
    {
        const std::unique_ptr<MainModel> model = makeModel();
        QSignalSpy verified(model.get(), &MainModel::clientVerified);
        QSignalSpy errors(model.get(), &MainModel::errorOccurred);
        QVERIFY(startProtected(*model, ClientType(type)));
        QVERIFY(model->isClientCheckPending());
        QVERIFY(TestSupport::waitForCount(verified, 1, 5000));
        QVERIFY(!model->isClientCheckPending());
        QVERIFY2(errors.isEmpty(), qPrintable(errors.isEmpty() ? QString() : errors.first().first().toString()));

        // The client was started on the privacy copy, pointed at the server's own proxy.
        QCOMPARE(m_settings->storedConfigType(type == QBittorrentClient ? "qbittorrent" : "deluge"),
                 QStringLiteral("privacy"));
        const QByteArray written = TestSupport::readFile(settings);
        QVERIFY(written.contains("tunnel-s3cret"));
        if (type == QBittorrentClient) {
            QSettings read(settings, QSettings::IniFormat);
            QCOMPARE(read.value("Network/Proxy/Type").toString(), QStringLiteral("SOCKS5_PW"));
            QCOMPARE(read.value("Network/Proxy/IP").toString(), QStringLiteral("127.0.0.5"));
            QCOMPARE(read.value("Network/Proxy/Port").toString(), QStringLiteral("1081"));
        } else {
            QVERIFY(written.contains("\"hostname\": \"127.0.0.5\""));
            QVERIFY(written.contains("\"port\": 1081"));
            QVERIFY(written.contains("\"dht\": false"));
        }
        QVERIFY(TestSupport::waitUntil([&] { return m_clients->startedPids().size() == 1; }, 5000));
    }
    // Gone: the client this run started has ended, and the user's own file is back.
    QVERIFY(!TestSupport::processAlive(m_clients->startedPids().first()));
    QCOMPARE(TestSupport::readFile(settings), ownSettings(type));
    QCOMPARE(m_settings->storedConfigType(type == QBittorrentClient ? "qbittorrent" : "deluge"), QStringLiteral("user"));
}

// A client whose settings read back are not the privacy copy's is stopped, and the user is
// told which setting.
void TestExternalClientLife::unsafeClientIsStopped()
{
    QVERIFY(m_clients->install(QBittorrentClient, qbittorrentOwn));
    const std::unique_ptr<MainModel> model = makeModel(QStringLiteral("dht"));
    QSignalSpy unsafe(model.get(), &MainModel::clientUnsafe);
    QSignalSpy verified(model.get(), &MainModel::clientVerified);
    QSignalSpy errors(model.get(), &MainModel::errorOccurred);
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression("does not run with the privacy settings"));
    QVERIFY(startProtected(*model, QBittorrentClient));
    QVERIFY(TestSupport::waitForCount(unsafe, 1, 5000));
    QCOMPARE(unsafe.first().first().toString(), QStringLiteral("dht"));
    QCOMPARE(verified.count(), 0);
    QCOMPARE(errors.count(), 1);
    QCOMPARE(errors.first().first().toString(),
             QStringLiteral("qBittorrent does not run with the privacy settings: its setting \"dht\" is not what "
                            "Corvalis set. Corvalis stopped it, so that nothing of it leaves unprotected."));
    QVERIFY(!model->isRunning());
    QVERIFY(TestSupport::waitUntil([&] { return m_clients->startedPids().size() == 1; }, 5000));
    const int pid = m_clients->startedPids().first();
    QVERIFY(TestSupport::waitUntil([&] { return !TestSupport::processAlive(pid); }, 10000));
}

// A client that runs as the protected start begins is asked to close (it writes the user's
// own settings as it ends), then started again on the privacy copy.
void TestExternalClientLife::runningClientStartsAgainOnThePrivacyCopy()
{
    QVERIFY(m_clients->install(DelugeClient, delugeOwn));
    const QString settings = m_clients->settingsPath(DelugeClient);
    m_clients->setWritesSettingsAtExit(settings);
    QProcess running;
    running.start(m_clients->executablePath(DelugeClient), {QStringLiteral("--do-not-daemonize")});
    QVERIFY(running.waitForStarted(10000));
    QVERIFY(TestSupport::waitUntil([&] { return m_clients->startedPids().size() == 1; }, 5000));
    {
        const std::unique_ptr<MainModel> model = makeModel();
        QSignalSpy verified(model.get(), &MainModel::clientVerified);
        QVERIFY(startProtected(*model, DelugeClient));
        // It ended while the start waited in the event loop, where its end was collected.
        QVERIFY(running.state() == QProcess::NotRunning || running.waitForFinished(5000));
        QVERIFY(TestSupport::waitForCount(verified, 1, 5000));
        QVERIFY(TestSupport::waitUntil([&] { return m_clients->startedPids().size() == 2; }, 5000));
        QVERIFY(TestSupport::processAlive(m_clients->startedPids().last()));
        QVERIFY(TestSupport::readFile(settings).contains("tunnel-s3cret"));
    }
    QCOMPARE(TestSupport::readFile(settings), delugeOwn);
}

// Quitting while the client runs (a client in the background, which is nobody's child, as a
// daemon is) first ends it: it writes its settings, the privacy copy's, as it ends; only then
// does the user's own file come back, and it stays as it was.
void TestExternalClientLife::quitEndsTheClientFirst()
{
    QVERIFY(m_clients->install(QBittorrentClient, qbittorrentOwn));
    const QString settings = m_clients->settingsPath(QBittorrentClient);
    m_clients->setWritesSettingsAtExit(settings);
    m_clients->setDaemonizes(true);
    std::unique_ptr<MainModel> model = makeModel();
    QVERIFY(startProtected(*model, QBittorrentClient));
    QVERIFY(TestSupport::waitUntil([&] { return m_clients->startedPids().size() == 1; }, 5000));
    const int daemon = m_clients->startedPids().first();

    QCOMPARE(quitApplication(20000), 0);
    QVERIFY(!TestSupport::processAlive(daemon));
    QCOMPARE(TestSupport::readFile(settings), qbittorrentOwn);
    QCOMPARE(m_settings->storedConfigType("qbittorrent"), QStringLiteral("user"));
    model.reset();
    QCOMPARE(TestSupport::readFile(settings), qbittorrentOwn);
    QCOMPARE(m_dialogs->requests().size(), 0);
}

// A client that will not end keeps the privacy copy in place, and the user is told in a box
// before the program goes; the user's own settings come back on a later run, once it has
// ended.
void TestExternalClientLife::quitWithAClientThatWillNotEnd()
{
    QVERIFY(m_clients->install(QBittorrentClient, qbittorrentOwn));
    const QString settings = m_clients->settingsPath(QBittorrentClient);
    m_clients->setWritesSettingsAtExit(settings);
    m_clients->setDaemonizes(true);
    m_clients->setIgnoreInterrupt(true);
    m_clients->setIgnoreTermination(true);
    std::unique_ptr<MainModel> model = makeModel();
    QVERIFY(startProtected(*model, QBittorrentClient));
    QVERIFY(TestSupport::waitUntil([&] { return m_clients->startedPids().size() == 1; }, 5000));
    const int daemon = m_clients->startedPids().first();

    QTest::ignoreMessage(QtWarningMsg, QRegularExpression("does not stop; please quit it yourself"));
    m_dialogs->answerMessage(MvpCore::IDialogs::Ok);
    QCOMPARE(quitApplication(20000), 0);
    QCOMPARE(m_dialogs->requests().size(), 1);
    QCOMPARE(m_dialogs->lastRequest().title, QStringLiteral("Error"));
    QVERIFY(m_dialogs->lastRequest().text.startsWith(
        QStringLiteral("Torrent client \"qBittorrent\" does not stop; please quit it yourself.")));
    model.reset();
    QVERIFY(TestSupport::readFile(settings).contains("tunnel-s3cret"));
    QCOMPARE(m_settings->storedConfigType("qbittorrent"), QStringLiteral("privacy"));

    // The user ends it; the next run gives the user's own settings back.
    ::kill(daemon, SIGKILL);
    QVERIFY(TestSupport::waitUntil([&] { return !TestSupport::processAlive(daemon); }, 5000));
    m_clients->setDaemonizes(false);
    model = makeModel();
    QVERIFY(model->startClient(QBittorrentClient));
    model.reset();
    QCOMPARE(TestSupport::readFile(settings), qbittorrentOwn);
    QCOMPARE(m_settings->storedConfigType("qbittorrent"), QStringLiteral("user"));
}

// A fresh model has prepared no client: a start without a chosen client is no start, and
// nothing may go on to start a client as if one were ready.
void TestExternalClientLife::noClientChosenIsNoClientPrepared()
{
    const std::unique_ptr<MainModel> model = makeModel();
    QVERIFY(!model->startClient(UndefinedClient));
    QTest::ignoreMessage(QtWarningMsg, "No prepared torrent client to start");
    QSignalSpy started(model.get(), &MainModel::clientStarted);
    model->processTunnelStarted(0, 0);
    QCOMPARE(started.count(), 0);
}

QTEST_GUILESS_MAIN(TestExternalClientLife)
#include "tst_externalclientlife.moc"
