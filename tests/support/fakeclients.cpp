/*
 * Installs copies of the fake client executable under a temporary home and steers the clients it
 * starts through environment variables, which each process started afterwards inherits. layout()
 * maps a client type to its bundle, executable and settings names, and the path methods build on
 * it. An empty bundle means a plain program in programFolder() with its settings file under the
 * configuration home. Each started client appends its pid to the pid file named in the
 * environment, which startedPids() reads and killAll() uses. The constructor sets that variable
 * and clears the option variables; the destructor kills the clients and clears them all.
 */
#include "support/fakeclients.h"

#include "support/files.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <csignal>
#include <sys/types.h>

namespace TestSupport {

FakeClients::Layout FakeClients::layout(int type)
{
    // Types 4 and 5 are plain programs; 1, 2 and every other value, through the default, are
    // bundles.
    switch (type) {
    case 1: return {"uTorrent.app", "uTorrent", "uTorrent/settings.dat", "utorrent", "settings.dat"};
    case 2: return {"BitTorrent.app", "BitTorrent", "BitTorrent/settings.dat", "bittorrent", "settings.dat"};
    case 4: return {QString(), "qbittorrent-nox", "qBittorrent/qBittorrent.conf", "qbittorrent", "qBittorrent.conf"};
    case 5: return {QString(), "deluged", "deluge/core.conf", "deluge", "core.conf"};
    default: return {"Vuze.app", "JavaApplicationStub", "Vuze/azureus.config", "vuze", "azureus.config"};
    }
}

QString FakeClients::program()
{
    return QStringLiteral(CORVALIS_FAKECLIENT);
}

FakeClients::FakeClients(const TempHome& home)
    : m_home(home.path())
    , m_dataHome(home.dataHome())
    , m_configHome(home.configHome())
    , m_pidFile(home.path() + QStringLiteral("/fakeclient-pids"))
{
    qputenv("CORVALIS_FAKECLIENT_PIDFILE", m_pidFile.toLocal8Bit());
    // Options left set by an earlier object would reach this object's clients, so each one starts
    // unset.
    for (const char* name : {"CORVALIS_FAKECLIENT_IGNORE_INT", "CORVALIS_FAKECLIENT_IGNORE_TERM", "CORVALIS_FAKECLIENT_SETTINGS",
                             "CORVALIS_FAKECLIENT_DAEMONIZE"})
        qunsetenv(name);
}

FakeClients::~FakeClients()
{
    killAll();
    for (const char* name : {"CORVALIS_FAKECLIENT_PIDFILE", "CORVALIS_FAKECLIENT_IGNORE_INT",
                             "CORVALIS_FAKECLIENT_IGNORE_TERM", "CORVALIS_FAKECLIENT_SETTINGS",
                             "CORVALIS_FAKECLIENT_DAEMONIZE"})
        qunsetenv(name);
}

QString FakeClients::applications() const
{
    return m_home + QStringLiteral("/Applications");
}

QString FakeClients::programFolder() const
{
    return m_home + QStringLiteral("/bin");
}

QString FakeClients::bundlePath(int type) const
{
    // No recursion: for a program type, executablePath() returns without calling back into
    // bundlePath().
    if (layout(type).bundle.isEmpty())
        return executablePath(type);
    return applications() + QLatin1Char('/') + layout(type).bundle;
}

QString FakeClients::executablePath(int type) const
{
    if (layout(type).bundle.isEmpty())
        return programFolder() + QLatin1Char('/') + layout(type).executable;
    return bundlePath(type) + QStringLiteral("/Contents/MacOS/") + layout(type).executable;
}

QString FakeClients::settingsPath(int type) const
{
    const QString base = layout(type).bundle.isEmpty() ? m_configHome : m_dataHome;
    return base + QLatin1Char('/') + layout(type).settings;
}

bool FakeClients::installBundle(int type) const
{
    return installExecutable(executablePath(type));
}

bool FakeClients::installProgram(const QString& name) const
{
    return installExecutable(programFolder() + QLatin1Char('/') + name);
}

bool FakeClients::installExecutable(const QString& exe) const
{
    // The old file is removed first because QFile::copy() does not overwrite; the copy is then
    // made 0755 so it can be run.
    QDir().mkpath(QFileInfo(exe).path());
    QFile::remove(exe);
    return QFile::copy(program(), exe)
        && QFile::setPermissions(exe, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner
                                          | QFile::ReadGroup | QFile::ExeGroup | QFile::ReadOther
                                          | QFile::ExeOther);
}

bool FakeClients::install(int type, const QByteArray& settings) const
{
    return installBundle(type) && writeFile(settingsPath(type), settings);
}

QList<int> FakeClients::startedPids() const
{
    QList<int> pids;
    // A missing pid file reads as empty; lines that are not numbers, such as the empty one after
    // the last newline, are skipped.
    for (const QByteArray& line : readFile(m_pidFile).split('\n')) {
        bool ok = false;
        const int pid = line.trimmed().toInt(&ok);
        if (ok)
            pids << pid;
    }
    return pids;
}

void FakeClients::setIgnoreInterrupt(bool ignore)
{
    if (ignore)
        qputenv("CORVALIS_FAKECLIENT_IGNORE_INT", "1");
    else
        qunsetenv("CORVALIS_FAKECLIENT_IGNORE_INT");
}

void FakeClients::setIgnoreTermination(bool ignore)
{
    if (ignore)
        qputenv("CORVALIS_FAKECLIENT_IGNORE_TERM", "1");
    else
        qunsetenv("CORVALIS_FAKECLIENT_IGNORE_TERM");
}

void FakeClients::setDaemonizes(bool daemonizes)
{
    if (daemonizes)
        qputenv("CORVALIS_FAKECLIENT_DAEMONIZE", "1");
    else
        qunsetenv("CORVALIS_FAKECLIENT_DAEMONIZE");
}

void FakeClients::setWritesSettingsAtExit(const QString& settingsPath)
{
    if (settingsPath.isEmpty())
        qunsetenv("CORVALIS_FAKECLIENT_SETTINGS");
    else
        qputenv("CORVALIS_FAKECLIENT_SETTINGS", settingsPath.toLocal8Bit());
}

void FakeClients::killAll()
{
    for (const int pid : startedPids())
        ::kill(pid_t(pid), SIGKILL);
}

bool processAlive(qint64 pid)
{
    // No process with that pid, or no right to signal it.
    if (::kill(pid_t(pid), 0) != 0)
        return false;
    // A child of the test that has ended stays a zombie until it is reaped: ended all the same.
    const QByteArray stat = readFile(QStringLiteral("/proc/%1/stat").arg(pid));
    // The state field follows the last ')' and a space, because the name inside the parentheses
    // may itself hold ')'. In "42 (x) Z 1" it is 'Z', a zombie, so the process counts as dead.
    const qsizetype close = stat.lastIndexOf(')');
    // A stat file that cannot be read or is cut short counts as alive.
    return close < 0 || close + 2 >= stat.size() || (stat.at(close + 2) != 'Z' && stat.at(close + 2) != 'X');
}

} // namespace TestSupport
