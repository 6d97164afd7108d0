// The whole program as its user meets it: the real qvclient on a private display with a tray
// host, signed in through its login form against the service stand-in, connected through one
// of the three delayed tunnel servers, downloading from the peers behind them. One program
// run goes through the user's day in order, each test function a step of it: signing in
// (first with a wrong password), linking the built-in client, the tunnel, torrents from a file
// and a magnet link, pausing, resuming and removing, the account and help pages, a tunnel
// session the server loses, logging out and leaving through the tray menu.
//
// How the test sees what the user sees:
// - The tray icon's state: the icon's pixels under the tray host (trayer's window "panel",
//   at the top right), whose dominant colour is the palette's ok, warn or off colour of the
//   connected, connecting and disconnected pictures; the header's status panel likewise.
// - Tray messages: no notification service runs on the display, so Qt shows its own balloon
//   next to the icon: a new visible window of the program just below the tray host. The
//   balloon's text is not readable off the screen; the program writes every message it shows
//   in the tray to its log ("Tray message: TITLE: TEXT"), and the test reads it there. A
//   balloon still up from an earlier message is clicked away first, so that the one the test
//   then sees belongs to the message it waits for.
// - Message boxes: found on the screen by their titles; their texts in the program's log,
//   which records every box it shows ("Message box: TITLE: TEXT").
// - Everything else through files, the stand-in's database, processes and sockets; the test
//   never touches the program's settings while it runs.

#include "support/echoserver.h"
#include "support/files.h"
#include "support/guitest.h"
#include "support/processes.h"
#include "support/programfixture.h"
#include "support/screendriver.h"
#include "support/socksclient.h"
#include "support/waits.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSettings>
#include <QTest>
#include <QThread>

#include <csignal>
#include <sys/stat.h>

using TestSupport::ProgramDriver;
using TestSupport::ProgramFixture;
using Place = ProgramDriver::Place;
using Status = ProgramDriver::Status;

namespace {

constexpr quint16 tunnelPort = 26268;
const QString screenshotDir = QStringLiteral(CORVALIS_SCREENSHOT_DIR);
const QString wrongPassword = QStringLiteral("not the password");
const QString supportQuestion = QStringLiteral("Where do my downloads go?");

// Bytes of a (sparse) file that hold data: how far a download has come.
qint64 storedBytes(const QString& path)
{
    struct stat info {};
    if (::stat(QFile::encodeName(path).constData(), &info) != 0)
        return 0;
    return qint64(info.st_blocks) * 512;
}

// The text of a process's command line as `ps` shows it (sshd rewrites its own).
QByteArray commandLine(const QString& pid)
{
    QByteArray line = TestSupport::readFile(QStringLiteral("/proc/%1/cmdline").arg(pid));
    line.replace('\0', ' ');
    return line.trimmed();
}

// The processes of the tunnel servers' sshd that serve sessions of `login`: the privileged
// monitor ("sshd: LOGIN [priv]") and the user's own process ("sshd: LOGIN", or
// "sshd: LOGIN@TTY"), which holds the connection.
QList<qint64> sshSessionProcesses(const QString& login)
{
    QList<qint64> found;
    const QByteArray prefix = "sshd: " + login.toUtf8();
    for (const QString& entry : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs)) {
        bool isPid = false;
        const qint64 pid = entry.toLongLong(&isPid);
        if (!isPid)
            continue;
        const QByteArray line = commandLine(entry);
        if (line == prefix || line.startsWith(prefix + ' ') || line.startsWith(prefix + '@'))
            found << pid;
    }
    return found;
}

// A row of the torrents table shows a torrent when text lies in it: dark pixels on the
// light rows.
bool rowShowsTorrent(const QImage& window, Place row)
{
    const QPoint middle = ProgramDriver::placeInfo(row).point;
    const QImage cells = window.copy(QRect(30, middle.y() - 12, 760, 24));
    int dark = 0;
    for (int y = 0; y < cells.height(); ++y) {
        for (int x = 0; x < cells.width(); ++x) {
            if (qGray(cells.pixel(x, y)) < 100)
                ++dark;
        }
    }
    return dark > 30;
}

// What a settings file holds, key by key: the program may write the same content in another
// order (it stores the service's server list when the list arrives).
QMap<QString, QVariant> settingsContent(const QString& path)
{
    QSettings settings(path, QSettings::IniFormat);
    QMap<QString, QVariant> content;
    for (const QString& key : settings.allKeys())
        content.insert(key, settings.value(key));
    return content;
}

QStringList accountKeys(const QString& userConf)
{
    QSettings settings(userConf, QSettings::IniFormat);
    settings.beginGroup(QStringLiteral("account"));
    return settings.childKeys();
}

} // namespace

class TestProgram : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();

    void signInThroughTheForm();
    void wizardLinksTheBuiltinClient();
    void tunnelCarriesTheUsersTraffic();
    void torrentFileDownloads();
    void magnetLinkPausesAndResumes();
    void removingATorrentKeepsItsData();
    void accountPageShowsTheSubscriptions();
    void supportQuestionReachesTheService();
    void lostSessionReconnects();
    void logoutLeavesNoTunnel();
    void exitAsksFirst();

private:
    ProgramDriver& driver() { return m_fixture.driver(); }
    QString userConf() const { return m_fixture.configDir() + QStringLiteral("/user.conf"); }
    QString screenshot(const QString& name)
    {
        return driver().saveScreenshot(screenshotDir, QStringLiteral("program-") + name);
    }
    QString contentIn(const TestSupport::TestTorrent& torrent) const
    {
        return QDir(m_fixture.downloadFolder()).filePath(QFileInfo(torrent.contentPath).fileName());
    }
    bool explain(bool ok) { return m_fixture.explain(ok); }
    // The tray messages the test waits for also show in Qt's balloon at the icon.
    bool balloonShown();

    ProgramFixture m_fixture;
    TestSupport::TestTorrent m_magnet;
};

bool TestProgram::balloonShown()
{
    const QRect balloon = driver().waitForBalloon(m_fixture.programPid(), 5000);
    if (!balloon.isNull())
        qInfo() << "balloon at" << balloon << "below the tray host at" << driver().trayArea();
    return !balloon.isNull();
}

void TestProgram::initTestCase()
{
    if (!ProgramFixture::isolated())
        QSKIP(qPrintable(QStringLiteral("needs root and a network namespace of its own: ") + ProgramFixture::isolationProblem()));
    ProgramFixture::Options options;
    options.programPath = QStringLiteral(CORVALIS_QVCLIENT);
    QVERIFY2(m_fixture.start(options), qPrintable(m_fixture.errorString()));
    // A second torrent, for the magnet link: seeded only once the download is paused.
    QVERIFY2(m_fixture.seeder().addTorrent(QStringLiteral("corvalis-magnet.bin"), 4 << 20, 1, &m_magnet, false),
             qPrintable(m_fixture.seeder().errorString()));
    QVERIFY2(m_fixture.startProgram(), qPrintable(m_fixture.errorString()));
    QVERIFY2(driver().waitForMainWindow(30000), qPrintable(driver().errorString()));
}

void TestProgram::cleanupTestCase()
{
    m_fixture.stop();
}

void TestProgram::signInThroughTheForm()
{
    const QMap<QString, QVariant> before = settingsContent(userConf());
    QVERIFY(!before.isEmpty());
    QVERIFY(accountKeys(userConf()).isEmpty());
    const ProgramFixture& fixture = m_fixture;
    const QString name = fixture.account().name;
    QThread::msleep(500);
    screenshot(QStringLiteral("login"));

    // A wrong password: the service's answer in a box, and nothing stored.
    QVERIFY(explain(driver().fillField(Place::LoginName, name)));
    QVERIFY(explain(driver().fillField(Place::LoginPassword, wrongPassword)));
    driver().markLog();
    QVERIFY(explain(driver().click(Place::LoginButton)));
    const quintptr warning = driver().waitForWindow(QStringLiteral("Warning"), 30000);
    QVERIFY2(warning, qPrintable(driver().errorString()));
    screenshot(QStringLiteral("login-warning"));
    QVERIFY(explain(driver().waitForMessageBox(QStringLiteral("Warning"),
                                               QStringLiteral("Invalid account name or password"), 1000)));
    QVERIFY(driver().answerWindow(warning, QStringLiteral("Return")));
    const QList<TestSupport::ServiceFixture::LoginAttempt> attempts = m_fixture.service().loginAttempts();
    QVERIFY(!attempts.isEmpty());
    QCOMPARE(attempts.last().account, name);
    QVERIFY(!attempts.last().succeeded);
    QCOMPARE(settingsContent(userConf()), before);
    QVERIFY(accountKeys(userConf()).isEmpty());
    QCOMPARE(driver().headerStatus(), Status::Unknown); // the form stays

    // The right one: the account in user.conf, for its owner's eyes only, and the main area.
    QVERIFY(explain(driver().signIn(name, fixture.account().password)));
    QVERIFY(m_fixture.service().loginAttempts().last().succeeded);
    QVERIFY(TestSupport::waitUntil([&] { return !accountKeys(userConf()).isEmpty(); }, 5000));
    QSettings stored(userConf(), QSettings::IniFormat);
    QCOMPARE(stored.value(QStringLiteral("account/qv_login")).toString(), name);
    QCOMPARE(stored.value(QStringLiteral("account/login")).toString(), fixture.account().sshLogin);
    struct stat info {};
    QCOMPARE(::stat(QFile::encodeName(userConf()).constData(), &info), 0);
    QCOMPARE(info.st_mode & 0777, mode_t(0600));
}

void TestProgram::wizardLinksTheBuiltinClient()
{
    QVERIFY(driver().openPage(Place::ClientSelector));
    screenshot(QStringLiteral("wizard"));
    QVERIFY(explain(driver().dismissBalloon(m_fixture.programPid())));
    driver().markLog();
    QVERIFY(explain(driver().linkBuiltinClient()));
}

void TestProgram::tunnelCarriesTheUsersTraffic()
{
    QVERIFY(explain(driver().waitForStatus(Status::Connected, 60000)));
    QVERIFY(explain(driver().waitForTrayStatus(Status::Connected, 10000)));
    QVERIFY(explain(driver().waitForTrayMessage(QStringLiteral("Connection established"), QString(), 10000)));
    QVERIFY(explain(balloonShown()));
    QVERIFY(driver().openPage(Place::ConnectionSelector));
    screenshot(QStringLiteral("connection"));

    // A target that only the tunnel servers reach, through the tunnel's local end.
    const TestSupport::ServicePlace peers = m_fixture.service().peersPlace();
    TestSupport::EchoServer target;
    bool started = false;
    QVERIFY(peers.within([&] { started = target.start(0, peers.address.toStdString()); }));
    QVERIFY(started);
    TestSupport::SocksClient socks;
    socks.setCredentials(m_fixture.account().sshLogin.toUtf8(), m_fixture.account().sshPassword.toUtf8());
    QVERIFY2(socks.connectThrough(QHostAddress::LocalHost, tunnelPort, QHostAddress(peers.address),
                                  target.port(), 10000),
             qPrintable(socks.errorString()));
    QByteArray answer;
    QVERIFY2(socks.echo("through the tunnel", &answer, 10000), qPrintable(socks.errorString()));
    QCOMPARE(answer, QByteArray("through the tunnel"));
}

void TestProgram::torrentFileDownloads()
{
    const TestSupport::TestTorrent& demo = m_fixture.demoTorrent();
    QVERIFY(explain(driver().addTorrentFile(demo.torrentPath, m_fixture.downloadFolder())));
    const QString data = contentIn(demo);
    const QByteArray expected = TestSupport::fileDigest(demo.contentPath);
    QVERIFY(explain(TestSupport::waitUntil([&] { return TestSupport::fileDigest(data) == expected; }, 120000)));
    // The table follows the client's figures a tick or two behind.
    QVERIFY(TestSupport::waitUntil(
        [&] { return rowShowsTorrent(driver().grabMainWindow(), Place::FirstTorrentRow); },
        ProgramDriver::screenTimeoutMs));
    QThread::msleep(1500);
    QVERIFY(driver().click(Place::FirstTorrentRow));
    QThread::msleep(500);
    screenshot(QStringLiteral("client"));
}

void TestProgram::magnetLinkPausesAndResumes()
{
    QVERIFY(!rowShowsTorrent(driver().grabMainWindow(), Place::SecondTorrentRow));
    QVERIFY(explain(driver().addMagnetLink(m_magnet.magnetUri(), m_fixture.downloadFolder())));
    QVERIFY(explain(TestSupport::waitUntil(
        [&] { return rowShowsTorrent(driver().grabMainWindow(), Place::SecondTorrentRow); },
        ProgramDriver::screenTimeoutMs)));

    // Stopped before any peer has it; then the seeder comes, and nothing arrives.
    QVERIFY(driver().click(Place::SecondTorrentRow));
    QThread::msleep(300);
    QVERIFY(driver().click(Place::StopButton));
    QThread::msleep(500);
    QVERIFY2(m_fixture.seeder().seed(m_magnet), qPrintable(m_fixture.seeder().errorString()));
    const QString data = contentIn(m_magnet);
    QTest::qWait(4000);
    QCOMPARE(storedBytes(data), 0);
    screenshot(QStringLiteral("client-paused"));

    // Started again: it downloads through the tunnel, whole and right.
    QVERIFY(driver().click(Place::StartButton));
    const QByteArray expected = TestSupport::fileDigest(m_magnet.contentPath);
    QVERIFY(explain(TestSupport::waitUntil([&] { return TestSupport::fileDigest(data) == expected; }, 60000)));
}

void TestProgram::removingATorrentKeepsItsData()
{
    const TestSupport::TestTorrent& demo = m_fixture.demoTorrent();
    const QString copies = m_fixture.homePath() + QStringLiteral("/Corvalis");
    const QByteArray torrentBytes = TestSupport::readFile(demo.torrentPath);
    const auto keptCopy = [&] {
        for (const QFileInfo& copy : QDir(copies).entryInfoList({QStringLiteral("*.torrent")}, QDir::Files)) {
            if (TestSupport::readFile(copy.filePath()) == torrentBytes)
                return true;
        }
        return false;
    };
    QVERIFY(keptCopy());

    // The question, answered No: nothing changes.
    QVERIFY(driver().click(Place::FirstTorrentRow));
    QThread::msleep(300);
    driver().markLog();
    QVERIFY(driver().click(Place::RemoveButton));
    quintptr question = driver().waitForWindow(QStringLiteral("Question"), ProgramDriver::screenTimeoutMs);
    QVERIFY2(question, qPrintable(driver().errorString()));
    screenshot(QStringLiteral("remove-question"));
    QVERIFY(explain(driver().waitForMessageBox(
        QStringLiteral("Question"),
        QStringLiteral("Are you sure you want to remove this torrent from queue? Downloaded files will "
                       "stay unchanged."),
        1000)));
    QVERIFY(driver().answerWindow(question, QStringLiteral("Escape")));
    QThread::msleep(1000);
    QVERIFY(rowShowsTorrent(driver().grabMainWindow(), Place::SecondTorrentRow));
    QVERIFY(keptCopy());

    // Yes: the row and the torrent go, the downloaded file stays as it was.
    QVERIFY(driver().click(Place::FirstTorrentRow));
    QThread::msleep(300);
    QVERIFY(driver().click(Place::RemoveButton));
    question = driver().waitForWindow(QStringLiteral("Question"), ProgramDriver::screenTimeoutMs);
    QVERIFY2(question, qPrintable(driver().errorString()));
    QVERIFY(driver().answerWindow(question, QStringLiteral("Return")));
    QVERIFY(TestSupport::waitUntil(
        [&] { return !rowShowsTorrent(driver().grabMainWindow(), Place::SecondTorrentRow); },
        ProgramDriver::screenTimeoutMs));
    QVERIFY(rowShowsTorrent(driver().grabMainWindow(), Place::FirstTorrentRow)); // the magnet's
    QVERIFY(!keptCopy());
    QCOMPARE(TestSupport::fileDigest(contentIn(demo)), TestSupport::fileDigest(demo.contentPath));
    QCOMPARE(TestSupport::fileDigest(contentIn(m_magnet)), TestSupport::fileDigest(m_magnet.contentPath));
}

void TestProgram::accountPageShowsTheSubscriptions()
{
    QVERIFY(driver().openPage(Place::AccountSelector));
    QThread::msleep(300);
    screenshot(QStringLiteral("account"));
    // The account holds subscription type 3, both services: each row's status says
    // "Active" in its green. Status cells: the subscription box at (16, 64 + 148), the
    // status column at x 220, the rows at y 84 and 120 (+ 4), 130 x 22 each.
    const QImage window = driver().grabMainWindow();
    const QColor activeGreen(0x33, 0xcc, 0x00);
    const QColor inactiveRed(0xff, 0x00, 0x00);
    for (const int rowY : {84, 120}) {
        const QImage cell = window.copy(QRect(16 + 220, 64 + 148 + rowY + 4, 130, 22));
        QVERIFY2(TestSupport::countColour(cell, activeGreen, 40) > 20,
                 qPrintable(QStringLiteral("no Active status at row %1").arg(rowY)));
        QCOMPARE(TestSupport::countColour(cell, inactiveRed, 40), 0);
    }
}

void TestProgram::supportQuestionReachesTheService()
{
    QVERIFY(driver().openPage(Place::HelpSelector));
    QVERIFY(driver().fillField(Place::SupportQuestion, supportQuestion));
    screenshot(QStringLiteral("help"));
    driver().markLog();
    QVERIFY(driver().click(Place::SupportSendButton));
    const quintptr answer = driver().waitForWindow(QStringLiteral("Sending support data"), 30000);
    QVERIFY2(answer, qPrintable(driver().errorString()));
    QVERIFY(explain(driver().waitForMessageBox(QStringLiteral("Sending support data"),
                                               QStringLiteral("Your data sended to support successfully"), 1000)));
    QVERIFY(driver().answerWindow(answer, QStringLiteral("Return")));
    const QList<TestSupport::ServiceFixture::SupportSubmission> sent = m_fixture.service().supportSubmissions();
    QCOMPARE(sent.size(), 1);
    QCOMPARE(sent.first().account, m_fixture.account().name);
    QCOMPARE(sent.first().userText, supportQuestion);
}

// The server ends the session: the program reconnects by itself, says so once it is back, and
// shows no error for it.
void TestProgram::lostSessionReconnects()
{
    const QList<qint64> session = sshSessionProcesses(m_fixture.account().sshLogin);
    QVERIFY2(!session.isEmpty(), "no sshd session of the account on the tunnel servers");
    QVERIFY(explain(driver().dismissBalloon(m_fixture.programPid())));
    driver().markLog();
    for (qint64 pid : session) {
        qInfo().noquote() << "ending" << commandLine(QString::number(pid));
        ::kill(pid_t(pid), SIGKILL);
    }
    QVERIFY(explain(driver().waitForTrayMessage(QStringLiteral("Connection restored"), QString(), 30000)));
    QVERIFY(explain(driver().waitForTrayStatus(Status::Connected, 20000)));
    QVERIFY(explain(driver().waitForStatus(Status::Connected, 5000)));
    QVERIFY(explain(balloonShown()));
    QVERIFY(!driver().waitForTrayMessage(QStringLiteral("Error"), QString(), 0));
    QVERIFY(!driver().waitForTrayMessage(QStringLiteral("Connection closed"), QString(), 0));
    QVERIFY(!sshSessionProcesses(m_fixture.account().sshLogin).isEmpty());
    screenshot(QStringLiteral("reconnected"));
}

void TestProgram::logoutLeavesNoTunnel()
{
    QVERIFY(driver().openPage(Place::AccountSelector));
    QVERIFY(driver().click(Place::LogoutButton));
    const quintptr question = driver().waitForWindow(QStringLiteral("Confirmation request"),
                                                     ProgramDriver::screenTimeoutMs);
    QVERIFY2(question, qPrintable(driver().errorString()));
    screenshot(QStringLiteral("logout-question"));
    QVERIFY(driver().answerWindow(question, QStringLiteral("Return")));
    QVERIFY(TestSupport::waitUntil([&] { return accountKeys(userConf()).isEmpty()
                                                || QSettings(userConf(), QSettings::IniFormat)
                                                       .value(QStringLiteral("account/login"))
                                                       .toString()
                                                       .isEmpty(); },
                                   5000));
    QThread::msleep(500);
    screenshot(QStringLiteral("loggedout"));
    QCOMPARE(driver().headerStatus(), Status::Unknown); // the login form again
    // For a while: no tunnel comes back.
    for (int i = 0; i < 10; ++i) {
        QVERIFY(TestSupport::childrenNamed(m_fixture.programPid(), "ssh").isEmpty());
        // The port stays the program's, refusing every connection.
        QVERIFY(!TestSupport::SocksClient::proxyAnswers(tunnelPort, 200));
        QVERIFY(sshSessionProcesses(m_fixture.account().sshLogin).isEmpty());
        QThread::msleep(500);
    }
}

void TestProgram::exitAsksFirst()
{
    QVERIFY(explain(driver().openTrayMenu()));
    screenshot(QStringLiteral("traymenu"));
    QVERIFY(driver().key(QStringLiteral("Escape")));
    QThread::msleep(300);

    quintptr dialog = 0;
    QVERIFY(explain(driver().chooseExitFromTrayMenu(&dialog)));
    QVERIFY2(dialog, "no close dialog");
    screenshot(QStringLiteral("close-dialog"));
    QVERIFY(driver().answerWindow(dialog, QStringLiteral("Escape")));
    QThread::msleep(1000);
    QVERIFY(m_fixture.programRunning());

    QVERIFY(explain(driver().chooseExit(true)));
    const int exitCode = m_fixture.waitForProgramEnd(30000);
    if (exitCode != 0)
        qWarning().noquote() << "running:" << m_fixture.programRunning() << m_fixture.programOutput();
    QCOMPARE(exitCode, 0);
}

CORVALIS_PROGRAM_TEST_MAIN(TestProgram)

#include "tst_program.moc"
