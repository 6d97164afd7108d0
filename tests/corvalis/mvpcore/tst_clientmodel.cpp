// The client model's process work: a real restart through the built launcher, which must wait
// for the program and its client under the names it compares; stopping a client that ignores
// the interrupt gives up and says so; the installer goes to the desktop's opener; the built-in
// client's proxy without the tunnel.
#include "mvpcore/clientmodel.h"
#include "mvpcore/mainmodel.h"
#include "mvpcore/torrentclient/models/torrentstablemodel.h"
#include "mvpcore/torrentclient/torrentclient.h"

#include "support/fakeclients.h"
#include "support/files.h"
#include "support/ftpfixture.h"
#include "support/manualticker.h"
#include "support/recordingrestarts.h"
#include "support/recordingurlopener.h"
#include "support/scripteddialogs.h"
#include "support/tempprogramsettings.h"
#include "support/torrentfile.h"
#include "support/waits.h"

#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QSignalSpy>
#include <QTest>

#include <memory>

#include <unistd.h>

using Core::ApplicationSettings;
using MvpCore::ClientModel;
using TestSupport::FakeClients;
using namespace Torrent::Client;

namespace {

struct Note
{
    QString what;
    qint64 pid = 0;
    qint64 atMs = 0;
};

QList<Note> notes(const QString& path)
{
    QList<Note> list;
    for (const QByteArray& line : TestSupport::readFile(path).split('\n')) {
        const QList<QByteArray> parts = line.split(' ');
        if (parts.size() == 3)
            list << Note{QString::fromUtf8(parts.at(0)), parts.at(1).toLongLong(), parts.at(2).toLongLong()};
    }
    return list;
}

} // namespace

class TestClientModel : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void restartThroughTheLauncher();
    void clientThatIgnoresSignals_data();
    void clientThatIgnoresSignals();
    void installClient();
    void downloadClientInstaller();
    void downloadFolderIsPrivateToTheRun();
    void builtinProxyWithoutTunnel();
    void tablesFollowTheEngine();
    void killSwitchRulesTheEngine();

private:
    // The built-in client at the Standard level, with server S (127.0.0.7, proxy port 1082).
    void useBuiltinClientWithoutTunnel(const QString& sshPassword);

    std::unique_ptr<TestSupport::TempProgramSettings> m_settings;
    std::unique_ptr<FakeClients> m_clients;
    std::unique_ptr<TestSupport::ScriptedDialogs> m_dialogs;
    TestSupport::RecordingRestarts m_restarts;
};

void TestClientModel::init()
{
    m_settings = std::make_unique<TestSupport::TempProgramSettings>();
    QVERIFY(m_settings->isValid());
    m_clients = std::make_unique<FakeClients>(m_settings->home());
    m_dialogs = std::make_unique<TestSupport::ScriptedDialogs>();
    m_restarts = {};
}

void TestClientModel::cleanup()
{
    m_clients.reset();
    m_settings.reset();
}

void TestClientModel::restartThroughTheLauncher()
{
    QVERIFY(m_clients->install(UTorrentClient, "d9:bind_porti1ee"));
    QProcess client;
    client.start(m_clients->executablePath(UTorrentClient), QStringList());
    QVERIFY(client.waitForStarted(10000));

    const QString marker = m_settings->home().path() + QStringLiteral("/restarts");
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("CORVALIS_RESTART_MARKER"), marker);
    environment.insert(QStringLiteral("CORVALIS_RESTART_CONFIG"), m_settings->configDir());
    environment.insert(QStringLiteral("CORVALIS_RESTART_LAUNCHER"), QStringLiteral(CORVALIS_BIN_DIR "/applauncher"));
    environment.insert(QStringLiteral("CORVALIS_RESTART_CLIENT"), QStringLiteral("1"));
    QProcess program;
    program.setProcessEnvironment(environment);
    // With an argument: the launcher must wait for the whole command line, not a file name.
    program.start(QStringLiteral(CORVALIS_RESTARTPROBE), {QStringLiteral("--restart")});
    QVERIFY(program.waitForStarted(10000));
    QVERIFY(program.waitForFinished(20000));
    QCOMPARE(program.exitCode(), 0);

    // The program has ended; the launcher still waits for the client.
    QTest::qWait(1000);
    QCOMPARE(notes(marker).size(), 2);
    const qint64 clientEndedMs = QDateTime::currentMSecsSinceEpoch();
    client.kill();
    QVERIFY(client.waitForFinished(5000));

    QVERIFY(TestSupport::waitUntil([&] { return notes(marker).size() == 3; }, 10000));
    const QList<Note> seen = notes(marker);
    QCOMPARE(seen.at(0).what, QStringLiteral("first"));
    QCOMPARE(seen.at(1).what, QStringLiteral("ended"));
    // Started again without arguments, once both had ended.
    QCOMPARE(seen.at(2).what, QStringLiteral("restarted"));
    QVERIFY(seen.at(2).pid != seen.at(0).pid);
    QVERIFY(seen.at(2).atMs >= seen.at(1).atMs);
    QVERIFY(seen.at(2).atMs >= clientEndedMs);
}

void TestClientModel::clientThatIgnoresSignals_data()
{
    QTest::addColumn<bool>("ignoresTermination");
    // Started in the background of a shell, a client ignores the interrupt: the termination
    // signal that follows ends it.
    QTest::newRow("ignores the interrupt") << false;
    QTest::newRow("ignores both signals") << true;
}

void TestClientModel::clientThatIgnoresSignals()
{
    QFETCH(bool, ignoresTermination);
    QVERIFY(m_clients->install(UTorrentClient, "d9:bind_porti1ee"));
    m_clients->setIgnoreInterrupt(true);
    m_clients->setIgnoreTermination(ignoresTermination);
    QProcess stubborn;
    stubborn.start(m_clients->executablePath(UTorrentClient), QStringList());
    QVERIFY(stubborn.waitForStarted(10000));
    QVERIFY(TestSupport::waitUntil([&] { return m_clients->startedPids().size() == 1; }, 5000));

    ClientModel::Probes probes = m_restarts.probes(m_settings->configDir());
    probes.terminateWaitMs = 200;
    probes.terminatePollMs = 50;
    ClientModel model(m_dialogs.get(), probes);
    QSignalSpy errors(&model, &ClientModel::clientError);
    QSignalSpy ended(&model, &ClientModel::torrentClientsEnded);
    if (!ignoresTermination) {
        model.endTorrentClients({UTorrentClient});
        // Nobody waits on the caller's thread: the end comes from the event loop.
        QCOMPARE(ended.count(), 0);
        QVERIFY(ended.wait(5000));
        QCOMPARE(ended.first().first().toBool(), true);
        // Its end was collected while the model's end was awaited in the event loop.
        QVERIFY(stubborn.state() == QProcess::NotRunning || stubborn.waitForFinished(5000));
        QCOMPARE(errors.count(), 0);
        return;
    }
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression("Torrent client did not stop"));
    model.endTorrentClients({UTorrentClient});
    QCOMPARE(ended.count(), 0);
    // The interrupt's and the termination's waits: bounded, not for ever.
    QVERIFY(ended.wait(5000));
    QCOMPARE(ended.first().first().toBool(), false);
    QCOMPARE(errors.count(), 1);
    const QString text = QStringLiteral("Torrent client \"uTorrent\" does not stop; please quit it yourself");
    QCOMPARE(errors.first().first().toString(), text);
    QCOMPARE(model.lastTerminateError(), text);
    QCOMPARE(stubborn.state(), QProcess::Running);

    // One that listens ends at the first interrupt.
    m_clients->setIgnoreInterrupt(false);
    m_clients->setIgnoreTermination(false);
    QProcess polite;
    polite.start(m_clients->executablePath(UTorrentClient), QStringList());
    QVERIFY(polite.waitForStarted(10000));
    stubborn.kill();
    QVERIFY(stubborn.waitForFinished(5000));
    model.endTorrentClients({UTorrentClient});
    QVERIFY(ended.wait(5000));
    QCOMPARE(ended.last().first().toBool(), true);
    QVERIFY(polite.state() == QProcess::NotRunning || polite.waitForFinished(5000));
    QCOMPARE(errors.count(), 1);
}

void TestClientModel::installClient()
{
    const QString opened = m_settings->home().path() + QStringLiteral("/opened");
    const QString opener = m_settings->home().path() + QStringLiteral("/opener");
    QVERIFY(TestSupport::writeFile(opener, QStringLiteral("#!/bin/sh\necho \"$1\" > '%1'\n").arg(opened).toUtf8()));
    QVERIFY(QFile::setPermissions(opener, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
    ClientModel::Probes probes = m_restarts.probes(m_settings->configDir());
    probes.openerProgram = opener;
    ClientModel model(m_dialogs.get(), probes);

    const QString installer = model.installerPath(VuzeClient);
    QFile::remove(installer);
    QCOMPARE(QFileInfo(installer).fileName(), QStringLiteral("vuze.tar.gz"));
    QTest::ignoreMessage(QtWarningMsg, qPrintable(QStringLiteral("Attempt to run not existing installer \"%1\"").arg(installer)));
    QVERIFY(!model.installClient(VuzeClient));
    QVERIFY(!QFile::exists(opened));

    QVERIFY(TestSupport::writeFile(installer, "installer"));
    QVERIFY(model.installClient(VuzeClient));
    QCOMPARE(TestSupport::readFile(opened).trimmed(), installer.toUtf8());
    QFile::remove(installer);
}

// The client page's download of an installer: the small file that opens the session, then
// the installer with its progress, from the update account over FTP.
void TestClientModel::downloadClientInstaller()
{
    TestSupport::FtpFixture server;
    server.setLoginFolderIsRoot(true);
    QVERIFY(server.addFile("qv/null.txt", QByteArray()));
    QByteArray installer;
    for (int i = 0; i < 3 * 1024 * 1024 + 17; ++i)
        installer += char(i * 7 % 251);
    QVERIFY(server.addFile("qv/client/linux/vuze/vuze.tar.gz", installer));
    QVERIFY2(server.start(TestSupport::freeTcpPort()), qPrintable(server.errorString()));
    ClientModel::Probes probes = m_restarts.probes(m_settings->configDir());
    probes.ftpParams = {QStringLiteral("127.0.0.1"), server.port(), TestSupport::FtpFixture::user,
                        TestSupport::FtpFixture::password};
    ClientModel model(m_dialogs.get(), probes);
    QSignalSpy finished(&model, &ClientModel::downloadFinished);
    QSignalSpy failed(&model, &ClientModel::downloadErrorOccurred);
    QSignalSpy progress(&model, &ClientModel::downloadProgressChanged);

    model.downloadClient(VuzeClient);
    QVERIFY(TestSupport::waitUntil([&] { return finished.count() + failed.count() > 0; }, 30000));
    QVERIFY2(failed.isEmpty(), qPrintable(failed.value(0).value(0).toString()));
    QCOMPARE(finished.count(), 1);
    QCOMPARE(TestSupport::readFile(model.installerPath(VuzeClient)), installer);
    QVERIFY(!progress.isEmpty());
    QCOMPARE(progress.last().at(0).toLongLong(), qint64(installer.size()));
    QCOMPARE(progress.last().at(1).toLongLong(), qint64(installer.size()));

    // An installer the server does not have: the page hears why.
    model.downloadClient(UTorrentClient);
    QVERIFY(TestSupport::waitUntil([&] { return finished.count() + failed.count() > 1; }, 30000));
    QCOMPARE(finished.count(), 1);
    QCOMPARE(failed.count(), 1);
    QVERIFY2(!failed.first().first().toString().isEmpty(), "no reason given");
    QVERIFY(!QFile::exists(model.installerPath(UTorrentClient)));
}

// The installer is run from where it was stored: a folder of a fixed name in the shared
// temporary folder would let another local user put one of theirs there first.
void TestClientModel::downloadFolderIsPrivateToTheRun()
{
    QString first;
    {
        ClientModel model(m_dialogs.get(), m_restarts.probes(m_settings->configDir()));
        first = model.downloadDirPath();
        QVERIFY(!first.isEmpty());
        QVERIFY2(first.startsWith(m_settings->home().runtimeDir() + "/corvalis-download-"), qPrintable(first));
        const QFileInfo folder(first);
        QVERIFY(folder.isDir() && !folder.isSymLink());
        QCOMPARE(folder.ownerId(), uint(::geteuid()));
        QCOMPARE(folder.permissions() & ~(QFile::ReadUser | QFile::WriteUser | QFile::ExeUser),
                 QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        QVERIFY(model.installerPath(VuzeClient).startsWith(first + "/"));
        ClientModel other(m_dialogs.get(), m_restarts.probes(m_settings->configDir()));
        QVERIFY(other.downloadDirPath() != first);
    }
    QVERIFY(!QFileInfo::exists(first)); // gone with the model
}

void TestClientModel::useBuiltinClientWithoutTunnel(const QString& sshPassword)
{
    QVERIFY(m_settings->storeUserSettings({TestSupport::TempProgramSettings::server("S", "127.0.0.7", 22, 1082)},
                                          {"ssh-üser", sshPassword, "account", "digest", QString()}));
    ApplicationSettings::GeneralParams general = ApplicationSettings::instance()->generalParams();
    general.useTunnel = false;
    general.useBuiltinClient = true;
    QVERIFY(m_settings->storeGeneral(general));
}

void TestClientModel::builtinProxyWithoutTunnel()
{
    useBuiltinClientWithoutTunnel(QStringLiteral("ssh-pässword"));
    TestSupport::RecordingUrlOpener browser;
    MvpCore::MainModel model(m_dialogs.get(), &browser, Core::ServiceApi(), m_restarts.probes(m_settings->configDir()));
    ClientModel* clientModel = model.clientModel();
    // No server chosen yet: nowhere to go, the session would stay paused.
    QVERIFY(!clientModel->torrentProxyEndpoint().isUsable());
    // Linking the built-in client enables it before the server is chosen; a session made
    // then would keep that nowhere for good.
    clientModel->setMainModel(&model);
    clientModel->enableTorrentClient();
    QVERIFY(!clientModel->torrentClient());
    // Without the tunnel the built-in client is made as soon as the server is known, paused
    // until the connection is verified.
    QSignalSpy enabled(clientModel, &ClientModel::torrentClientEnabled);
    model.setSshServerParams({"127.0.0.7", 22, 1082, 5, "ssh-üser", "ssh-pässword"});
    QCOMPARE(clientModel->mainModel(), &model);
    // The engine is made on a thread of its own: the caller goes on at once, and the
    // engine announces itself when it is there.
    QVERIFY(!clientModel->torrentClient());
    QCOMPARE(enabled.count(), 0);
    QVERIFY(enabled.wait(10000));
    QVERIFY(clientModel->torrentClient());
    QVERIFY(clientModel->torrentClient()->isPaused());
    clientModel->setEngineAllowed(true);
    QVERIFY(!clientModel->torrentClient()->isPaused());
    const MvpCore::TorrentProxyEndpoint endpoint = clientModel->torrentProxyEndpoint();
    QCOMPARE(endpoint.host, QStringLiteral("127.0.0.7"));
    QCOMPARE(int(endpoint.port), 1082);
    QCOMPARE(endpoint.userName, QStringLiteral("ssh-üser"));
    QCOMPARE(endpoint.password, QStringLiteral("ssh-pässword"));

    ApplicationSettings::GeneralParams general = ApplicationSettings::instance()->generalParams();
    general.useTunnel = true;
    QVERIFY(m_settings->storeGeneral(general));
    QCOMPARE(clientModel->torrentProxyEndpoint().host, QStringLiteral("127.0.0.1"));
    QCOMPARE(int(clientModel->torrentProxyEndpoint().port), HollowwayAdapter::instance()->proxyPort());
}

// A torrent's row is there as soon as the engine has taken it, with no statistics tick in
// between; a tick brings the figures; hidden tables are not refreshed, nor statistics asked
// for, and catch up at once when shown again.
void TestClientModel::tablesFollowTheEngine()
{
    QVERIFY(m_settings->storeUserSettings({TestSupport::TempProgramSettings::server("S", "127.0.0.7", 22, 1082)},
                                          {"ssh-user", "ssh-password", "account", "digest", QString()}));
    ApplicationSettings::GeneralParams general = ApplicationSettings::instance()->generalParams();
    general.useTunnel = false; // the server's own proxy: nothing listens there, nothing moves
    general.useBuiltinClient = true;
    QVERIFY(m_settings->storeGeneral(general));
    MvpCore::ClientModel::Probes probes = m_restarts.probes(m_settings->configDir());
    TestSupport::ManualTicker* ticker = nullptr;
    probes.createStatisticsTicker = [&ticker] { return ticker = new TestSupport::ManualTicker; };
    TestSupport::RecordingUrlOpener browser;
    MvpCore::MainModel model(m_dialogs.get(), &browser, Core::ServiceApi(), probes);
    ClientModel* clientModel = model.clientModel();
    QVERIFY(ticker && ticker->isActive());
    clientModel->setMainModel(&model);
    clientModel->enableTorrentClient();
    model.setSshServerParams({"127.0.0.7", 22, 1082, 5, "ssh-user", "ssh-password"});
    QVERIFY(TestSupport::waitUntil([&] { return clientModel->torrentClient() != nullptr; }, 10000));
    QSignalSpy figures(clientModel, &ClientModel::updateStats);

    const QString folder = m_settings->home().path() + QStringLiteral("/downloads");
    const auto addTorrent = [&](const QByteArray& name) {
        const TestSupport::TorrentFile torrent = TestSupport::TorrentFile::make(name, name.repeated(100));
        const QString path = m_settings->home().path() + QLatin1Char('/') + QString::fromLatin1(name) + ".torrent";
        TestSupport::writeFile(path, torrent.bytes);
        clientModel->openTorrentFile(path, folder);
    };
    addTorrent("first");
    QVERIFY(TestSupport::waitUntil([&] { return clientModel->torrentsTableModel()->rowCount() == 1; }, 10000));
    QCOMPARE(clientModel->torrentsTableModel()->index(0, 0).data().toString(), QStringLiteral("first"));

    const int before = int(figures.count());
    ticker->tick();
    QVERIFY(TestSupport::waitUntil([&] { return figures.count() > before; }, 10000));

    clientModel->setTablesShown(false);
    QVERIFY(!ticker->isActive());
    addTorrent("second");
    QTest::qWait(1000);
    QCOMPARE(clientModel->torrentsTableModel()->rowCount(), 1);
    const int hidden = int(figures.count());
    clientModel->setTablesShown(true);
    QVERIFY(ticker->isActive());
    QCOMPARE(clientModel->torrentsTableModel()->rowCount(), 2);
    QVERIFY(figures.count() > hidden);
}

// The engine runs only while it is in use and the kill switch allows it, from its first
// moment on; allowed again, it takes the proxy of that moment.
void TestClientModel::killSwitchRulesTheEngine()
{
    useBuiltinClientWithoutTunnel(QStringLiteral("ssh-password"));
    TestSupport::RecordingUrlOpener browser;
    MvpCore::MainModel model(m_dialogs.get(), &browser, Core::ServiceApi(), m_restarts.probes(m_settings->configDir()));
    ClientModel* clientModel = model.clientModel();
    QSignalSpy changes(clientModel, &ClientModel::engineAllowedChanged);
    QVERIFY(!clientModel->isEngineAllowed());

    // Allowed before the engine exists: it is made running.
    clientModel->setEngineAllowed(true);
    QCOMPARE(changes.count(), 1);
    QCOMPARE(changes.last().first().toBool(), true);
    model.setSshServerParams({"127.0.0.7", 22, 1082, 5, "ssh-üser", "ssh-password"});
    QVERIFY(TestSupport::waitUntil([&] { return clientModel->torrentClient() != nullptr; }, 10000));
    MvpCore::TorrentClient* engine = clientModel->torrentClient();
    QVERIFY(engine);
    QVERIFY(!engine->isPaused());

    clientModel->setEngineAllowed(false);
    QVERIFY(engine->isPaused());
    // Enabling it (a sign-in, choosing the built-in client again) does not overrule it.
    clientModel->enableTorrentClient();
    QVERIFY(engine->isPaused());
    clientModel->setEngineAllowed(false);
    QCOMPARE(changes.count(), 2);

    // Another server meanwhile (a failover without the tunnel), and fresh credentials.
    QVERIFY(m_settings->storeUserSettings({TestSupport::TempProgramSettings::server("T", "127.0.0.8", 22, 1083)},
                                          {"ssh-üser", "new-password", "account", "digest", QString()}));
    model.setSshServerParams({"127.0.0.8", 22, 1083, 5, "ssh-üser", "new-password"});
    QVERIFY(engine->isPaused());
    clientModel->setEngineAllowed(true);
    QVERIFY(!engine->isPaused());
    QCOMPARE(engine->proxy().host, QStringLiteral("127.0.0.8"));
    QCOMPARE(int(engine->proxy().port), 1083);
    QCOMPARE(engine->proxy().password, QStringLiteral("new-password"));

    // Not in use (another client chosen): paused, allowed or not, until enabled again.
    clientModel->disableTorrentClient();
    QVERIFY(engine->isPaused());
    clientModel->setEngineAllowed(true);
    QVERIFY(engine->isPaused());
    clientModel->enableTorrentClient();
    QVERIFY(!engine->isPaused());
    QCOMPARE(clientModel->torrentClient(), engine); // one engine throughout
}

QTEST_GUILESS_MAIN(TestClientModel)
#include "tst_clientmodel.moc"
