/*
 * Runs the system's process-listing command, parses its output into the inherited id-to-command
 * map, and signals or inspects processes through kill() and the /proc file system.
 * refreshProcessList() runs a listing and waits for it; a caller that does not wait uses
 * startListing() and then readListing() once the process has ended. Both paths end in
 * parseListing(), which drops the listing command's own row. Ending a process sends a signal and
 * polls isRunning() until it is gone or the wait given at construction runs out. Failures set a
 * code and message: 1 start, 3 listing, 5 signal, 6 timeout.
 */
#include "sys/processprober.h"

#include "common/platform.h"

#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QThread>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

namespace Sys {

namespace {

// Sleep between isRunning() checks in endProcess(): with the default 5000 ms wait, at most about
// 250 checks.
constexpr int PollIntervalMs = 20;

QString signalName(ProcessProber::Signal signal)
{
    switch (signal) {
    case ProcessProber::Signal::Interrupt: return QStringLiteral("interrupt");
    case ProcessProber::Signal::Terminate: return QStringLiteral("termination");
    case ProcessProber::Signal::Kill: return QStringLiteral("kill");
    }
    // Reached only for a value outside the enum; the message then names no signal.
    return QString();
}

} // namespace

QString ProcessProber::listingCommandText()
{
    // parseListing() removes the listing's own row by an exact match on this text, so it must read
    // as the listing shows its own command.
    return QString::fromLatin1(Platform::processListProgram) + QLatin1Char(' ')
        + Platform::processListArguments().join(QLatin1Char(' '));
}

bool ProcessProber::refreshProcessList()
{
    QProcess ps;
    startListing(ps);
    if (!ps.waitForStarted(listingTimeoutMs)) {
        setError(1, QStringLiteral("Unable to start the process list command: ") + ps.errorString());
        // Cleared so a failed start leaves no stale list behind.
        m_processes.clear();
        return false;
    }
    if (!ps.waitForFinished(listingTimeoutMs))
        ps.kill();
    return readListing(ps);
}

void ProcessProber::startListing(QProcess& ps)
{
    ps.setProcessChannelMode(QProcess::SeparateChannels);
    // A width inherited from a terminal would cut the command texts short, and a cut name
    // no longer matches the client it belongs to.
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.remove(QStringLiteral("COLUMNS"));
    ps.setProcessEnvironment(environment);
    ps.start(QString::fromLatin1(Platform::processListProgram), Platform::processListArguments(),
             QIODevice::ReadOnly);
}

bool ProcessProber::readListing(QProcess& ps)
{
    // Cleared first, so every failure below leaves an empty list rather than the previous one.
    m_processes.clear();
    if (ps.error() == QProcess::FailedToStart) {
        setError(1, QStringLiteral("Unable to start the process list command: ") + ps.errorString());
        return false;
    }
    if (ps.state() != QProcess::NotRunning || ps.exitStatus() != QProcess::NormalExit) {
        setError(3, QStringLiteral("The process list command did not finish"));
        return false;
    }
    // Standard error is kept apart by SeparateChannels and ignored; only standard output is
    // parsed.
    return parseListing(ps.readAllStandardOutput());
}

bool ProcessProber::parseListing(const QByteArray& output)
{
    m_processes.clear();
    QStringList lines;
    bool header = true;
    // The first line is the header and is skipped whatever it holds; blank lines are dropped.
    for (const QByteArray& raw : output.split('\n')) {
        if (header) {
            header = false;
            continue;
        }
        const QString line = QString::fromLocal8Bit(raw);
        if (!line.trimmed().isEmpty())
            lines << line;
    }
    // Fewer than two rows count as a failed listing; whatever rows came go into the message.
    if (lines.size() < 2) {
        QString rest;
        for (const QString& line : lines)
            rest += line + QLatin1Char('\n');
        setError(3, QStringLiteral("Empty process list: ") + rest.trimmed());
        return false;
    }
    // The tty column never looks like a time, so the first time-like column is the right
    // one even when a command line holds one of its own. A day count may precede the time.
    static const QRegularExpression pattern(QRegularExpression::anchoredPattern(
        QStringLiteral("\\s*(\\d+)\\s+.*?\\s+(?:\\d+-)?\\d+:\\d+.\\d+\\s+(.*)\\s*")));
    for (const QString& line : lines) {
        // For "  1234 pts/0    00:00:05 /usr/bin/deluged -d" the id is 1234 and the command
        // "/usr/bin/deluged -d"; "1-02:03:04" also reads as a time.
        const QRegularExpressionMatch match = pattern.match(line);
        bool idOk = false;
        const int pid = match.hasMatch() ? match.captured(1).toInt(&idOk) : -1;
        // One row that does not match fails the whole listing, and the rows read before it stay in
        // the map.
        if (!idOk) {
            setError(3, QStringLiteral("Failed to parse process line: ") + line);
            return false;
        }
        // A repeated id replaces the earlier command.
        m_processes.insert(pid, match.captured(2).trimmed());
    }
    // pidByName() gives the lowest matching id, so only one such row is removed.
    const int own = pidByName(listingCommandText());
    if (own >= 0)
        m_processes.remove(own);
    return true;
}

bool ProcessProber::terminateByPid(int pid)
{
    return endProcess(pid, Signal::Interrupt);
}

bool ProcessProber::endProcess(int pid, Signal signal)
{
    // sendSignal() has already set error 5.
    if (!sendSignal(pid, signal))
        return false;
    QElapsedTimer timer;
    timer.start();
    while (isRunning(pid)) {
        // Checked before sleeping, so the final sleep may pass the wait by up to one poll
        // interval.
        if (timer.elapsed() >= m_terminateWaitMs) {
            setError(6, QStringLiteral("Process %1 did not end within %2 ms of the %3 signal")
                            .arg(pid)
                            .arg(m_terminateWaitMs)
                            .arg(signalName(signal)));
            return false;
        }
        QThread::msleep(PollIntervalMs);
    }
    return true;
}

bool ProcessProber::sendSignal(int pid, Signal signal)
{
    if (pid <= 0) {
        setError(5, QStringLiteral("Invalid process id %1").arg(pid));
        return false;
    }
    const int number = signal == Signal::Interrupt ? SIGINT : signal == Signal::Terminate ? SIGTERM : SIGKILL;
    // errno is read before any other call can change it.
    if (::kill(pid, number) != 0) {
        setError(5, QStringLiteral("Unable to send the %1 signal to process %2: %3")
                        .arg(signalName(signal))
                        .arg(pid)
                        .arg(QString::fromLocal8Bit(std::strerror(errno))));
        return false;
    }
    return true;
}

bool ProcessProber::belongsToThisUser(int pid)
{
    struct stat info;
    if (::stat(QByteArray("/proc/" + QByteArray::number(pid)).constData(), &info) != 0)
        return ::kill(pid, 0) == 0; // where the process file system is missing: ours if we may signal it
    // Compares the owner of /proc/PID with this program's real user id.
    return info.st_uid == ::getuid();
}

QString ProcessProber::configHomeOf(int pid)
{
    QFile file(QStringLiteral("/proc/%1/environ").arg(pid));
    if (!file.open(QIODevice::ReadOnly))
        return QString();
    QByteArray home;
    QByteArray configHome;
    // Entries are NUL-separated; a key given twice keeps its last value.
    for (const QByteArray& entry : file.readAll().split('\0')) {
        if (entry.startsWith("HOME="))
            home = entry.mid(5);
        else if (entry.startsWith("XDG_CONFIG_HOME="))
            configHome = entry.mid(16);
    }
    // As the XDG rules have it: a relative XDG_CONFIG_HOME counts as unset.
    if (configHome.startsWith('/'))
        return QFile::decodeName(configHome);
    // HOME=/home/ann with no absolute XDG_CONFIG_HOME gives "/home/ann/.config".
    return home.isEmpty() ? QString() : QFile::decodeName(home) + QStringLiteral("/.config");
}

bool ProcessProber::sharesNetwork(int pid)
{
    // The links read "net:[INODE]", one inode per namespace.
    const auto target = [](const QByteArray& link) {
        char buffer[64];
        const ssize_t size = ::readlink(link.constData(), buffer, sizeof buffer);
        return size > 0 ? QByteArray(buffer, int(size)) : QByteArray();
    };
    const QByteArray own = target("/proc/self/ns/net");
    const QByteArray other = target("/proc/" + QByteArray::number(pid) + "/ns/net");
    // When either link cannot be read, the process is taken to share the network.
    return own.isEmpty() || other.isEmpty() || own == other;
}

bool ProcessProber::isRunning(int pid)
{
    // EPERM means the process exists under another user, so it counts as running; any other
    // failure means no such process.
    if (::kill(pid, 0) != 0)
        return errno == EPERM;
    // An ended child of ours stays a zombie until its parent reaps it; it counts as ended.
    // Where the process file system is missing, the signal test alone decides.
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return true;
    const QByteArray content = stat.readAll();
    // The name in parentheses may hold ')' or spaces, so the last ')' is used: "123 (a) b) Z ..."
    // gives 'Z'.
    const qsizetype close = content.lastIndexOf(')');
    // A file too short to hold a state is taken as a running process.
    if (close < 0 || close + 2 >= content.size())
        return true;
    const char state = content.at(close + 2);
    return state != 'Z' && state != 'X';
}

} // namespace Sys
