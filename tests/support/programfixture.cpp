/*
 * Builds the environment of a whole-program test and runs qvclient in it. start() brings up the
 * service with its tunnel servers, adds the account, starts the tracker and a seeder with the demo
 * torrent, writes app.conf into a fresh temporary home and only then creates the driver; the path
 * getters, explain() and startLinkedProgram() use the home or driver that start() makes. The
 * program runs as one QProcess whose merged output piles up in m_output. stop() takes everything
 * down in reverse, and the destructor calls it; failing steps keep their reason through fail().
 */
#include "support/programfixture.h"

#include "support/files.h"
#include "support/iproute.h"
#include "support/netnamespace.h"
#include "support/screenshots.h"

#include <QDebug>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QRegularExpression>
#include <QTest>
#include <QThread>

#include <csignal>

namespace TestSupport {

namespace {

// Used for the program's start, for its end after SIGTERM and again after SIGKILL, so
// stopProgram() can wait up to 30 s.
constexpr int stopTimeoutMs = 15000;

// Sets `key=value` in the group `section` of an app.conf template, as the program writes it
// (the templates name every key once).
QByteArray withSetting(QByteArray conf, const QString& section, const QString& key, const QString& value)
{
    // "(?m)" lets ^ and $ match at each line, so only a line that begins with "key=" matches, in
    // whatever section it stands; escape() keeps characters of the key literal. Example: key
    // "show_connection_errors", value "true" turns "show_connection_errors=false" into
    // "show_connection_errors=true".
    const QRegularExpression line(QStringLiteral("(?m)^%1=.*$").arg(QRegularExpression::escape(key)));
    QString text = QString::fromUtf8(conf);
    const QString entry = key + QLatin1Char('=') + value;
    const QString header = QLatin1Char('[') + section + QStringLiteral("]\n");
    // A new key goes right after its "[section]\n" header; when that header is not in the text
    // either, replace() changes nothing.
    if (text.contains(line))
        text.replace(line, entry);
    else
        text.replace(header, header + entry + QLatin1Char('\n'));
    return text.toUtf8();
}

// The processes below `pid`, children first found first.
QList<qint64> descendants(qint64 pid)
{
    QList<qint64> found;
    // Names such as "self" fail toLongLong() and are skipped.
    const QStringList entries = QDir(QStringLiteral("/proc")).entryList(QDir::Dirs);
    for (const QString& entry : entries) {
        bool isPid = false;
        const qint64 candidate = entry.toLongLong(&isPid);
        if (!isPid)
            continue;
        // "pid (name) state ppid ...": the name may hold blanks and parentheses.
        const QByteArray stat = readFile(QStringLiteral("/proc/%1/stat").arg(candidate));
        // lastIndexOf finds the name's end even when the name holds ')'. Example: "42 (a b)) S 7
        // …" gives fields "S", "7", …, so fields.at(1), the parent, is 7. A stat without ')' gives
        // -1 and is skipped.
        const qsizetype close = stat.lastIndexOf(')');
        const QList<QByteArray> fields = stat.mid(close + 2).split(' ');
        if (close > 0 && fields.size() > 1 && fields.at(1).toLongLong() == pid)
            found << candidate << descendants(candidate);
    }
    return found;
}

} // namespace

namespace {
// Set once at the start of main() by enterIsolation(), and only read after that.
bool s_isolated = false;
QString s_isolationProblem;
} // namespace

void ProgramFixture::enterIsolation()
{
    s_isolated = NetworkNamespace::enterPrivateNamespace(&s_isolationProblem);
}

bool ProgramFixture::isolated()
{
    return s_isolated;
}

QString ProgramFixture::isolationProblem()
{
    return s_isolationProblem;
}

ProgramFixture::ProgramFixture() = default;

ProgramFixture::~ProgramFixture()
{
    // Ends a program, its ssh children and the servers that a test left running.
    stop();
}

bool ProgramFixture::fail(const QString& why)
{
    m_error = why;
    return false;
}

bool ProgramFixture::start(const Options& options)
{
    m_options = options;
    if (qEnvironmentVariableIsEmpty("DISPLAY"))
        return fail(QStringLiteral("no display: run the test on Xvfb with a tray host"));
    // A new home on each start; configDir(), logPath() and downloadFolder() all lie below it.
    m_home = std::make_unique<TempHome>();
    if (!m_home->isValid())
        return fail(QStringLiteral("no temporary home"));
    // Qt shows the tray icon in the tray host and its messages in its own balloon only
    // without a session bus.
    qunsetenv("DBUS_SESSION_BUS_ADDRESS");
    if (!m_service.startWithTunnelServers(options.network))
        return fail(QStringLiteral("service: ") + m_service.errorString());
    m_account.name = QStringLiteral("whole-program");
    m_account.password = QStringLiteral("Sign-in 1");
    m_account.sshLogin = ServiceFixture::uniqueSshLogin();
    m_account.sshPassword = QStringLiteral("tunnel-secret-1");
    m_account.systemUser = true;
    if (!m_service.addAccount(m_account))
        return fail(QStringLiteral("account: ") + m_service.errorString());
    const ServicePlace peers = m_service.peersPlace();
    if (!m_tracker.start(peers, QString::fromLatin1("peers.corvalis.test")))
        return fail(QStringLiteral("tracker: ") + m_tracker.errorString());
    // The seeder is given m_tracker, which is why stop() resets the seeder before it stops the
    // tracker.
    m_seeder = std::make_unique<SeederFixture>(&m_tracker);
    m_seeder->setOffersDht(options.peersOfferDht);
    m_seeder->setExtraTrackers(options.extraTrackers);
    if (!m_seeder->start(peers))
        return fail(QStringLiteral("seeder: ") + m_seeder->errorString());
    // demoBytes defaults to 16 << 20 = 16777216 bytes; the result fills m_demo.
    if (!m_seeder->addTorrent(QStringLiteral("corvalis-demo.bin"), options.demoBytes, 1, &m_demo))
        return fail(QStringLiteral("demo torrent: ") + m_seeder->errorString());
    // On any failure above, m_driver stays null.
    if (!prepareConfig())
        return false;
    QDir().mkpath(downloadFolder());
    m_driver = std::make_unique<ProgramDriver>(logPath());
    return true;
}

bool ProgramFixture::prepareConfig()
{
    const QString dir = configDir();
    // Each server's key is published as "none" before the configuration is installed into dir.
    if (!m_options.publishHostKeys) {
        for (const ServiceFixture::TunnelServer& server : m_service.tunnelServers()) {
            if (!m_service.publishHostKey(server.name, QStringLiteral("none")))
                return fail(QStringLiteral("server list: ") + m_service.errorString());
        }
    }
    if (!m_service.installConfig(dir))
        return fail(QStringLiteral("configuration: ") + m_service.errorString());
    const QString appConf = dir + QStringLiteral("/app.conf");
    QByteArray conf = readFile(appConf);
    // Applied one at a time, in QMap's sorted key order, each on the text the last one left.
    for (auto it = m_options.generalSettings.cbegin(); it != m_options.generalSettings.cend(); ++it)
        conf = withSetting(conf, QStringLiteral("general_settings"), it.key(), it.value());
    for (auto it = m_options.clientSettings.cbegin(); it != m_options.clientSettings.cend(); ++it)
        conf = withSetting(conf, QStringLiteral("client_settings"), it.key(), it.value());
    if (!writeFile(appConf, conf))
        return fail(QStringLiteral("cannot write ") + appConf);
    return true;
}

void ProgramFixture::stop()
{
    stopProgram();
    // The program goes first because it uses the servers; the home goes last because the program's
    // files live there.
    m_driver.reset();
    if (m_seeder)
        m_seeder->stop();
    m_seeder.reset();
    m_tracker.stop();
    m_service.stop();
    m_home.reset();
}

QString ProgramFixture::configDir() const
{
    return m_home->dataHome() + QStringLiteral("/Corvalis");
}

QString ProgramFixture::logPath() const
{
    return m_home->stateHome() + QStringLiteral("/Corvalis/applog.txt");
}

QString ProgramFixture::downloadFolder() const
{
    return m_home->path() + QStringLiteral("/Downloads");
}

bool ProgramFixture::startProgram(const QStringList& arguments)
{
    // Only one program runs at a time; clearing m_output leaves programOutput() with this run's
    // output alone.
    stopProgram();
    m_output.clear();
    // Merged channels let readAll() collect standard error with standard output.
    m_program.setProcessChannelMode(QProcess::MergedChannels);
    m_program.setProcessEnvironment(QProcessEnvironment::systemEnvironment());
    m_program.start(m_options.programPath, arguments);
    // This only means the process launched; the main window is waited for separately.
    if (!m_program.waitForStarted(stopTimeoutMs))
        return fail(QStringLiteral("cannot start %1: %2").arg(m_options.programPath, m_program.errorString()));
    return true;
}

bool ProgramFixture::startLinkedProgram()
{
    if (!startProgram())
        return false;
    // The order is required: the login form is on the main window, and the client wizard comes
    // after sign-in.
    if (!m_driver->waitForMainWindow(30000) || !m_driver->signIn(m_account.name, m_account.password)
        || !m_driver->linkBuiltinClient())
        return fail(m_driver->errorString());
    return true;
}

int ProgramFixture::waitForProgramEnd(int timeoutMs)
{
    // A crash gives -1, just like a timeout; the remaining output is read in either case.
    if (m_program.state() != QProcess::NotRunning && !m_program.waitForFinished(timeoutMs))
        return -1;
    m_output += m_program.readAll();
    return m_program.exitStatus() == QProcess::NormalExit ? m_program.exitCode() : -1;
}

void ProgramFixture::stopProgram()
{
    if (m_program.state() == QProcess::NotRunning)
        return;
    // The program's own children (the tunnel's ssh) would outlive a program that is killed,
    // and keep the tunnel's port from the next test.
    const QList<qint64> children = descendants(m_program.processId());
    // SIGTERM first, with SIGKILL only after 15 s without an end.
    m_program.terminate();
    if (!m_program.waitForFinished(stopTimeoutMs)) {
        m_program.kill();
        m_program.waitForFinished(stopTimeoutMs);
    }
    for (qint64 child : children)
        ::kill(pid_t(child), SIGKILL);
    m_output += m_program.readAll();
}

bool ProgramFixture::explain(bool ok)
{
    if (!ok)
        qWarning().noquote() << "failed:" << m_driver->errorString() << "\nprogram running:"
                             << programRunning() << "\n" << programOutput().right(3000) << "\nlog:\n"
                             << readFile(logPath()).right(3000);
    return ok;
}

bool ProgramFixture::programRunning() const
{
    return m_program.state() != QProcess::NotRunning;
}

qint64 ProgramFixture::programPid() const
{
    return m_program.processId();
}

QByteArray ProgramFixture::programOutput()
{
    // Not const: reading drains the process's buffer into m_output.
    m_output += m_program.readAll();
    return m_output;
}

bool ProgramFixture::routeAllIntoFirstServer()
{
    const QList<ServiceFixture::TunnelServer> servers = m_service.tunnelServers();
    if (servers.isEmpty())
        return fail(QStringLiteral("no tunnel server"));
    QString why;
    // Runs "ip route add default via ADDRESS", so every address the namespace does not hold goes
    // to the first server.
    if (!runIpOrExplain({QStringLiteral("route"), QStringLiteral("add"), QStringLiteral("default"), QStringLiteral("via"),
                         servers.constFirst().address},
                        &why))
        return fail(why);
    return true;
}

void ProgramFixture::watchServerLinks(PacketCounter& counter, quint16 allowedPort) const
{
    for (const ServiceFixture::TunnelServer& server : m_service.tunnelServers()) {
        counter.watch(server.testInterface);
        counter.allowTcp(server.address, allowedPort);
        counter.allowEchoRequests(server.address);
    }
}

void ProgramFixture::keepEvidenceOfFailure(const QString& prefix)
{
    // With no data tag, QLatin1String gives an empty text, so the name is "PREFIX_".
    if (!QTest::currentTestFailed() || !programRunning())
        return;
    saveScreenshot(m_driver->grabScreen(), prefix + QLatin1Char('_') + QLatin1String(QTest::currentDataTag()));
    QFile log(logPath());
    // Only the log's last 6000 bytes are shown.
    if (log.open(QIODevice::ReadOnly))
        qWarning().noquote() << "the program's log:\n" << log.readAll().right(6000);
}

} // namespace TestSupport
