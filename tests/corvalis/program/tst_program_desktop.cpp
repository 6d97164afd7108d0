// The whole program at home on a desktop: the real qvclient on a private display with a tray
// host, a desktop notification service (a recording stand-in on a private session bus), the
// service stand-in with its tunnel servers and a seeder behind them. One program run, each
// test function a step of it:
// - a torrent given to the first start waits until the user has signed in and the connection
//   is protected, and then downloads;
// - a later start, from another folder, hands over a relative path and a magnet link: the
//   window comes up and both download; a malformed magnet link is named in a message;
// - a file dropped on the window from another program (a real drag through the X server) and a
//   magnet link pasted into the torrents table download;
// - the tray messages reach the desktop's service with the program's name and icon, a newer
//   one about the connection in the place of the older one, and a click on one opens the
//   window on its page;
// - the login item's entry starts the program hidden in the tray, signed in with the stored
//   account and connected, with no window until the user opens one.
// How the test sees the screen and the program's messages: see tst_program.cpp.

#include "support/dragsource.h"
#include "support/files.h"
#include "support/guitest.h"
#include "support/notificationservice.h"
#include "support/programfixture.h"
#include "support/waits.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTest>
#include <QThread>

using TestSupport::NotificationService;
using TestSupport::ProgramDriver;
using TestSupport::ProgramFixture;
using Place = ProgramDriver::Place;
using Status = ProgramDriver::Status;

namespace {

const QString screenshotDir = QStringLiteral(CORVALIS_SCREENSHOT_DIR);
constexpr int downloadTimeoutMs = 120000;

// The Exec line of a desktop entry, split as the desktop splits it (only what the program's
// own entries use: one quoted program, plain arguments).
QStringList execOf(const QString& entryPath)
{
    for (const QByteArray& line : TestSupport::readFile(entryPath).split('\n')) {
        if (!line.startsWith("Exec="))
            continue;
        const QString exec = QString::fromUtf8(line.mid(5));
        const qsizetype close = exec.indexOf(QLatin1Char('"'), 1);
        if (!exec.startsWith(QLatin1Char('"')) || close < 0)
            return {exec};
        return QStringList{exec.mid(1, close - 1)}
               + exec.mid(close + 1).split(QLatin1Char(' '), Qt::SkipEmptyParts);
    }
    return {};
}

} // namespace

class TestProgramDesktop : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();

    void firstStartsTorrentWaitsForTheProtectedConnection();
    void laterStartHandsOverARelativePathAndAMagnetLink();
    void malformedMagnetLinkIsNamed();
    void droppedFileDownloads();
    void pastedMagnetLinkDownloads();
    void trayMessagesGoToTheDesktop();
    void loginItemStartsHiddenAndConnected();

private:
    ProgramDriver& driver() { return m_fixture.driver(); }
    QString screenshot(const QString& name)
    {
        return driver().saveScreenshot(screenshotDir, QStringLiteral("program-desktop-") + name);
    }
    QString contentIn(const TestSupport::TestTorrent& torrent) const
    {
        return QDir(m_fixture.downloadFolder()).filePath(QFileInfo(torrent.contentPath).fileName());
    }
    bool downloaded(const TestSupport::TestTorrent& torrent);
    bool explain(bool ok) { return m_fixture.explain(ok); }
    // A later start of qvclient in `folder`; its exit code.
    int startLater(const QStringList& arguments, const QString& folder);
    // The window goes to the tray (a double click on the icon of the active window).
    bool hideWindow();

    ProgramFixture m_fixture;
    NotificationService m_desktop;
    TestSupport::TestTorrent m_handedOver;
    TestSupport::TestTorrent m_magnet;
    TestSupport::TestTorrent m_dropped;
    TestSupport::TestTorrent m_pasted;
};

bool TestProgramDesktop::downloaded(const TestSupport::TestTorrent& torrent)
{
    const QByteArray expected = TestSupport::fileDigest(torrent.contentPath);
    return explain(TestSupport::waitUntil([&] { return TestSupport::fileDigest(contentIn(torrent)) == expected; },
                                          downloadTimeoutMs));
}

int TestProgramDesktop::startLater(const QStringList& arguments, const QString& folder)
{
    QProcess later;
    later.setWorkingDirectory(folder);
    later.setProcessChannelMode(QProcess::MergedChannels);
    later.start(QStringLiteral(CORVALIS_QVCLIENT), arguments);
    if (!later.waitForFinished(30000)) {
        later.kill();
        later.waitForFinished(5000);
        return -1;
    }
    return later.exitStatus() == QProcess::NormalExit ? later.exitCode() : -1;
}

bool TestProgramDesktop::hideWindow()
{
    // A double click on the icon raises a window that is not the active one, and hides the
    // active one.
    for (int attempt = 0; attempt < 3; ++attempt) {
        if (!driver().doubleClickTrayIcon(m_fixture.programPid()))
            return false;
        if (TestSupport::waitUntil([&] { return !driver().mainWindowShown(); }, 2000))
            return true;
    }
    return false;
}

void TestProgramDesktop::initTestCase()
{
    if (!ProgramFixture::isolated())
        QSKIP(qPrintable(QStringLiteral("needs root and a network namespace of its own: ")
                         + ProgramFixture::isolationProblem()));
    ProgramFixture::Options options;
    options.programPath = QStringLiteral(CORVALIS_QVCLIENT);
    options.demoBytes = 4 << 20;
    options.generalSettings.insert(QStringLiteral("launch_at_startup"), QStringLiteral("true"));
    QVERIFY2(m_fixture.start(options), qPrintable(m_fixture.errorString()));
    // The desktop's notification service, on a session bus that the program finds.
    QVERIFY2(m_desktop.start(), qPrintable(m_desktop.errorString()));
    qputenv("DBUS_SESSION_BUS_ADDRESS", m_desktop.busAddress().toUtf8());
    TestSupport::SeederFixture& seeder = m_fixture.seeder();
    for (const auto& [name, torrent] : {std::pair{"corvalis-handed.bin", &m_handedOver},
                                        std::pair{"corvalis-linked.bin", &m_magnet},
                                        std::pair{"corvalis-dropped.bin", &m_dropped},
                                        std::pair{"corvalis-pasted.bin", &m_pasted}})
        QVERIFY2(seeder.addTorrent(QLatin1String(name), 2 << 20, 1, torrent), qPrintable(seeder.errorString()));
}

void TestProgramDesktop::cleanupTestCase()
{
    m_fixture.stop();
    m_desktop.stop();
}

void TestProgramDesktop::firstStartsTorrentWaitsForTheProtectedConnection()
{
    const TestSupport::TestTorrent& demo = m_fixture.demoTorrent();
    QVERIFY2(m_fixture.startProgram({demo.torrentPath}), qPrintable(m_fixture.errorString()));
    QVERIFY(explain(driver().waitForMainWindow(30000)));
    QVERIFY(explain(TestSupport::waitUntil(
        [&] {
            return TestSupport::readFile(m_fixture.logPath())
                .contains("Torrent waits for the protected connection: " + demo.torrentPath.toUtf8());
        },
        15000)));
    // Signed in and linked: once the tunnel is up, the torrent asks for its folder.
    QVERIFY(explain(driver().signIn(m_fixture.account().name, m_fixture.account().password)));
    QVERIFY(explain(driver().linkBuiltinClient()));
    // (The tray's picture: the question may cover the window's own.)
    QVERIFY(explain(driver().waitForTrayStatus(Status::Connected, 60000)));
    QVERIFY(explain(driver().chooseFolder(m_fixture.downloadFolder())));
    QVERIFY(downloaded(demo));
}

void TestProgramDesktop::laterStartHandsOverARelativePathAndAMagnetLink()
{
    QVERIFY(explain(hideWindow()));
    const QFileInfo file(m_handedOver.torrentPath);
    // From the torrent's own folder, as a file manager starts it; then a link, as a browser.
    QCOMPARE(startLater({file.fileName(), m_magnet.magnetUri()}, file.absolutePath()), 0);
    QVERIFY(explain(driver().waitForMainWindow(ProgramDriver::screenTimeoutMs)));
    screenshot(QStringLiteral("handed-over"));
    QVERIFY(explain(driver().chooseFolder(m_fixture.downloadFolder())));
    QVERIFY(explain(driver().chooseFolder(m_fixture.downloadFolder())));
    QVERIFY(downloaded(m_handedOver));
    QVERIFY(downloaded(m_magnet));
}

void TestProgramDesktop::malformedMagnetLinkIsNamed()
{
    driver().markLog();
    const QString broken = QStringLiteral("magnet:?xt=urn:btih:not-a-hash&dn=broken");
    QCOMPARE(startLater({broken}, m_fixture.homePath()), 0);
    const quintptr box = driver().waitForWindow(QStringLiteral("Not added"), ProgramDriver::screenTimeoutMs);
    QVERIFY(explain(box != 0));
    screenshot(QStringLiteral("not-added"));
    QVERIFY(explain(driver().waitForMessageBox(
        QStringLiteral("Not added"),
        QStringLiteral("Corvalis cannot add this:\n\n") + broken + QStringLiteral("\nThe magnet link names no valid info-hash"),
        1000)));
    QVERIFY(driver().answerWindow(box, QStringLiteral("Return")));
}

void TestProgramDesktop::droppedFileDownloads()
{
    QVERIFY(driver().openPage(Place::ClientSelector));
    TestSupport::DragSource source;
    QVERIFY2(source.start({QUrl::fromLocalFile(m_dropped.torrentPath)}), qPrintable(source.errorString()));
    const QPoint table = driver().mainWindowArea().topLeft() + ProgramDriver::placeInfo(Place::SecondTorrentRow).point
                         + QPoint(0, 60);
    QVERIFY2(source.dropAt(table), qPrintable(source.errorString()));
    QCOMPARE(source.waitForOutcome(ProgramDriver::screenTimeoutMs), QStringLiteral("copy"));
    QVERIFY(explain(driver().chooseFolder(m_fixture.downloadFolder())));
    QVERIFY(downloaded(m_dropped));
    screenshot(QStringLiteral("dropped"));
}

void TestProgramDesktop::pastedMagnetLinkDownloads()
{
    TestSupport::DragSource copiedFrom;
    QVERIFY2(copiedFrom.start({}, QString(), m_pasted.magnetUri()), qPrintable(copiedFrom.errorString()));
    QVERIFY(driver().click(Place::FirstTorrentRow));
    QThread::msleep(300);
    QVERIFY(driver().key(QStringLiteral("ctrl+v")));
    QVERIFY(explain(driver().chooseFolder(m_fixture.downloadFolder())));
    QVERIFY(downloaded(m_pasted));
}

void TestProgramDesktop::trayMessagesGoToTheDesktop()
{
    const QList<NotificationService::Notification> shown = m_desktop.notifications();
    QVERIFY(!shown.isEmpty());
    for (const NotificationService::Notification& notification : shown) {
        QCOMPARE(notification.app, QStringLiteral("Corvalis"));
        QCOMPARE(notification.icon, QStringLiteral("corvalis"));
        QVERIFY(notification.actions.contains(QStringLiteral("default")));
    }
    // "Connection established" in the place of the message about the connection before it
    // (the greeting, "Connecting..."), not beside it.
    int before = -1;
    int established = -1;
    for (int i = 0; i < shown.size() && established < 0; ++i) {
        if (shown.at(i).summary == QLatin1String("Connection established"))
            established = i;
        else if (shown.at(i).summary == QLatin1String("Welcome") || shown.at(i).summary == QLatin1String("Connecting..."))
            before = i;
    }
    QVERIFY2(before >= 0 && established > before, "no connection messages on the desktop");
    QCOMPARE(shown.at(established).replaces, shown.at(before).id);
    // No balloon of Qt's own beside the desktop's message.
    QVERIFY(driver().waitForBalloon(m_fixture.programPid(), 0).isNull());

    // Clicked, it opens the window on the connection page.
    QVERIFY(explain(hideWindow()));
    QVERIFY(m_desktop.invoke(shown.at(established).id));
    QVERIFY(explain(driver().waitForMainWindow(ProgramDriver::screenTimeoutMs)));
    QThread::msleep(300);
    QVERIFY(driver().selectorChosen(Place::ConnectionSelector));
    screenshot(QStringLiteral("notification-clicked"));
}

void TestProgramDesktop::loginItemStartsHiddenAndConnected()
{
    QVERIFY(explain(driver().chooseExit(true)));
    QCOMPARE(m_fixture.waitForProgramEnd(30000), 0);
    // The entry the program made for the desktop's session start.
    const QString entry = m_fixture.homePath() + QStringLiteral("/.config/autostart/Corvalis.desktop");
    const QStringList exec = execOf(entry);
    QCOMPARE(exec, (QStringList{QStringLiteral(CORVALIS_QVCLIENT), QStringLiteral("--hidden")}));

    // Started as the session starts it: signed in with the stored account, connected, and no
    // window all the while.
    QVERIFY2(m_fixture.startProgram(exec.mid(1)), qPrintable(m_fixture.errorString()));
    bool windowSeen = false;
    const bool connected = TestSupport::waitUntil(
        [&] {
            windowSeen = windowSeen || driver().mainWindowShown();
            return driver().trayStatus() == Status::Connected;
        },
        60000);
    QVERIFY(explain(connected));
    // And through the built-in client's own start, which follows the tunnel's.
    TestSupport::waitUntil([&] { windowSeen = windowSeen || driver().mainWindowShown(); return false; }, 2500);
    QVERIFY(!windowSeen);
    screenshot(QStringLiteral("login-item-in-the-tray"));
    // The user opens it from the tray.
    QVERIFY(explain(driver().doubleClickTrayIcon(m_fixture.programPid())));
    QVERIFY(explain(driver().waitForMainWindow(ProgramDriver::screenTimeoutMs)));
    QVERIFY(explain(driver().waitForStatus(Status::Connected, ProgramDriver::screenTimeoutMs)));
}

CORVALIS_PROGRAM_TEST_MAIN(TestProgramDesktop)

#include "tst_program_desktop.moc"
