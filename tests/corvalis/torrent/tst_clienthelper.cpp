/*
 * Tests the torrent client helpers against fake client programs in a temporary home, one fresh
 * home per test slot. Some clients are bundles that makeBundle builds under Applications with
 * settings in the data home, and others are programs that FakeClients installs into a program
 * folder. The checks cover how ClientCreator picks helper and config types, and how init reports a
 * missing program or settings file. They also cover how running clients are detected, started and
 * ended, and how setConfig swaps the settings file in place with saved user and privacy copies,
 * keeping bytes and file modes even when a step fails. init points every fake process at a pid
 * file, and cleanup kills whatever is recorded there or was started by hand.
 */
#include "support/fakeclients.h"
#include "support/files.h"
#include "support/nodacoverride.h"
#include "support/testenv.h"
#include "support/tunnelclientconfig.h"
#include "support/waits.h"
#include "torrent/client/bittorrenthelper.h"
#include "torrent/client/clientcreator.h"
#include "torrent/client/clientprober.h"
#include "torrent/bencode/bencodeparser.h"
#include "torrent/client/clienttype.h"
#include "torrent/client/delugeconfig.h"
#include "torrent/client/delugehelper.h"
#include "torrent/client/qbittorrentconfig.h"
#include "torrent/client/qbittorrenthelper.h"
#include "torrent/client/utorrentconfig.h"
#include "torrent/client/utorrenthelper.h"
#include "torrent/client/vuzehelper.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QtTest>

#include <csignal>
#include <memory>
#include <sys/stat.h>

using namespace Torrent::Client;

namespace {

// A file that cannot be read must never compare equal to an empty one.
QByteArray readAll(const QString& path)
{
    // When the file is missing, the marker has no digits, so pidsIn finds no pid instead of
    // failing.
    return TestSupport::readFile(path, "<unreadable>");
}

bool writeAll(const QString& path, const QByteArray& content)
{
    return TestSupport::writeFile(path, content);
}

using ClientLayout = TestSupport::FakeClients::Layout;

// Gives the per-type bundle, executable, settings, copies-folder and file names that the path
// helpers below join into expected paths.
ClientLayout layout(int type)
{
    return TestSupport::FakeClients::layout(type);
}

// Takes one pid per line. For "123\n456\n" the result is {123, 456}, and the empty piece after the
// last newline fails toInt and is dropped. A missing file gives an empty list.
QList<int> pidsIn(const QString& path)
{
    QList<int> pids;
    for (const QByteArray& line : readAll(path).split('\n')) {
        bool ok = false;
        const int pid = line.trimmed().toInt(&ok);
        if (ok)
            pids << pid;
    }
    return pids;
}

bool alive(qint64 pid)
{
    // Signal 0 sends nothing. It only reports whether a process with this pid exists and may be
    // signalled, so a finished and reaped pid gives false.
    return ::kill(pid_t(pid), 0) == 0;
}

int modeOf(const QString& path)
{
    struct stat info;
    // Keeps only the permission, setuid, setgid and sticky bits, so results compare directly with
    // 0600 or 0644. A failed stat gives -1, which never equals an expected mode.
    return ::stat(QFile::encodeName(path).constData(), &info) == 0 ? int(info.st_mode & 07777) : -1;
}

// The umask of the process while it lives, the one before afterwards.
class UmaskScope
{
public:
    // umask installs the new mask and returns the old one, which is kept so the destructor can put
    // it back.
    explicit UmaskScope(mode_t mask) : m_previous(::umask(mask)) {}
    ~UmaskScope() { ::umask(m_previous); }
    // Copying is deleted so exactly one object restores the previous mask, once.
    UmaskScope(const UmaskScope&) = delete;
    UmaskScope& operator=(const UmaskScope&) = delete;

private:
    mode_t m_previous;
};

} // namespace

// Each slot runs between init and cleanup, so each test sees a new temporary home, an empty pid
// file and no leftover client processes.
class TestClientHelper : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void names_data();
    void names();
    void creator();
    void initAndInstalled_data();
    void initAndInstalled();
    void installedClients();
    void uTorrentInitialSettings();
    void programClients_data();
    void programClients();
    void programClientRunningElsewhere();
    void credentialFileModes_data();
    void credentialFileModes();
    void processes();
    void clientWithArgumentsIsNotRunning();
    void terminateLowerPidOfTwo();
    void setConfigSwaps();
    void setConfigRecoversMissingFile();
    void setConfigRejectsUnknownTypes();
    void setConfigReadOnlyFolder_data();
    void setConfigReadOnlyFolder();
    void setConfigUncopyableFile();
    void firstUseFailureCreatesNothing();
    void strayByteKeepsBothCopies_data();
    void strayByteKeepsBothCopies();

private:
    // The expected places inside the temporary home. Tests compare the helper's answers against
    // these, so they must follow the same layout the helpers use.
    QString appConfigDir() const { return m_home->path() + QStringLiteral("/config/Corvalis"); }
    QString applications() const { return m_home->path() + QStringLiteral("/Applications"); }
    QString bundlePath(int type) const { return applications() + QLatin1Char('/') + layout(type).bundle; }
    QString executablePath(int type) const
    {
        return bundlePath(type) + QStringLiteral("/Contents/MacOS/") + layout(type).executable;
    }
    // Bundle clients keep their settings under the home's data folder, not inside the bundle.
    QString settingsPath(int type) const { return m_home->dataHome() + QLatin1Char('/') + layout(type).settings; }
    QString copyPath(int type, const QString& ext) const
    {
        // Joins the copies folder, the file name and the extension. For uTorrent the listings in
        // setConfigSwaps show the file name settings.dat, so the "user" copy ends in
        // copies-folder/settings.dat.user.
        return appConfigDir() + QLatin1Char('/') + layout(type).copies + QLatin1Char('/') + layout(type).fileName
            + QLatin1Char('.') + ext;
    }
    bool makeBundle(int type) const;
    std::unique_ptr<ClientHelper> readyHelper(int type);
    QProcess* startByHand(int type, const QStringList& arguments);

    // Owns the temporary home. Resetting it removes every file a test made.
    std::unique_ptr<TestSupport::TempHome> m_home;
    // The file fake client processes record their pids in. The tests count its lines to know how
    // many were started.
    QString m_pidFile;
    // Processes started by hand. cleanup kills and deletes them.
    QList<QProcess*> m_started;
};

void TestClientHelper::init()
{
    // A new home per test, so files and copies from one test cannot satisfy or break the next.
    m_home = std::make_unique<TestSupport::TempHome>();
    QVERIFY(m_home->isValid());
    m_pidFile = m_home->path() + QStringLiteral("/pids");
    // Fake clients inherit this variable from the test process, so it must be set before any of
    // them is started.
    qputenv("CORVALIS_FAKECLIENT_PIDFILE", m_pidFile.toLocal8Bit());
    // Cleared so a value from the outer environment or an earlier test cannot change how fake
    // clients react to signals.
    qunsetenv("CORVALIS_FAKECLIENT_IGNORE_INT");
    qunsetenv("CORVALIS_FAKECLIENT_IGNORE_TERM");
}

void TestClientHelper::cleanup()
{
    // Each process is killed and waited for up to 5 s before its object is deleted, so it has
    // ended when the QProcess goes away.
    for (QProcess* process : m_started) {
        process->kill();
        process->waitForFinished(5000);
        delete process;
    }
    m_started.clear();
    // SIGKILLs every pid the fake clients recorded, including ones the helper started itself,
    // which m_started never holds. Pids already gone just make kill fail.
    for (const int pid : pidsIn(m_pidFile))
        ::kill(pid, SIGKILL);
    // The home is removed last, after every client running from its files has been killed.
    m_home.reset();
}

bool TestClientHelper::makeBundle(int type) const
{
    const QString exe = executablePath(type);
    // Creates Contents/MacOS inside the bundle, since QFile::copy does not create folders.
    QDir().mkpath(QFileInfo(exe).path());
    // QFile::copy refuses to overwrite an existing file, so removing first lets a test call
    // makeBundle again for the same type.
    QFile::remove(exe);
    // The permissions set here come to mode 0755: the fake program must be executable to be
    // started.
    return QFile::copy(TestSupport::FakeClients::program(), exe)
        && QFile::setPermissions(exe, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ReadGroup
                                          | QFile::ExeGroup | QFile::ReadOther | QFile::ExeOther);
}

std::unique_ptr<ClientHelper> TestClientHelper::readyHelper(int type)
{
    // The settings get fixed content, which later tests compare against to show that a failed call
    // changed nothing.
    if (!makeBundle(type) || !writeAll(settingsPath(type), "d9:bind_porti1e4:user5:mine!e"))
        return nullptr;
    std::unique_ptr<ClientHelper> helper = ClientCreator::createClientHelper(type, appConfigDir());
    // Returns null on any failure, so callers only need QVERIFY(helper).
    if (!helper || !helper->init())
        return nullptr;
    return helper;
}

QProcess* TestClientHelper::startByHand(int type, const QStringList& arguments)
{
    auto* process = new QProcess;
    // Appended before start, so cleanup still kills and deletes it when starting fails. A null
    // return does not hand over ownership.
    m_started << process;
    process->start(executablePath(type), arguments);
    return process->waitForStarted(10000) ? process : nullptr;
}

void TestClientHelper::names_data()
{
    QTest::addColumn<int>("type");
    QTest::addColumn<QString>("name");
    // One row per type from 0 to 5. Type 7, which has no name, is checked once per row in the
    // body.
    QTest::newRow("0") << 0 << "Undefined client";
    QTest::newRow("1") << 1 << "uTorrent";
    QTest::newRow("2") << 2 << "BitTorrent";
    QTest::newRow("3") << 3 << "Vuze";
    QTest::newRow("4") << 4 << "qBittorrent";
    QTest::newRow("5") << 5 << "Deluge";
}

void TestClientHelper::names()
{
    QFETCH(int, type);
    QFETCH(QString, name);
    QCOMPARE(clientNameString(type), name);
    QCOMPARE(int(clientTypeByName(name)), type);
    // The lookup is case-sensitive. "qBittorrent" lowered is "qbittorrent", which is not
    // lowercase-equal to the original, so 0 is expected. Type 0 always expects 0.
    QCOMPARE(int(clientTypeByName(name.toLower())), type == 0 ? 0 : (name == name.toLower() ? type : 0));
    // ignoreMessage must come before the call that warns, and the test fails if that warning does
    // not appear.
    QTest::ignoreMessage(QtWarningMsg, "Warning: There is no string for client type #7");
    QCOMPARE(clientNameString(7), QString());
    // ClientTypeArray holds only the five real types, without 0. installedClients reports its
    // results in this same order.
    QCOMPARE(ClientTypeArray,
             (QList<ClientType>{UTorrentClient, BitTorrentClient, VuzeClient, QBittorrentClient, DelugeClient}));
}

void TestClientHelper::creator()
{
    // The temporary unique_ptr lives until the end of the full expression, so the cast is checked
    // on a live object.
    QVERIFY(dynamic_cast<UTorrentHelper*>(ClientCreator::createClientHelper(1, appConfigDir()).get()));
    QVERIFY(dynamic_cast<BitTorrentHelper*>(ClientCreator::createClientHelper(2, appConfigDir()).get()));
    QVERIFY(dynamic_cast<VuzeHelper*>(ClientCreator::createClientHelper(3, appConfigDir()).get()));
    QVERIFY(dynamic_cast<QBittorrentHelper*>(ClientCreator::createClientHelper(4, appConfigDir()).get()));
    QVERIFY(dynamic_cast<DelugeHelper*>(ClientCreator::createClientHelper(5, appConfigDir()).get()));
    // Types outside 1 to 5 give no helper.
    QVERIFY(!ClientCreator::createClientHelper(0, appConfigDir()));
    QVERIFY(!ClientCreator::createClientHelper(6, appConfigDir()));
    // For types 1 and 3 only a non-null config is required, not its class.
    QVERIFY(ClientCreator::createClientConfig(1) && ClientCreator::createClientConfig(3));
    QVERIFY(dynamic_cast<QBittorrentConfig*>(ClientCreator::createClientConfig(4).get()));
    QVERIFY(dynamic_cast<DelugeConfig*>(ClientCreator::createClientConfig(5).get()));
    QVERIFY(!ClientCreator::createClientConfig(0));
}

void TestClientHelper::initAndInstalled_data()
{
    QTest::addColumn<int>("type");
    QTest::addColumn<bool>("bundle");
    QTest::addColumn<bool>("settings");
    QTest::addColumn<int>("error");

    // The same four rows are added for each bundle client.
    for (const int type : {int(BitTorrentClient), int(VuzeClient)}) {
        const QByteArray name = clientNameString(type).toLatin1();
        // Without the bundle the error is 6 whatever the settings. With only the bundle it is 7,
        // and with both it is 0.
        QTest::newRow(name + " nothing") << type << false << false << 6;
        QTest::newRow(name + " settings only") << type << false << true << 6;
        QTest::newRow(name + " bundle only") << type << true << false << 7;
        QTest::newRow(name + " both") << type << true << true << 0;
    }
}

void TestClientHelper::initAndInstalled()
{
    QFETCH(int, type);
    QFETCH(bool, bundle);
    QFETCH(bool, settings);
    QFETCH(int, error);

    if (bundle)
        QVERIFY(makeBundle(type));
    if (settings)
        QVERIFY(writeAll(settingsPath(type), "de"));
    // Only BitTorrent emits this warning for missing settings. Since an expected message that
    // never arrives fails the test, it is expected only in that case.
    if (error == 7 && type == BitTorrentClient) {
        QTest::ignoreMessage(QtWarningMsg,
                             qPrintable(QStringLiteral("Torrent client config file doesn't exist: \"%1\"")
                                            .arg(settingsPath(type))));
    }
    const std::unique_ptr<ClientHelper> helper = ClientCreator::createClientHelper(type, appConfigDir());
    // init succeeds exactly in the rows that expect no error.
    QCOMPARE(helper->init(), error == 0);
    QCOMPARE(helper->error(), error);
    if (error == 6) {
        QCOMPARE(helper->errorString(),
                 QStringLiteral("Client exec file path \"%1\" does not exist").arg(bundlePath(type)));
    } else if (error == 7) {
        QCOMPARE(helper->errorString(),
                 QStringLiteral("Client config file path \"%1\" does not exist").arg(settingsPath(type)));
    } else {
        QVERIFY(helper->isAppInstalled());
        QCOMPARE(helper->appFilePath(), bundlePath(type));
        QCOMPARE(helper->appDirPath(), applications());
        QCOMPARE(helper->configFilePath(), settingsPath(type));
        QCOMPARE(helper->processName(), executablePath(type));
        QCOMPARE(helper->clientName(), clientNameString(type));
        QCOMPARE(helper->configsDirPath(), appConfigDir() + QLatin1Char('/') + layout(type).copies);
        // A successful init has created the folder that holds the saved copies.
        QVERIFY(QFileInfo(helper->configsDirPath()).isDir());
        QCOMPARE(helper->userConfigFilePath(), copyPath(type, QStringLiteral("user")));
        QCOMPARE(helper->privacyConfigFilePath(), copyPath(type, QStringLiteral("priv")));
    }
    // After a failed init, asking for the user copy's path returns empty and itself replaces the
    // stored error, here with 5 and the empty-parameter message.
    if (error == 6) {
        QCOMPARE(helper->userConfigFilePath(), QString());
        QCOMPARE(helper->error(), 5);
        QCOMPARE(helper->errorString(), QStringLiteral("Empty param \"config file name\""));
    }
}

void TestClientHelper::installedClients()
{
    // BitTorrent: settings without bundle; Vuze: bundle without settings; qBittorrent:
    // program without settings.
    QVERIFY(writeAll(settingsPath(BitTorrentClient), "de"));
    QVERIFY(makeBundle(VuzeClient));
    // FakeClients installs into its own program folder, which is the only place the prober is told
    // to search.
    TestSupport::FakeClients clients(*m_home);
    QVERIFY(clients.installBundle(QBittorrentClient));
    QVERIFY(clients.install(DelugeClient, "{}{}"));

    const ClientPlaces places(appConfigDir(), {clients.programFolder()});
    ClientProber prober(places);
    QList<ClientProber::InstalledClient> found = prober.installedClients();
    // Only Deluge has both its program and settings. The other three each lack one half, so none
    // of them is reported.
    QCOMPARE(found.size(), 1);
    QCOMPARE(found.at(0).first, DelugeClient);
    QCOMPARE(found.at(0).second, clients.executablePath(DelugeClient));

    // uTorrent's settings are made at its first use.
    QVERIFY(makeBundle(UTorrentClient));
    QVERIFY(makeBundle(BitTorrentClient));
    QVERIFY(writeAll(settingsPath(VuzeClient), "de"));
    QVERIFY(writeAll(clients.settingsPath(QBittorrentClient), "[Meta]\n"));
    found = prober.installedClients();
    // With the missing halves added, all five are reported in ClientTypeArray order. uTorrent
    // counts with its bundle alone.
    QCOMPARE(found.size(), 5);
    QCOMPARE(found.at(0).first, UTorrentClient);
    QCOMPARE(found.at(1).first, BitTorrentClient);
    // For bundle clients the reported path is the bundle, and for program clients it is the
    // executable.
    QCOMPARE(found.at(1).second, bundlePath(BitTorrentClient));
    QCOMPARE(found.at(3).first, QBittorrentClient);
    QCOMPARE(found.at(3).second, clients.executablePath(QBittorrentClient));
}

void TestClientHelper::uTorrentInitialSettings()
{
    QVERIFY(makeBundle(UTorrentClient));
    // A shipped-settings path inside the temporary home, which does not exist for the first check.
    const QString initial = m_home->path() + QStringLiteral("/bundle/Contents/SharedSupport/utorrentconfig/settings.dat");

    // Without a shipped file the first start makes one: a listening port of its own, for
    // the owner only.
    UTorrentHelper made(appConfigDir(), initial);
    QVERIFY2(made.init(), qPrintable(made.errorString()));
    QVERIFY(made.isAppInstalled());
    Torrent::Bencode::BencodeParser parser;
    // The file made at first start parses as bencode with exactly one key, the listening port.
    QVERIFY(parser.parse(readAll(settingsPath(UTorrentClient))));
    QCOMPARE(parser.dictionary().keys(), QList<QByteArray>{UTorrentConfig::ListenPortKey});
    const qlonglong port = parser.dictionary().value(UTorrentConfig::ListenPortKey).toLongLong();
    // The port falls in the range 20000 to 59999.
    QVERIFY(port >= 20000 && port < 60000);
    QCOMPARE(modeOf(settingsPath(UTorrentClient)), 0600);
    UTorrentConfig config;
    // The made file must also open through UTorrentConfig, not just parse.
    QVERIFY2(config.open(settingsPath(UTorrentClient)), qPrintable(config.errorString()));
    // Removed so the next init has to create it again, this time from the shipped file.
    QVERIFY(QFile::remove(settingsPath(UTorrentClient)));

    QVERIFY(writeAll(initial, "d9:bind_porti9ee"));
    UTorrentHelper helper(appConfigDir(), initial);
    QVERIFY2(helper.init(), qPrintable(helper.errorString()));
    QVERIFY(helper.isAppInstalled());
    // With a shipped file present, init copies it byte for byte.
    QCOMPARE(readAll(settingsPath(UTorrentClient)), QByteArray("d9:bind_porti9ee"));

    // An existing settings file is never replaced by the initial one.
    QVERIFY(writeAll(settingsPath(UTorrentClient), "dmine"));
    UTorrentHelper again(appConfigDir(), initial);
    QVERIFY(again.init());
    QCOMPARE(readAll(settingsPath(UTorrentClient)), QByteArray("dmine"));

    // Default location: inside this program's own bundle.
    QVERIFY(UTorrentHelper(appConfigDir()).initialConfigFilePath().endsWith(
        QStringLiteral("/SharedSupport/utorrentconfig/settings.dat")));
}

void TestClientHelper::programClients_data()
{
    QTest::addColumn<int>("type");
    QTest::addColumn<bool>("program");
    QTest::addColumn<bool>("settings");
    QTest::addColumn<int>("error");
    // The same grid as for bundle clients, with "program" in place of "bundle".
    for (const int type : {int(QBittorrentClient), int(DelugeClient)}) {
        const QByteArray name = clientNameString(type).toLatin1();
        QTest::newRow(name + " nothing") << type << false << false << 6;
        QTest::newRow(name + " settings only") << type << false << true << 6;
        QTest::newRow(name + " program only") << type << true << false << 7;
        QTest::newRow(name + " both") << type << true << true << 0;
    }
}

// A client of this platform: its program on the search path, its settings in the
// configuration folder, its processes known by their program whatever their arguments.
void TestClientHelper::programClients()
{
    QFETCH(int, type);
    QFETCH(bool, program);
    QFETCH(bool, settings);
    QFETCH(int, error);
    TestSupport::FakeClients clients(*m_home);
    if (program)
        QVERIFY(clients.installBundle(type));
    if (settings)
        QVERIFY(writeAll(clients.settingsPath(type), "{}"));
    const std::unique_ptr<ClientHelper> helper =
        ClientCreator::createClientHelper(type, ClientPlaces(appConfigDir(), {clients.programFolder()}));
    QCOMPARE(helper->init(), error == 0);
    QCOMPARE(helper->error(), error);
    if (error == 6) {
        // Only the prefix and suffix are checked, since the program name between them is not fixed
        // here.
        QVERIFY2(helper->errorString().startsWith(QStringLiteral("Client program \"")), qPrintable(helper->errorString()));
        QVERIFY(helper->errorString().endsWith(QStringLiteral("\" is not installed")));
        return;
    }
    if (error == 7) {
        QCOMPARE(helper->errorString(),
                 QStringLiteral("Client config file path \"%1\" does not exist").arg(clients.settingsPath(type)));
        return;
    }
    QVERIFY(helper->isAppInstalled());
    QCOMPARE(helper->appFilePath(), clients.executablePath(type));
    QCOMPARE(helper->configFilePath(), clients.settingsPath(type));
    QCOMPARE(helper->configsDirPath(), appConfigDir() + QLatin1Char('/') + layout(type).copies);
    QCOMPARE(helper->userConfigFilePath(), copyPath(type, QStringLiteral("user")));

    // One of another home keeps its settings there: it is not this client.
    QVERIFY(!helper->isAppExecuted());
    QProcess elsewhere;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // A different HOME with XDG_CONFIG_HOME removed makes this instance resolve its settings under
    // other-home, not in the tested home.
    environment.insert(QStringLiteral("HOME"), m_home->path() + QStringLiteral("/other-home"));
    environment.remove(QStringLiteral("XDG_CONFIG_HOME"));
    elsewhere.setProcessEnvironment(environment);
    elsewhere.start(clients.executablePath(type), QStringList());
    QVERIFY(elsewhere.waitForStarted(10000));
    // Waiting until its pid is recorded makes the next check meaningful: the process exists, so
    // not seeing it is the helper's decision, not a race.
    QVERIFY(TestSupport::waitUntil([&] { return clients.startedPids().size() == 1; }, 5000));
    QVERIFY(!helper->isAppExecuted());

    // Started by hand with arguments, it is running all the same.
    QProcess byHand;
    byHand.start(clients.executablePath(type), {QStringLiteral("--some-option")});
    QVERIFY(byHand.waitForStarted(10000));
    QVERIFY(TestSupport::waitUntil([&] { return helper->isAppExecuted(); }, 5000));
    // Only the instance started by hand is listed. The one with another home is left out even
    // while both run.
    QCOMPARE(helper->runningPids(), QList<int>{int(byHand.processId())});
    // The other-home instance is ended here. Only byHand, which the helper counts as the client,
    // is still running when execClient is called.
    elsewhere.kill();
    QVERIFY(elsewhere.waitForFinished(5000));
    QVERIFY(!helper->execClient()); // already running: nothing more is started
    byHand.terminate();
    QVERIFY(byHand.waitForFinished(5000));

    // Started by the helper, it is the helper's own process, listed as the client.
    QVERIFY2(helper->execClient(), qPrintable(helper->errorString()));
    QVERIFY(helper->ownProcessId() > 0);
    QCOMPARE(helper->runningPids(), QList<int>{int(helper->ownProcessId())});
    // After endOwnProcess, no client pid remains.
    helper->endOwnProcess();
    QVERIFY(helper->runningPids().isEmpty());
}

// Installed where the search does not look, a running client still shows where it is.
void TestClientHelper::programClientRunningElsewhere()
{
    TestSupport::FakeClients clients(*m_home);
    QVERIFY(clients.install(QBittorrentClient, "[Meta]\n"));
    // The only folder the search is given. No program is installed there.
    const QString elsewhere = m_home->path() + QStringLiteral("/opt");
    QProcess running;
    running.start(clients.executablePath(QBittorrentClient), QStringList());
    QVERIFY(running.waitForStarted(10000));
    // The client must be running before init, since its process is the only way left to find the
    // program.
    QVERIFY(TestSupport::waitUntil([&] { return clients.startedPids().size() == 1; }, 5000));
    QBittorrentHelper helper(ClientPlaces(appConfigDir(), {elsewhere}));
    QVERIFY2(helper.init(), qPrintable(helper.errorString()));
    // The path comes from the running process, not from the search places.
    QCOMPARE(helper.appFilePath(), clients.executablePath(QBittorrentClient));
    running.kill();
    QVERIFY(running.waitForFinished(5000));
}

void TestClientHelper::credentialFileModes_data()
{
    QTest::addColumn<int>("type");
    QTest::addColumn<int>("umask");
    for (const int type : {int(UTorrentClient), int(QBittorrentClient), int(DelugeClient)}) {
        // One row with the usual 022 mask and one with 0, where new files would be world-writable.
        for (const int mask : {022, 0}) {
            QTest::addRow("%s, umask %04o", qPrintable(clientNameString(type)), mask) << type << mask;
        }
    }
}

// Every file that holds the tunnel's password is for its owner only, whatever the umask; the
// user's own file comes back byte for byte and with its own mode.
void TestClientHelper::credentialFileModes()
{
    QFETCH(int, type);
    QFETCH(int, umask);
    // & 0777 keeps only permission bits. The previous mask comes back when the test ends.
    const UmaskScope mask(mode_t(umask & 0777));
    TestSupport::FakeClients clients(*m_home);
    QByteArray own;
    if (type == UTorrentClient)
        own = "d9:bind_porti6881e4:mine5:of mee";
    else if (type == QBittorrentClient)
        own = "[BitTorrent]\nSession\\Port=6881\n";
    else
        own = "{\"file\": 1, \"format\": 1}{\"listen_ports\": [6881, 6891], \"proxy\": {\"type\": 0}}";
    QVERIFY(clients.install(type, own));
    const QString settings = clients.settingsPath(type);
    // For umask 022 this is 0644, and for umask 0 it is 0666.
    const int ownMode = 0666 & ~umask;
    // The mode is set explicitly so the expectation does not depend on how install created the
    // file.
    QVERIFY(::chmod(QFile::encodeName(settings).constData(), mode_t(ownMode)) == 0);

    const std::unique_ptr<ClientHelper> helper =
        ClientCreator::createClientHelper(type, ClientPlaces(appConfigDir(), {clients.programFolder()}));
    QVERIFY2(helper->init(), qPrintable(helper->errorString()));
    // First use makes both copies and puts the privacy one in place. It is 0600 under either
    // umask, while the user copy keeps the settings file's mode.
    QVERIFY2(helper->setConfig(UserConfig, PrivacyConfig), qPrintable(helper->errorString()));
    QCOMPARE(modeOf(helper->privacyConfigFilePath()), 0600);
    QCOMPARE(modeOf(helper->userConfigFilePath()), ownMode);

    const std::unique_ptr<ClientConfig> config = ClientCreator::createClientConfig(type);
    QVERIFY2(config->open(settings), qPrintable(config->errorString()));
    // Writes the tunnel user and password into the open config, so the file on disk then holds the
    // password.
    TestSupport::pointAtTunnel(*config, QStringLiteral("alice"), QStringLiteral("tunnel-s3cret"));
    QVERIFY2(config->write(true), qPrintable(config->errorString()));
    QVERIFY(readAll(settings).contains("tunnel-s3cret"));
    // Writing the password leaves the settings file for its owner only.
    QCOMPARE(modeOf(settings), 0600);

    // Back to the user's own: the privacy copy, which now holds the password, stays private.
    QVERIFY2(helper->setConfig(PrivacyConfig, UserConfig), qPrintable(helper->errorString()));
    QVERIFY(readAll(helper->privacyConfigFilePath()).contains("tunnel-s3cret"));
    QCOMPARE(modeOf(helper->privacyConfigFilePath()), 0600);
    // The user's own bytes come back unchanged, and with them the mode set above.
    QCOMPARE(readAll(settings), own);
    QCOMPARE(modeOf(settings), ownMode);
    // And in place again, once more for the owner only.
    QVERIFY2(helper->setConfig(UserConfig, PrivacyConfig), qPrintable(helper->errorString()));
    // Putting the privacy copy in place makes the settings file 0600 again, while the saved user
    // copy keeps ownMode.
    QCOMPARE(modeOf(settings), 0600);
    QCOMPARE(modeOf(helper->userConfigFilePath()), ownMode);
}

// Start, see through the real process list, stop.
void TestClientHelper::processes()
{
    // A Vuze bundle is used here.
    const std::unique_ptr<ClientHelper> helper = readyHelper(VuzeClient);
    QVERIFY(helper);
    QVERIFY(!helper->isAppExecuted());
    QVERIFY2(helper->execClient(), qPrintable(helper->errorString()));
    QVERIFY(helper->isAppExecuted());
    // One recorded pid shows that execClient started exactly one fake client.
    QVERIFY(TestSupport::waitUntil([this] { return pidsIn(m_pidFile).size() == 1; }, 5000));
    const int pid = pidsIn(m_pidFile).first();
    // Started in the applications folder.
    QCOMPARE(QFileInfo(QStringLiteral("/proc/%1/cwd").arg(pid)).symLinkTarget(), applications());

    // Already running: nothing more is started.
    QVERIFY(!helper->execClient());
    // The 200 ms pause gives a wrongly started second client time to record its pid before the
    // count is checked.
    QTest::qWait(200);
    QCOMPARE(pidsIn(m_pidFile).size(), 1);

    Sys::ProcessProber prober;
    QVERIFY(prober.refreshProcessList());
    // The process list finds the client under processName, the executable path.
    QCOMPARE(prober.pidByName(helper->processName()), pid);
    QVERIFY(prober.terminateByName(helper->processName()));
    QVERIFY(!helper->isAppExecuted());

    // Started again after it ended.
    QVERIFY(helper->execClient());
    // The pid file is appended to, so two lines mean a second start after the first one ended.
    QVERIFY(TestSupport::waitUntil([this] { return pidsIn(m_pidFile).size() == 2; }, 5000));
    const int second = pidsIn(m_pidFile).last();
    // Only the second start is checked: the first was ended above.
    QVERIFY(alive(second));
}

void TestClientHelper::clientWithArgumentsIsNotRunning()
{
    const std::unique_ptr<ClientHelper> helper = readyHelper(UTorrentClient);
    QVERIFY(helper);
    // For this bundle client, a process started with an argument is not counted as the client,
    // unlike the program clients in programClients.
    QVERIFY(startByHand(UTorrentClient, {QStringLiteral("--minimized")}));
    QVERIFY(TestSupport::waitUntil([this] { return pidsIn(m_pidFile).size() == 1; }, 5000));
    QVERIFY(!helper->isAppExecuted());
    // Seeing no client is not an error.
    QCOMPARE(helper->error(), 0);
}

void TestClientHelper::terminateLowerPidOfTwo()
{
    const std::unique_ptr<ClientHelper> helper = readyHelper(BitTorrentClient);
    QVERIFY(helper);
    QProcess* first = startByHand(BitTorrentClient, {});
    QProcess* second = startByHand(BitTorrentClient, {});
    QVERIFY(first && second);
    QVERIFY(TestSupport::waitUntil([this] { return pidsIn(m_pidFile).size() == 2; }, 5000));
    // Pids are compared numerically, so which QProcess started first does not matter.
    const qint64 lower = qMin(first->processId(), second->processId());
    const qint64 higher = qMax(first->processId(), second->processId());
    QVERIFY(helper->isAppExecuted());

    Sys::ProcessProber prober;
    QVERIFY(prober.refreshProcessList());
    // terminateByName ends one of the two. The checks below show it is the one with the lower pid.
    QVERIFY(prober.terminateByName(helper->processName()));
    QProcess* lowerProcess = first->processId() == lower ? first : second;
    QVERIFY(lowerProcess->waitForFinished(5000));
    QVERIFY(alive(higher));
    // The higher-pid process still counts as the running client.
    QVERIFY(helper->isAppExecuted());
}

void TestClientHelper::setConfigSwaps()
{
    const std::unique_ptr<ClientHelper> helper = readyHelper(UTorrentClient);
    QVERIFY(helper);
    const QString settings = settingsPath(UTorrentClient);
    const QString user = copyPath(UTorrentClient, QStringLiteral("user"));
    const QString priv = copyPath(UTorrentClient, QStringLiteral("priv"));
    // Replaces the content readyHelper wrote, so the traces below start from "own".
    QVERIFY(writeAll(settings, "own"));

    // First use: both copies made from the file in place, even with type 0.
    QVERIFY(helper->setConfig(0, 2));
    QCOMPARE(helper->error(), 0);
    QCOMPARE(readAll(user), QByteArray("own"));
    QCOMPARE(readAll(priv), QByteArray("own"));
    QCOMPARE(readAll(settings), QByteArray("own"));

    // The privacy copy is edited while it is in place...
    QVERIFY(writeAll(priv, "private"));
    QVERIFY(writeAll(settings, "own, changed by the user"));
    // Swapping from 1 to 2 saves the file in place into the user copy, then puts the privacy copy
    // in place: user becomes "own, changed by the user" and settings becomes "private".
    QVERIFY(helper->setConfig(1, 2));
    QCOMPARE(readAll(user), QByteArray("own, changed by the user"));
    QCOMPARE(readAll(settings), QByteArray("private"));

    // ...no change when it already is...
    QVERIFY(writeAll(settings, "private, edited"));
    // Same type on both sides: nothing is saved, so the edit stays only in place and the privacy
    // copy keeps "private".
    QVERIFY(helper->setConfig(2, 2));
    QCOMPARE(readAll(settings), QByteArray("private, edited"));
    QCOMPARE(readAll(priv), QByteArray("private"));

    // ...and back to the user's own.
    QVERIFY(helper->setConfig(2, 1));
    QCOMPARE(readAll(priv), QByteArray("private, edited"));
    QCOMPARE(readAll(settings), QByteArray("own, changed by the user"));
    QCOMPARE(readAll(user), QByteArray("own, changed by the user"));
    QCOMPARE(helper->error(), 0);
    // No temporary files are left behind.
    QCOMPARE(QDir(QFileInfo(settings).path()).entryList(QDir::Files), QStringList{"settings.dat"});
    QCOMPARE(QDir(helper->configsDirPath()).entryList(QDir::Files),
             (QStringList{"settings.dat.priv", "settings.dat.user"}));
}

void TestClientHelper::setConfigRecoversMissingFile()
{
    const std::unique_ptr<ClientHelper> helper = readyHelper(VuzeClient);
    QVERIFY(helper);
    const QString settings = settingsPath(VuzeClient);
    // First use, which makes both copies, so the user copy can be overwritten below.
    QVERIFY(helper->setConfig(0, 2));
    QVERIFY(writeAll(copyPath(VuzeClient, QStringLiteral("user")), "users own"));
    QVERIFY(QFile::remove(settings));

    // The warning is required: the test fails if setConfig does not emit it.
    QTest::ignoreMessage(QtWarningMsg, "Torrent client config file does not exist; recover from .orig now");
    // The swap reports failure with error 1, yet it still restores the missing settings from the
    // user copy.
    QVERIFY(!helper->setConfig(2, 1));
    QCOMPARE(helper->error(), 1);
    QCOMPARE(helper->errorString(), QStringLiteral("Client config file does not exist"));
    QCOMPARE(readAll(settings), QByteArray("users own"));

    // Without a user's copy there is nothing to recover from.
    QVERIFY(QFile::remove(settings));
    QVERIFY(QFile::remove(copyPath(VuzeClient, QStringLiteral("user"))));
    // With neither file, setConfig fails the same way and creates nothing.
    QVERIFY(!helper->setConfig(2, 1));
    QCOMPARE(helper->errorString(), QStringLiteral("Client config file does not exist"));
    QVERIFY(!QFileInfo::exists(settings));
}

void TestClientHelper::setConfigRejectsUnknownTypes()
{
    const std::unique_ptr<ClientHelper> helper = readyHelper(UTorrentClient);
    QVERIFY(helper);
    QVERIFY(helper->setConfig(0, 2));
    const QString settings = settingsPath(UTorrentClient);
    QVERIFY(writeAll(copyPath(UTorrentClient, QStringLiteral("priv")), "private"));
    // First use is already done, so {0, 2} now fails too. The other pairs each hold a type outside
    // 1 and 2.
    for (const auto& types : QList<QPair<int, int>>{{0, 2}, {3, 1}, {1, 0}, {2, 5}}) {
        QVERIFY(!helper->setConfig(types.first, types.second));
        QCOMPARE(helper->error(), 1);
        // When the first type is 1 or 2, the second is the one reported. {1, 0} reports 0, {2, 5}
        // reports 5, and {3, 1} and {0, 2} report 3 and 0.
        const int bad = types.first == 1 || types.first == 2 ? types.second : types.first;
        QCOMPARE(helper->errorString(), QStringLiteral("Unknown config type %1").arg(bad));
        // Nothing was saved or swapped.
        QCOMPARE(readAll(settings), QByteArray("d9:bind_porti1e4:user5:mine!e"));
        QCOMPARE(readAll(copyPath(UTorrentClient, QStringLiteral("user"))), QByteArray("d9:bind_porti1e4:user5:mine!e"));
        QCOMPARE(readAll(copyPath(UTorrentClient, QStringLiteral("priv"))), QByteArray("private"));
    }
}

void TestClientHelper::setConfigReadOnlyFolder_data()
{
    QTest::addColumn<bool>("settingsFolder");
    QTest::newRow("settings folder read-only") << true;
    QTest::newRow("copies folder read-only") << false;
}

// A swap that cannot finish leaves the user's settings exactly as they were.
void TestClientHelper::setConfigReadOnlyFolder()
{
    QFETCH(bool, settingsFolder);
    const std::unique_ptr<ClientHelper> helper = readyHelper(UTorrentClient);
    QVERIFY(helper);
    const QString settings = settingsPath(UTorrentClient);
    const QString user = copyPath(UTorrentClient, QStringLiteral("user"));
    const QString priv = copyPath(UTorrentClient, QStringLiteral("priv"));
    // First use, then each of the three files gets distinct content so any wrong move shows.
    QVERIFY(helper->setConfig(0, 2));
    QVERIFY(writeAll(settings, "own, changed"));
    QVERIFY(writeAll(user, "own"));
    QVERIFY(writeAll(priv, "private"));

    const QString folder = settingsFolder ? QFileInfo(settings).path() : helper->configsDirPath();
    // Mode 0555: the folder can be listed and entered but no file can be created or removed in it.
    QVERIFY(QFile::setPermissions(folder, QFile::ReadOwner | QFile::ExeOwner | QFile::ReadGroup | QFile::ExeGroup
                                              | QFile::ReadOther | QFile::ExeOther));
    bool swapped = true;
    {
        // Nothing runs unguarded in this block. The guard ends before permissions are restored.
        TestSupport::NoDacOverride guard;
        // When running as root the guard must be valid, since root would otherwise ignore the
        // folder's mode. Other users are already bound by it.
        QVERIFY(guard.isValid() || ::geteuid() != 0);
        // Confirms the folder refuses new files before the swap is tried, so a failing swap is
        // caused by the folder.
        QVERIFY(!QFile(folder + QStringLiteral("/probe")).open(QIODevice::WriteOnly));
        swapped = helper->setConfig(1, 2);
    }
    // Mode 0700 is restored before any check, since a failing QVERIFY returns at once and would
    // otherwise leave the folder unwritable for cleanup.
    QFile::setPermissions(folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    QVERIFY(!swapped);
    QCOMPARE(helper->error(), 1);
    QVERIFY2(helper->errorString().startsWith(QStringLiteral("Unable to prepare the client config swap; ")),
             qPrintable(helper->errorString()));
    // The message names the file that could not be prepared: the settings file for its folder, or
    // the user copy for the copies folder.
    QVERIFY2(helper->errorString().contains(settingsFolder ? settings : user), qPrintable(helper->errorString()));
    QCOMPARE(readAll(settings), QByteArray("own, changed"));
    QCOMPARE(readAll(user), QByteArray("own"));
    QCOMPARE(readAll(priv), QByteArray("private"));
    // No half-made copy is left behind.
    QCOMPARE(QDir(QFileInfo(settings).path()).entryList(QDir::Files | QDir::Hidden), QStringList{"settings.dat"});
    QCOMPARE(QDir(helper->configsDirPath()).entryList(QDir::Files | QDir::Hidden),
             (QStringList{"settings.dat.priv", "settings.dat.user"}));

    // Once the folder is writable again the same swap goes through.
    QVERIFY(helper->setConfig(1, 2));
    QCOMPARE(readAll(settings), QByteArray("private"));
    QCOMPARE(readAll(user), QByteArray("own, changed"));
}

void TestClientHelper::setConfigUncopyableFile()
{
    const std::unique_ptr<ClientHelper> helper = readyHelper(BitTorrentClient);
    QVERIFY(helper);
    const QString settings = settingsPath(BitTorrentClient);
    const QString user = copyPath(BitTorrentClient, QStringLiteral("user"));
    const QString priv = copyPath(BitTorrentClient, QStringLiteral("priv"));
    QVERIFY(writeAll(user, "own"));
    // A privacy "copy" that cannot be read as a file.
    QVERIFY(QDir().mkpath(priv));
    QVERIFY(writeAll(settings, "own, changed"));

    // The failure comes while reading, before any file is moved.
    QVERIFY(!helper->setConfig(1, 2));
    QCOMPARE(helper->error(), 1);
    QVERIFY2(helper->errorString().startsWith(QStringLiteral("Unable to read the client config files; ")),
             qPrintable(helper->errorString()));
    QVERIFY(helper->errorString().contains(priv));
    QCOMPARE(readAll(settings), QByteArray("own, changed"));
    QCOMPARE(readAll(user), QByteArray("own"));
}

// Half a first use is undone: no copy is left when the second cannot be made.
void TestClientHelper::firstUseFailureCreatesNothing()
{
    const std::unique_ptr<ClientHelper> helper = readyHelper(VuzeClient);
    QVERIFY(helper);
    const QString user = copyPath(VuzeClient, QStringLiteral("user"));
    const QString priv = copyPath(VuzeClient, QStringLiteral("priv"));
    // The privacy copy's name points into a folder that does not exist.
    QVERIFY(QFile::link(m_home->path() + QStringLiteral("/no-such-folder/azureus.config.priv"), priv));
    QVERIFY(!helper->setConfig(0, 2));
    QCOMPARE(helper->error(), 1);
    QVERIFY2(helper->errorString().startsWith(QStringLiteral("Unable to create the copies of the client config file; ")),
             qPrintable(helper->errorString()));
    // The user copy is not left behind when making the privacy copy fails.
    QVERIFY(!QFileInfo::exists(user));
    QCOMPARE(readAll(settingsPath(VuzeClient)), QByteArray("d9:bind_porti1e4:user5:mine!e"));

    // With the link gone, the same first use makes both copies.
    QVERIFY(QFile::remove(priv));
    QVERIFY(helper->setConfig(0, 2));
    QVERIFY(QFileInfo::exists(user) && QFileInfo::exists(priv));
}

void TestClientHelper::strayByteKeepsBothCopies_data()
{
    QTest::addColumn<int>("type");
    QTest::addColumn<QByteArray>("head");  // read as far as this
    QTest::addColumn<QByteArray>("rest");  // never reaches the working copy

    // These two parts are shared by the first two rows, which differ only in the single stray byte
    // between them.
    const QByteArray uHead("d9:bind_porti41234e10:proxy.typei2e13:saved_filtersd4:namei1ee");
    const QByteArray uTail("11:upload_ratei50e14:wanted_settingi1e14:webui.password6:secrete");
    QTest::newRow("uTorrent, ! after a nested dictionary") << int(UTorrentClient) << uHead << "!" + uTail;
    QTest::newRow("uTorrent, NUL after a nested dictionary")
        << int(UTorrentClient) << uHead << QByteArray(1, '\0') + uTail;
    QTest::newRow("Vuze, ! after a nested dictionary")
        << int(VuzeClient) << QByteArray("d15:TCP.Listen.Porti6881e13:Table.Columnsd10:MyTorrentsi1ee")
        << QByteArray("!17:Default save path2:/de");
    // The head is 20 bytes and the rest 18, so this row expects "position 20 of 38 bytes".
    QTest::newRow("uTorrent, bytes after the end")
        << int(UTorrentClient) << QByteArray("d9:bind_porti41234ee") << QByteArray("11:upload_ratei50e");
}

// Reading stays lenient, but a working copy that lacks the end of the file is never written
// over it: the privacy copy in place and both saved copies keep every byte.
void TestClientHelper::strayByteKeepsBothCopies()
{
    QFETCH(int, type);
    QFETCH(QByteArray, head);
    QFETCH(QByteArray, rest);

    const std::unique_ptr<ClientHelper> helper = readyHelper(type);
    QVERIFY(helper);
    const QByteArray content = head + rest;
    const QString settings = settingsPath(type);
    QVERIFY(writeAll(settings, content));
    // First use copies the whole content, stray byte included, into both saved copies and keeps it
    // in place.
    QVERIFY2(helper->setConfig(UserConfig, PrivacyConfig), qPrintable(helper->errorString()));

    const std::unique_ptr<ClientConfig> config = ClientCreator::createClientConfig(type);
    QVERIFY2(config->open(settings), qPrintable(config->errorString()));
    // The expected port is found within the head, so lenient reading still returns values read
    // before the stray byte.
    QCOMPARE(config->listenPort(), type == VuzeClient ? 6881 : 41234);
    TestSupport::pointAtTunnel(*config, QStringLiteral("alice"), QStringLiteral("s3cret"));
    // The write is refused with error 3, and the message gives the head's size and the whole
    // file's size.
    QVERIFY(!config->write(true));
    QCOMPARE(config->error(), 3);
    QCOMPARE(config->errorString(),
             QStringLiteral("Settings file \"%1\" could be read only up to position %2 of %3 bytes; "
                            "it is left as it is, since writing it would lose the rest")
                 .arg(settings)
                 .arg(head.size())
                 .arg(content.size()));

    // The refused write left the file in place, and both saved copies, identical to what was
    // written.
    QCOMPARE(readAll(settings), content);
    QCOMPARE(readAll(copyPath(type, QStringLiteral("priv"))), content);
    QCOMPARE(readAll(copyPath(type, QStringLiteral("user"))), content);
    // Switching back saves the file in place as the privacy copy: still every byte.
    QVERIFY2(helper->setConfig(PrivacyConfig, UserConfig), qPrintable(helper->errorString()));
    // Saving the file in place into the privacy copy keeps the full content too.
    QCOMPARE(readAll(copyPath(type, QStringLiteral("priv"))), content);
    QCOMPARE(readAll(settings), content);
}

QTEST_GUILESS_MAIN(TestClientHelper)
#include "tst_clienthelper.moc"
