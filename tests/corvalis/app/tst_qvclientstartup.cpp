#include "support/processes.h"
#include "support/runcommand.h"
#include "support/serviceprocess.h"
#include "support/testenv.h"
#include "support/torrentfile.h"
#include "support/waits.h"
#include "support/xvfbdisplay.h"

#include <QDir>
#include <QFile>
#include <QLocalServer>
#include <QLocalSocket>
#include <QProcess>
#include <QRegularExpression>
#include <QSettings>
#include <QTest>

using TestSupport::XvfbDisplay;

// Starts qvclient as a user would: in a fresh HOME, on a private X display.
class TestQvclientStartup : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void noTrayShowsTheSystrayBoxAndFails();
    void missingSettingsFile_data();
    void missingSettingsFile();
    void unreadableUserSettingsStopsBeforeTheOthers();
    void unreadableClientSettingsIsLoggedWithItsFlags();
    void oneKeyMissingFromAppConfKeepsEverythingElse();
    void damagedServerListBesideAnAccountStarts();
    void startsWithFreshLogsAndTakesMessagesOfLaterStarts();
    void laterStartOpensTheHiddenWindow();
    void anotherSessionStaysOut();
    void silentInstanceIsReported();
    void versionAndHelpWithoutADisplay_data();
    void versionAndHelpWithoutADisplay();
    void terminationSignalEndsTheProgramAsExitDoes();
    void takenLocalPortStopsTheStart();
    void holderOnTheIpv6LoopbackOnlyDoesNotMatter();

private:
    QString configDir() const { return m_home->dataHome() + "/Corvalis"; }
    QString logDir() const { return m_home->stateHome() + "/Corvalis"; }
    void seedConfiguration(bool builtinClient = false, bool signedIn = false);
    void writeFile(const QString& path, const QByteArray& content);
    void writeTorrent(const QString& path);
    // Lines of the application log that contain `text`.
    QStringList logLinesWith(const QString& text) const;
    QProcess* startClient(const QStringList& arguments, const XvfbDisplay* display = nullptr,
                          const QProcessEnvironment& environment = QProcessEnvironment(),
                          const QString& workingFolder = QString());
    // Waits for a box with that title, answers it with Return and expects the exit code.
    void answerBoxAndExpectExit(QProcess* client, const QString& title, int exitCode,
                                const XvfbDisplay* display = nullptr);
    QStringList logLines(const QString& name) const;
    // A visible window of the process (its box), waiting up to timeoutMs; empty when none came.
    QString windowOf(const QProcess* process, int timeoutMs) const;
    // A program that is no Corvalis listening on the tunnel's local port of `address`.
    bool holdLocalPort(TestSupport::ServiceProcess* holder, const QString& address);

    XvfbDisplay m_bare;
    XvfbDisplay m_display;
    std::unique_ptr<TestSupport::TempHome> m_home;
    std::vector<std::unique_ptr<QProcess>> m_clients;
};

void TestQvclientStartup::initTestCase()
{
    // One display without a tray host and one with; a tray host is started once, since a
    // restarted one may find the old tray selection still held.
    QVERIFY2(m_bare.start(), qPrintable(m_bare.errorString()));
    QVERIFY2(m_display.start(), qPrintable(m_display.errorString()));
    QVERIFY2(m_display.startTray(), qPrintable(m_display.errorString()));
}

void TestQvclientStartup::init()
{
    m_home = std::make_unique<TestSupport::TempHome>();
    QVERIFY(m_home->isValid());
}

void TestQvclientStartup::cleanup()
{
    for (auto& client : m_clients) {
        if (client->state() != QProcess::NotRunning) {
            client->terminate();
            if (!client->waitForFinished(5000))
                client->kill();
            client->waitForFinished(2000);
        }
    }
    m_clients.clear();
    m_home.reset();
}

void TestQvclientStartup::writeFile(const QString& path, const QByteArray& content)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    QCOMPARE(file.write(content), qint64(content.size()));
}

void TestQvclientStartup::seedConfiguration(bool builtinClient, bool signedIn)
{
    const QString templates = QStringLiteral(CORVALIS_TESTS_DIR) + "/../resources/config/";
    for (const char* name : {"user.conf", "app.conf", "clients.conf"}) {
        QFile source(templates + name);
        QVERIFY2(source.open(QIODevice::ReadOnly), qPrintable(source.fileName()));
        QByteArray content = source.readAll();
        if (builtinClient && QByteArray(name) == "app.conf") {
            content.replace("use_builtin_client=false", "use_builtin_client=true");
            content.replace("wizard_completed=false", "wizard_completed=true");
        }
        // An account as a sign-in stores it; no service answers here, so nothing connects.
        if (signedIn && QByteArray(name) == "user.conf")
            content += "\n[account]\nlogin=ssh-user\npassword=ssh-secret\nqv_login=someone\n"
                       "qv_password=0123456789abcdef0123456789abcdef\n";
        writeFile(configDir() + "/" + name, content);
    }
}

void TestQvclientStartup::writeTorrent(const QString& path)
{
    const QByteArray name = QFileInfo(path).completeBaseName().toUtf8();
    writeFile(path, TestSupport::TorrentFile::make(name, name.repeated(64)).bytes);
}

QString TestQvclientStartup::windowOf(const QProcess* process, int timeoutMs) const
{
    QString window;
    TestSupport::waitUntil([&] {
        const QByteArray out = TestSupport::runCommand("xdotool", {"search", "--onlyvisible", "--pid",
                                                                   QString::number(process->processId())},
                                                       5000, m_display.environment()).output;
        window = QString::fromLatin1(out).split('\n', Qt::SkipEmptyParts).value(0);
        return !window.isEmpty();
    }, timeoutMs);
    return window;
}

QStringList TestQvclientStartup::logLinesWith(const QString& text) const
{
    QStringList lines;
    for (const QString& line : logLines("applog.txt")) {
        if (line.contains(text))
            lines << line;
    }
    return lines;
}

QProcess* TestQvclientStartup::startClient(const QStringList& arguments, const XvfbDisplay* display,
                                           const QProcessEnvironment& environment,
                                           const QString& workingFolder)
{
    auto client = std::make_unique<QProcess>();
    client->setProcessEnvironment(
        (display ? display : &m_display)
            ->environment(environment.isEmpty() ? QProcessEnvironment::systemEnvironment() : environment));
    if (!workingFolder.isEmpty())
        client->setWorkingDirectory(workingFolder);
    client->setProcessChannelMode(QProcess::MergedChannels);
    client->start(QStringLiteral(CORVALIS_BIN_DIR) + "/qvclient", arguments);
    client->waitForStarted(5000);
    m_clients.push_back(std::move(client));
    return m_clients.back().get();
}

void TestQvclientStartup::answerBoxAndExpectExit(QProcess* client, const QString& title, int exitCode,
                                                 const XvfbDisplay* display)
{
    if (!display)
        display = &m_display;
    const QString box = display->waitForWindow("^" + title + "$");
    if (box.isEmpty())
        QFAIL(qPrintable("no \"" + title + "\" box; output: " + client->readAll()));
    QVERIFY(display->pressKey(box, "Return"));
    QVERIFY2(client->waitForFinished(10000), "the box did not end the program");
    QCOMPARE(client->exitStatus(), QProcess::NormalExit);
    QCOMPARE(client->exitCode(), exitCode);
}

QStringList TestQvclientStartup::logLines(const QString& name) const
{
    QFile file(logDir() + "/" + name);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(file.readAll()).split('\n', Qt::SkipEmptyParts);
}

void TestQvclientStartup::noTrayShowsTheSystrayBoxAndFails()
{
    seedConfiguration();
    QProcess* client = startClient({}, &m_bare);
    answerBoxAndExpectExit(client, "Systray", 1, &m_bare);
    QVERIFY(client->readAll().contains("Couldn't detect any system tray on this system."));
}

void TestQvclientStartup::missingSettingsFile_data()
{
    QTest::addColumn<QString>("missing");
    QTest::newRow("clients.conf") << "clients.conf";
    QTest::newRow("user.conf") << "user.conf";
}

void TestQvclientStartup::missingSettingsFile()
{
    QFETCH(QString, missing);
    seedConfiguration();
    QVERIFY(QFile::remove(configDir() + "/" + missing));
    answerBoxAndExpectExit(startClient({}), "Error", 1);
    QVERIFY(!QFile::exists(configDir() + "/" + missing)); // never created by the program
}

void TestQvclientStartup::unreadableUserSettingsStopsBeforeTheOthers()
{
    seedConfiguration();
    writeFile(configDir() + "/user.conf", "[service]\nupdate_server=ftp://127.0.0.1\n");
    writeFile(configDir() + "/app.conf", "not an ini file at all \x01\x02");
    answerBoxAndExpectExit(startClient({}), "Error", 1);

    const QStringList lines = logLines("applog.txt");
    QVERIFY2(lines.size() >= 1, "the warning reaches the application log");
    QVERIFY2(lines.last().contains(QRegularExpression(
                 R"(<Warning> Error: Unable to read user settings; "Server sections not found"$)")),
             qPrintable(lines.last()));
    // app.conf was not read, so it was not rebuilt either.
    QFile app(configDir() + "/app.conf");
    QVERIFY(app.open(QIODevice::ReadOnly));
    QCOMPARE(app.readAll(), QByteArray("not an ini file at all \x01\x02"));
}

void TestQvclientStartup::unreadableClientSettingsIsLoggedWithItsFlags()
{
    seedConfiguration();
    writeFile(configDir() + "/clients.conf",
              "[utorrent]\nconfig_type=user\nfirst_run=true\n[bittorrent]\nconfig_type=default\n");
    answerBoxAndExpectExit(startClient({}), "Error", 1);
    const QStringList lines = logLines("applog.txt");
    QVERIFY(!lines.isEmpty());
    QVERIFY2(lines.last().contains("<Warning> Error: Unable to read torrent clients settings; QFlags(0x2)"),
             qPrintable(lines.last()));
}

// app.conf of a user who linked the built-in client and keeps torrents in folders of their
// own, with one line gone: that setting alone takes its default, and the user is told.
void TestQvclientStartup::oneKeyMissingFromAppConfKeepsEverythingElse()
{
    seedConfiguration();
    const QString films = m_home->path() + "/Films";
    QVERIFY(QDir().mkpath(films));
    const QByteArray content = "[general_settings]\nlast_update=2025-02-01T10:00:00Z\nupdate_mode=1\n"
                               "launch_at_startup=false\nsilent_start=false\nshow_tray_notifications=true\n"
                               "show_connection_errors=true\nuse_builtin_client=true\nuse_tunnel=true\n\n"
                               "[connection_settings]\nserver_selection=1\nserver_row=2\n\n"
                               "[client_settings]\nselected_client=0\nwizard_completed=true\n\n"
                               "[torrents_settings]\nsave_path=" + films.toUtf8() + "\n"
                               "Myz20Film.torrent=" + films.toUtf8() + "/mine\n\n"
                               "[statistics_settings]\n\n"
                               "[misc_settings]\nfirst_run=false\nclose_dialog_always_ask=false\n"
                               "client_restart_dialog_always_ask=true\n";
    const QString appConf = configDir() + "/app.conf";
    writeFile(appConf, content);
    QVERIFY(QFile::setPermissions(appConf, QFile::ReadOwner | QFile::WriteOwner));

    startClient({}, &m_display);
    const auto trayMessages = [this] {
        QStringList messages;
        for (const QString& line : logLines("applog.txt")) {
            if (line.contains("Tray message: "))
                messages << line.mid(line.indexOf("Tray message: ") + 14);
        }
        return messages;
    };
    QVERIFY2(TestSupport::waitUntil([&] { return !trayMessages().isEmpty(); }, 15000),
             qPrintable(logLines("applog.txt").join('\n')));
    QCOMPARE(trayMessages(), QStringList{"Settings reset: Some settings could not be read and are back at their "
                                         "defaults: statistics_enabled. Please check them."});

    QSettings stored(appConf, QSettings::IniFormat);
    QCOMPARE(stored.value("general_settings/launch_at_startup").toString(), QString("false"));
    QCOMPARE(stored.value("general_settings/update_mode").toInt(), 1);
    QCOMPARE(stored.value("general_settings/use_builtin_client").toString(), QString("true"));
    QCOMPARE(stored.value("connection_settings/server_row").toInt(), 2);
    QCOMPARE(stored.value("client_settings/wizard_completed").toString(), QString("true"));
    QCOMPARE(stored.value("torrents_settings/save_path").toString(), films);
    QCOMPARE(stored.value("torrents_settings/Myz20Film.torrent").toString(), films + "/mine");
    QCOMPARE(stored.value("misc_settings/first_run").toString(), QString("false"));
    QCOMPARE(stored.value("statistics_settings/statistics_enabled").toString(), QString("true"));
    QCOMPARE(QFile::permissions(appConf) & ~(QFile::ReadUser | QFile::WriteUser | QFile::ExeUser),
             QFile::ReadOwner | QFile::WriteOwner);
    // Start at login stays off: no autostart entry.
    QCOMPARE(QDir(m_home->configHome() + "/autostart").entryList(QDir::Files), QStringList());
}

// A user whose server list got damaged still starts, signed in; the service's list follows.
void TestQvclientStartup::damagedServerListBesideAnAccountStarts()
{
    seedConfiguration();
    writeFile(configDir() + "/user.conf",
              "[serversList]\nserver0\\address=127.0.0.2\nserver0\\name=A\nserver0\\port=twenty-two\n"
              "[service]\nupdate_server=ftp://127.0.0.1\nverify_server=https://127.0.0.1:8443\n"
              "[account]\nlogin=ssh-user\npassword=ssh-secret\nqv_login=me\n"
              "qv_password=0123456789abcdef0123456789abcdef\n");
    QProcess* client = startClient({}, &m_display);
    QVERIFY2(TestSupport::waitUntil([&] {
        return logLines("applog.txt").join('\n').contains("The server list of the user settings is damaged");
    }, 15000), qPrintable(logLines("applog.txt").join('\n')));
    QVERIFY(m_display.waitForWindow("^Error$", 1000).isEmpty());
    QVERIFY(client->state() == QProcess::Running);
    QVERIFY(logLines("applog.txt").join('\n').contains("Server port at section #0 not found"));
}

void TestQvclientStartup::startsWithFreshLogsAndTakesMessagesOfLaterStarts()
{
    seedConfiguration(/*builtinClient=*/true);
    writeFile(logDir() + "/applog.txt", "line of the previous run\n");
    writeFile(logDir() + "/liblog.txt", "line of the previous run\n");
    const QString firstFile = m_home->path() + "/first.torrent";
    const QString secondFile = m_home->path() + "/downloads/second torrent.torrent";
    writeTorrent(firstFile);
    writeTorrent(secondFile);
    const QString magnet = "magnet:?xt=urn:btih:0123456789abcdef0123456789abcdef01234567&dn=third";
    // Not signed in, the built-in client does not run yet: each torrent waits for it, and the
    // log says so.
    const QString waits = "Torrent waits for the protected connection: ";

    QProcess* first = startClient({"--debug", firstFile}, &m_display);
    QVERIFY(TestSupport::waitUntil([&] { return logLinesWith(waits).size() == 1; }, 15000));
    QVERIFY(first->state() == QProcess::Running);
    QVERIFY(!logLines("applog.txt").contains("line of the previous run"));
    QVERIFY(!logLines("liblog.txt").contains("line of the previous run"));

    // A later start in another folder: its relative path is made absolute there, and every
    // torrent it names travels, in order.
    QProcess* second = startClient({"second torrent.torrent", magnet}, &m_display, QProcessEnvironment(),
                                   m_home->path() + "/downloads");
    QVERIFY(second->waitForFinished(15000));
    QCOMPARE(second->exitCode(), 0);

    QVERIFY(TestSupport::waitUntil([&] { return logLinesWith(waits).size() >= 3; }, 10000));
    const QRegularExpression shape(R"(^\[\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\] \[\d+\] <\w+> (.*)$)");
    for (const QString& line : logLines("applog.txt"))
        QVERIFY2(shape.match(line).hasMatch(), qPrintable(line));
    const QStringList waiting = logLinesWith(waits);
    QVERIFY(waiting.at(0).endsWith(waits + firstFile));
    QVERIFY(waiting.at(1).endsWith(waits + secondFile));
    QVERIFY(waiting.at(2).endsWith(waits + magnet));

    // "--debug" alone sends no torrent: delivered, the window opens, nothing more waits.
    QProcess* third = startClient({"--debug"}, &m_display);
    QVERIFY(third->waitForFinished(15000));
    QCOMPARE(third->exitCode(), 0);
    QVERIFY(third->readAll().contains("There is already exists one instance of application"));
    QTest::qWait(300);
    QCOMPARE(logLinesWith(waits).size(), 3);
    QVERIFY(first->state() == QProcess::Running);
}

// Started at login (in the tray), the window stays hidden until a later start, from the menu or
// with a torrent, brings it up.
void TestQvclientStartup::laterStartOpensTheHiddenWindow()
{
    seedConfiguration(/*builtinClient=*/true, /*signedIn=*/true);
    const QString file = m_home->path() + "/waiting.torrent";
    writeTorrent(file);
    QProcess* first = startClient({"--hidden", file}, &m_display);
    // The torrent is taken once the start is over, and with it every choice to show the window.
    QVERIFY(TestSupport::waitUntil([&] { return !logLinesWith("Torrent waits for the protected connection").isEmpty(); },
                                   15000));
    QTest::qWait(500); // the X server maps what was shown
    QVERIFY(!m_display.windowVisible("^Corvalis$"));

    // Another hidden start (a second login item) leaves it in the tray.
    QProcess* again = startClient({"--hidden"}, &m_display);
    QVERIFY(again->waitForFinished(15000));
    QCOMPARE(again->exitCode(), 0);
    QTest::qWait(500);
    QVERIFY(!m_display.windowVisible("^Corvalis$"));

    QProcess* second = startClient({}, &m_display);
    QVERIFY(second->waitForFinished(15000));
    QCOMPARE(second->exitCode(), 0);
    QVERIFY(!m_display.waitForWindow("^Corvalis$", 10000).isEmpty());
    QVERIFY(first->state() == QProcess::Running);
}

// Another login session of the same user (its own runtime folder, so its own socket) with the
// same settings: the configuration folder's lock keeps it out, before it touches the logs.
void TestQvclientStartup::anotherSessionStaysOut()
{
    seedConfiguration();
    QProcess* first = startClient({}, &m_display);
    QVERIFY(!m_display.waitForWindow("^Corvalis$").isEmpty());
    const QStringList firstLog = logLines("applog.txt");
    QVERIFY(!firstLog.isEmpty());

    const QString otherRuntime = m_home->path() + "/other-session";
    QVERIFY(QDir().mkpath(otherRuntime));
    QFile::setPermissions(otherRuntime, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    QProcessEnvironment otherSession = QProcessEnvironment::systemEnvironment();
    otherSession.insert("XDG_RUNTIME_DIR", otherRuntime);
    QProcess* second = startClient({m_home->path() + "/x.torrent"}, &m_display, otherSession);
    // Its box, over the first one's window.
    const QString box = windowOf(second, 15000);
    QVERIFY(!box.isEmpty());
    QVERIFY(m_display.answer(box));
    QVERIFY(second->waitForFinished(10000));
    QCOMPARE(second->exitCode(), 1);
    QVERIFY(second->readAll().contains("Corvalis runs in another session with the same settings"));
    // The first one's log is whole and its own.
    const QStringList log = logLines("applog.txt");
    QVERIFY(log.size() >= firstLog.size());
    QCOMPARE(log.mid(0, firstLog.size()), firstLog);
    QVERIFY(first->state() == QProcess::Running);
}

// Something holds the instance's socket but takes no message (a program that hangs): the start
// says so instead of dropping its torrent without a word.
void TestQvclientStartup::silentInstanceIsReported()
{
    seedConfiguration();
    QLocalServer hung;
    QVERIFY(hung.listen(m_home->runtimeDir() + "/Corvalis.instance"));
    QList<QLocalSocket*> held;
    connect(&hung, &QLocalServer::newConnection, this, [&] { held << hung.nextPendingConnection(); });
    QProcess* client = startClient({m_home->path() + "/x.torrent"}, &m_display);
    const QString box = windowOf(client, 20000);
    QVERIFY(!box.isEmpty());
    QVERIFY(m_display.answer(box));
    QVERIFY(client->waitForFinished(10000));
    QCOMPARE(client->exitCode(), 1);
    QVERIFY(client->readAll().contains("Corvalis is running but does not answer"));
    QVERIFY(!QFileInfo::exists(logDir() + "/applog.txt"));
}

void TestQvclientStartup::versionAndHelpWithoutADisplay_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QString>("output");
    QTest::newRow("version") << QStringList{"--version"} << 0 << "Corvalis 3.1.0\n";
    QTest::newRow("help") << QStringList{"--help"} << 0 << "Usage: qvclient [OPTION]... [FILE.torrent | MAGNET-LINK]...";
    QTest::newRow("unknown option") << QStringList{"--tray"} << 2
                                    << "qvclient: unknown option '--tray'\nTry 'qvclient --help' for more information.\n";
}

void TestQvclientStartup::versionAndHelpWithoutADisplay()
{
    QFETCH(QStringList, arguments);
    QFETCH(int, exitCode);
    QFETCH(QString, output);
    QProcess client;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    for (const char* variable : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"})
        environment.remove(variable);
    client.setProcessEnvironment(environment);
    client.setProcessChannelMode(QProcess::MergedChannels);
    client.start(QStringLiteral(CORVALIS_BIN_DIR) + "/qvclient", arguments);
    QVERIFY(client.waitForFinished(15000));
    QCOMPARE(client.exitStatus(), QProcess::NormalExit);
    QCOMPARE(client.exitCode(), exitCode);
    const QString printed = QString::fromLocal8Bit(client.readAll());
    QVERIFY2(printed.startsWith(output), qPrintable(printed));
    // Nothing was started: no instance, no logs.
    QVERIFY(!QFileInfo::exists(logDir() + "/applog.txt"));
}

// The end of the desktop session (SIGTERM) takes the program down its own way out: the
// destructors run and the exit code is 0, rather than a death by the signal.
void TestQvclientStartup::terminationSignalEndsTheProgramAsExitDoes()
{
    seedConfiguration();
    QProcess* client = startClient({}, &m_display);
    QVERIFY(!m_display.waitForWindow("^Corvalis$").isEmpty());
    client->terminate();
    QVERIFY(client->waitForFinished(15000));
    QCOMPARE(client->exitStatus(), QProcess::NormalExit);
    QCOMPARE(client->exitCode(), 0);
}

bool TestQvclientStartup::holdLocalPort(TestSupport::ServiceProcess* holder, const QString& address)
{
    const QString script = QStringLiteral(
        "import socket, sys, time\n"
        "family = socket.AF_INET6 if ':' in sys.argv[1] else socket.AF_INET\n"
        "s = socket.socket(family, socket.SOCK_STREAM)\n"
        "s.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)\n"
        "if family == socket.AF_INET6:\n"
        "    s.setsockopt(socket.IPPROTO_IPV6, socket.IPV6_V6ONLY, 1)\n"
        "s.bind((sys.argv[1], 26268))\n"
        "s.listen()\n"
        "print('listening', flush=True)\n"
        "time.sleep(600)\n");
    holder->killWithParent();
    QByteArray rest;
    return holder->startUntilLine(QStringLiteral("python3"), {QStringLiteral("-c"), script, address}, "listening",
                                  &rest);
}

// Another program listens on 127.0.0.1:26268: the start stops with a box that names it, and
// nothing of the program runs: no tunnel, no window, no icon in the tray.
void TestQvclientStartup::takenLocalPortStopsTheStart()
{
    seedConfiguration();
    TestSupport::ServiceProcess holder;
    QVERIFY2(holdLocalPort(&holder, QStringLiteral("127.0.0.1")), qPrintable(holder.errorString()));
    QProcess* client = startClient({}, &m_display);
    const QString box = m_display.waitForWindow("^Error$");
    QString output = QString::fromUtf8(client->readAll());
    QVERIFY2(!box.isEmpty(), qPrintable(output));
    QVERIFY(!m_display.windowVisible("^Corvalis$"));
    QVERIFY(TestSupport::childrenNamed(client->processId(), "ssh").isEmpty());
    QVERIFY(m_display.pressKey(box, "Return"));
    QVERIFY2(client->waitForFinished(10000), "the box did not end the program");
    QCOMPARE(client->exitCode(), 1);
    output += QString::fromUtf8(client->readAll());
    QVERIFY2(output.contains(QStringLiteral("Port 26268 is used by another program: python3 (process ID %1). "
                                            "Corvalis cannot protect your connection while it does.")
                                 .arg(holder.pid())),
             qPrintable(output));
    // Still the other program's.
    QVERIFY(holder.isRunning());
}

// A listener on the IPv6 loopback alone does not take 127.0.0.1:26268: the program starts.
void TestQvclientStartup::holderOnTheIpv6LoopbackOnlyDoesNotMatter()
{
    seedConfiguration();
    TestSupport::ServiceProcess holder;
    if (!holdLocalPort(&holder, QStringLiteral("::1")))
        QSKIP("No IPv6 loopback here");
    QProcess* client = startClient({}, &m_display);
    QVERIFY2(!m_display.waitForWindow("^Corvalis$").isEmpty(), qPrintable(client->readAll()));
    QVERIFY(!m_display.windowVisible("^Error$"));
    QVERIFY(client->state() == QProcess::Running);
}

QTEST_GUILESS_MAIN(TestQvclientStartup)
#include "tst_qvclientstartup.moc"
