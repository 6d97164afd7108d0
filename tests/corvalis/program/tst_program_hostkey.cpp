// A tunnel server's identity as the whole program meets it: the real qvclient, connected
// through Local server B (chosen by hand), and then the server shows another SSH key, as a
// reinstalled server or someone in the middle would.
//
// - The list named no key, so the program trusted the key it met first: the changed key stops
//   the connection for the user (the red alarm on the tray, "Not protected" in the header,
//   the tooltip's sentence) and asks, in a dialog titled with the program's name, with the
//   new key's fingerprint, Disconnect as the default and "Trust the new key" apart. Return
//   answers Disconnect and the connection stays stopped; Connect in the tray menu asks again,
//   and trusting the key connects through it.
// - The list names the server's key: another key is refused, and the question offers no
//   trust.
//
// What the dialog shows is read off the screen: the default button in the accent colour of
// the main action on the right, the trust button's text in the danger colour on the left,
// the alarm sign at the top left. Screenshots of every state for people to look at.
//
// Needs root (namespaces, system users for the SSH accounts); says so and skips otherwise.

#include "support/files.h"
#include "support/guitest.h"
#include "support/programfixture.h"
#include "support/screendriver.h"
#include "support/screenshots.h"
#include "support/waits.h"

#include <QDir>
#include <QFile>
#include <QTest>
#include <QThread>

using TestSupport::ProgramDriver;
using TestSupport::ProgramFixture;
using TestSupport::ServiceFixture;
using Status = ProgramDriver::Status;

namespace {

// Local server B, the fastest, chosen by hand so that no failover takes another.
constexpr int chosenServer = 1;
// The palette's colours (resources/palette.conf): the main action's, and the danger one.
const QColor accentColour(0x0e, 0x8a, 0x86);
const QColor dangerColour(0xcf, 0x40, 0x36);

} // namespace

class TestProgramHostKey : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanup();

    void changedKeyIsAskedAbout();
    void keyOtherThanThePublishedOneIsRefused();

private:
    ProgramDriver& driver() { return m_fixture.driver(); }
    // The program started signed in with the built-in client, protected through the server.
    void startProtected(bool publishHostKeys);
    // The server starts again with another key; the program's session with it ends.
    void serverChangesItsKey();
    // The question on the screen: its window and what it shows.
    quintptr waitForQuestion(bool pinned, const QString& screenshot);
    void verifyStoppedAlarm(const QString& sentence, const QString& screenshot);
    // The beginning of the state's sentence (the fingerprint follows, the library's to tell).
    QString sentence(bool pinned);

    ProgramFixture m_fixture;
};

void TestProgramHostKey::initTestCase()
{
    if (!ProgramFixture::isolated())
        QSKIP(qPrintable(QStringLiteral("needs root and a network namespace of its own: ")
                         + ProgramFixture::isolationProblem()));
}

void TestProgramHostKey::cleanup()
{
    if (QTest::currentTestFailed() && m_fixture.programRunning()) {
        TestSupport::saveScreenshot(driver().grabScreen(),
                                    QStringLiteral("program_hostkey_failed_") + QLatin1String(QTest::currentTestFunction()));
        QFile log(m_fixture.logPath());
        if (log.open(QIODevice::ReadOnly))
            qWarning().noquote() << "the program's log:\n" << log.readAll().right(6000);
    }
    m_fixture.stop();
}

QString TestProgramHostKey::sentence(bool pinned)
{
    const QString server = m_fixture.service().tunnelServers().at(chosenServer).name;
    return pinned ? QStringLiteral("Server %1 did not show the identity that the service publishes for it (key ").arg(server)
                  : QStringLiteral("The identity of server %1 has changed (new key ").arg(server);
}

void TestProgramHostKey::startProtected(bool publishHostKeys)
{
    ProgramFixture::Options options;
    options.programPath = QStringLiteral(CORVALIS_QVCLIENT);
    options.publishHostKeys = publishHostKeys;
    options.generalSettings.insert(QStringLiteral("server_selection"), QStringLiteral("1"));
    options.generalSettings.insert(QStringLiteral("server_row"), QString::number(chosenServer));
    QVERIFY2(m_fixture.start(options), qPrintable(m_fixture.errorString()));
    QVERIFY2(m_fixture.startLinkedProgram(), qPrintable(m_fixture.errorString()));
    const QString server = m_fixture.service().tunnelServers().at(chosenServer).name;
    QVERIFY2(driver().waitForTrayToolTip(QStringLiteral("Protected through ") + server, 60000),
             qPrintable(driver().errorString()));
}

void TestProgramHostKey::serverChangesItsKey()
{
    ServiceFixture& service = m_fixture.service();
    const QString before = service.hostKey(chosenServer);
    driver().markLog();
    QVERIFY2(service.renewHostKey(chosenServer), qPrintable(service.errorString()));
    QVERIFY(!service.hostKey(chosenServer).isEmpty());
    QVERIFY(service.hostKey(chosenServer) != before);
}

quintptr TestProgramHostKey::waitForQuestion(bool pinned, const QString& screenshot)
{
    const quintptr question = driver().waitForWindow(QStringLiteral("Corvalis"), 40000);
    if (!question) {
        qWarning().noquote() << driver().errorString();
        return 0;
    }
    if (!driver().waitForMessageBox(QStringLiteral("Corvalis"), sentence(pinned), 5000)) {
        qWarning().noquote() << driver().errorString();
        return 0;
    }
    QThread::msleep(500); // drawn
    const QRect area = TestSupport::viewableWindowArea(question);
    const QImage shown = TestSupport::grabScreen(area);
    TestSupport::saveScreenshot(driver().grabScreen(), screenshot);
    TestSupport::saveScreenshot(shown, screenshot + QStringLiteral("_dialog"));
    // The alarm at the top left; Disconnect, the default, in the main action's colour at the
    // bottom right; the trust button's text in the danger colour at the bottom left, or none.
    const QRect bottom(0, shown.height() - 64, shown.width(), 64);
    const int alarm = TestSupport::countColour(shown.copy(0, 0, 80, 80), dangerColour);
    const int main = TestSupport::countColour(shown.copy(bottom.adjusted(bottom.width() - 220, 0, 0, 0)), accentColour);
    const int trust = TestSupport::countColour(shown.copy(bottom.adjusted(0, 0, -(bottom.width() - 220), 0)),
                                               dangerColour, 40);
    qInfo() << "question at" << area << "alarm" << alarm << "default" << main << "trust" << trust;
    if (alarm < 100 || main < 400 || (pinned ? trust != 0 : trust < 20)) {
        qWarning() << "the question does not look as it should";
        return 0;
    }
    return question;
}

void TestProgramHostKey::verifyStoppedAlarm(const QString& text, const QString& screenshot)
{
    QVERIFY2(driver().waitForTrayStatus(Status::Alarm, 10000), qPrintable(driver().errorString()));
    QVERIFY2(driver().waitForStatus(Status::Disconnected, 5000), qPrintable(driver().errorString()));
    QVERIFY2(driver().trayToolTip().startsWith(text), qPrintable(driver().trayToolTip()));
    const QRect tip = driver().hoverTrayIcon(m_fixture.programPid(), 10000);
    QVERIFY2(tip.isValid(), qPrintable(driver().errorString()));
    TestSupport::saveScreenshot(driver().grabScreen(), screenshot);
}

// First-use trust: the changed key is asked about; Disconnect leaves it down, trust connects.
void TestProgramHostKey::changedKeyIsAskedAbout()
{
    startProtected(false);
    QVERIFY(!QTest::currentTestFailed());
    const QString server = m_fixture.service().tunnelServers().at(chosenServer).name;
    serverChangesItsKey();

    quintptr question = waitForQuestion(false, QStringLiteral("program_hostkey_changed"));
    QVERIFY(question);
    QVERIFY2(driver().waitForTrayStatus(Status::Alarm, 5000), qPrintable(driver().errorString()));
    // Return is Disconnect: it stays down.
    QVERIFY2(driver().answerWindow(question, QStringLiteral("Return")), qPrintable(driver().errorString()));
    QTest::qWait(3000);
    QVERIFY(!driver().windowShown(QStringLiteral("Corvalis")));
    verifyStoppedAlarm(sentence(false), QStringLiteral("program_stopped_alarm_key_changed"));

    // Connect in the tray menu: asked again; trusted, the tunnel comes up with the new key.
    driver().markLog();
    QVERIFY2(driver().openTrayMenu() && driver().key(QStringLiteral("Down")) && driver().key(QStringLiteral("Return")),
             qPrintable(driver().errorString()));
    question = waitForQuestion(false, QStringLiteral("program_hostkey_changed_again"));
    QVERIFY(question);
    QVERIFY2(driver().answerWindow(question, QStringLiteral("shift+Tab space")), qPrintable(driver().errorString()));
    QVERIFY2(driver().waitForTrayToolTip(QStringLiteral("Protected through ") + server, 40000),
             qPrintable(driver().errorString()));
    QVERIFY2(driver().waitForTrayStatus(Status::Connected, 10000), qPrintable(driver().errorString()));
    const TestSupport::TestTorrent& demo = m_fixture.demoTorrent();
    QVERIFY2(driver().addTorrentFile(demo.torrentPath, m_fixture.downloadFolder()), qPrintable(driver().errorString()));
    const QString data = QDir(m_fixture.downloadFolder()).filePath(QFileInfo(demo.contentPath).fileName());
    const QByteArray expected = TestSupport::readFile(demo.contentPath);
    QVERIFY(TestSupport::waitUntil([&] { return TestSupport::readFile(data) == expected; }, 120000));
}

// The list names the server's key: another key is refused, with nothing to trust.
void TestProgramHostKey::keyOtherThanThePublishedOneIsRefused()
{
    startProtected(true);
    QVERIFY(!QTest::currentTestFailed());
    serverChangesItsKey();

    const quintptr question = waitForQuestion(true, QStringLiteral("program_hostkey_rejected"));
    QVERIFY(question);
    QVERIFY2(driver().answerWindow(question, QStringLiteral("Return")), qPrintable(driver().errorString()));
    verifyStoppedAlarm(sentence(true), QStringLiteral("program_stopped_alarm_key_rejected"));
}

CORVALIS_PROGRAM_TEST_MAIN(TestProgramHostKey)

#include "tst_program_hostkey.moc"
