#pragma once

#include "support/guitest.h"
#include "support/packetcounter.h"
#include "support/programdriver.h"
#include "support/seederfixture.h"
#include "support/servicefixture.h"
#include "support/testenv.h"
#include "support/trackerfixture.h"

#include <QProcess>
#include <QString>
#include <QStringList>

#include <memory>

namespace TestSupport {

// The real qvclient as its user meets it, for whole-program tests: the service stand-in with
// its three tunnel servers, an account that logs in to them, a tracker and a seeder of a demo
// torrent where the servers' proxies reach them (peersPlace()), a home of its own with the
// delivered settings templates, and the program itself, started on the test's display
// ($DISPLAY: run the test with CORVALIS_XVFB_TRAY_TEST_MAIN, so a tray host is there) and
// driven through driver().
//
// With TunnelNetwork::Namespaces the test must run in a private network namespace
// (NetworkNamespace::enterPrivateNamespace() at the very start of main(), before the display
// copy starts) and as root; the tests declare RESOURCE_LOCK webport and tunnelports.
class ProgramFixture
{
public:
    // The start of a whole-program test's main(), before any thread exists (every thread of
    // the process then lives in the namespace): enters a network namespace of its own.
    static void enterIsolation();
    // Whether that worked, and why not: tests skip with the reason.
    static bool isolated();
    static QString isolationProblem();

    struct Options
    {
        QString programPath; // qvclient
        ServiceFixture::TunnelNetwork network = ServiceFixture::TunnelNetwork::Namespaces;
        qint64 demoBytes = 16 << 20;
        // app.conf entries set before the first start, on top of the templates: a key the
        // file has is replaced in its own section (server_selection, say), a new one goes to
        // [general_settings].
        QMap<QString, QString> generalSettings{{QStringLiteral("show_connection_errors"),
                                                QStringLiteral("true")}};
        // app.conf [client_settings] entries, likewise: a client linked before the start.
        QMap<QString, QString> clientSettings;
        // The demo torrent's trackers after the test's own, and DHT offered by the seeder.
        QStringList extraTrackers;
        bool peersOfferDht = false;
        // The server list names each server's SSH key (the program then accepts that key
        // only); without, the program trusts the key it meets first.
        bool publishHostKeys = true;
    };

    ProgramFixture();
    ~ProgramFixture();
    ProgramFixture(const ProgramFixture&) = delete;
    ProgramFixture& operator=(const ProgramFixture&) = delete;

    // Everything but the program; bounded waits.
    bool start(const Options& options);
    void stop();

    // Starts qvclient with `arguments`; its output goes to programOutput().
    bool startProgram(const QStringList& arguments = QStringList());
    // Starts qvclient and takes its user through the first steps as far as a running
    // built-in client: the login form with account(), then the client wizard.
    bool startLinkedProgram();
    // Waits for the program to end by itself; its exit code, or -1 when it did not end (or
    // crashed) within the time.
    int waitForProgramEnd(int timeoutMs);
    // Asks the program to end (SIGTERM), then kills it after a bounded wait.
    void stopProgram();
    bool programRunning() const;
    qint64 programPid() const;
    QByteArray programOutput();

    ServiceFixture& service() { return m_service; }
    TrackerFixture& tracker() { return m_tracker; }
    SeederFixture& seeder() { return *m_seeder; }
    ProgramDriver& driver() { return *m_driver; }
    const ServiceFixture::Account& account() const { return m_account; }
    const TestTorrent& demoTorrent() const { return m_demo; }

    QString homePath() const { return m_home->path(); }
    // Where the program keeps user.conf, app.conf, clients.conf and service-ca.pem.
    QString configDir() const;
    QString logPath() const;
    // An empty folder for downloads, below the home.
    QString downloadFolder() const;
    QString errorString() const { return m_error; }
    // Passes `ok` on; when a step failed, shows why: the driver's reason, the program's output
    // and the end of its log.
    bool explain(bool ok);

    // The leak oracle's set-up, for tests in a namespace of their own: every address the test's
    // namespace does not hold is routed into the first server's link, and `counter` watches
    // every server's link, allowing TCP to `allowedPort` and ping. Then install() it.
    bool routeAllIntoFirstServer();
    void watchServerLinks(PacketCounter& counter, quint16 allowedPort) const;
    // After a failed test function: a picture of the screen ("PREFIX_TAG") and the end of the
    // program's log in the test's output.
    void keepEvidenceOfFailure(const QString& prefix);

private:
    bool fail(const QString& why);
    bool prepareConfig();

    Options m_options;
    std::unique_ptr<TempHome> m_home;
    ServiceFixture m_service;
    TrackerFixture m_tracker;
    std::unique_ptr<SeederFixture> m_seeder;
    std::unique_ptr<ProgramDriver> m_driver;
    ServiceFixture::Account m_account;
    TestTorrent m_demo;
    QProcess m_program;
    QByteArray m_output;
    QString m_error;
};

} // namespace TestSupport

// main() of a whole-program test: a network namespace of its own, then `TestObject` on a
// private display with a tray host.
#define CORVALIS_PROGRAM_TEST_MAIN(TestObject)                                               \
    int main(int argc, char** argv)                                                          \
    {                                                                                        \
        TestSupport::ProgramFixture::enterIsolation();                                       \
        return TestSupport::runOnXvfb(                                                       \
            argc, argv,                                                                      \
            [](int count, char** arguments) {                                                \
                QApplication app(count, arguments);                                          \
                TestObject test;                                                             \
                return QTest::qExec(&test, count, arguments);                                \
            },                                                                               \
            TestSupport::DisplayExtras::TrayHost);                                           \
    }
