/*
 * Starts a server program, wrapped by its place when that has a namespace, and waits for it in one
 * of two ways. It either polls until the place's address and port accept a TCP connection from
 * inside the place, or reads output lines until one begins with a prefix. Both paths call launch()
 * first, and on a timeout or an early exit they put the output into m_error and call stop(). The
 * overloads that take a place arm killWithParent() before launching.
 */
#include "support/serviceprocess.h"

#include "support/waits.h"

#include <QHostAddress>
#include <QTcpServer>
#include <QTcpSocket>

#include <csignal>
#include <sys/prctl.h>

namespace TestSupport {

ServiceProcess::~ServiceProcess()
{
    stop();
}

bool ServiceProcess::launch(const QString& program, const QStringList& arguments, int timeoutMs)
{
    // Merged channels put stderr into the lines startUntilLine() reads and into the error text.
    m_process.setProcessChannelMode(QProcess::MergedChannels);
    m_process.start(program, arguments);
    if (!m_process.waitForStarted(timeoutMs)) {
        m_error = program + ": " + m_process.errorString();
        return false;
    }
    return true;
}

void ServiceProcess::killWithParent()
{
    // The modifier runs in the child between fork and exec, so the kernel sends it SIGKILL when
    // its parent goes.
    m_process.setChildProcessModifier([] { prctl(PR_SET_PDEATHSIG, SIGKILL); });
}

bool ServiceProcess::startUntilLine(const QString& program, const QStringList& arguments,
                                    const QByteArray& prefix, QByteArray* rest, int timeoutMs)
{
    if (!launch(program, arguments, timeoutMs))
        return false;
    QByteArray output; // for the error text
    bool found = false;
    waitUntil([&] {
        // Only whole lines are read, and reading stops at the match, so later output stays in the
        // process for the caller.
        while (!found && m_process.canReadLine()) {
            const QByteArray line = m_process.readLine();
            output += line;
            if (line.startsWith(prefix)) {
                *rest = line.mid(prefix.size()).trimmed();
                found = true;
            }
        }
        // A process that exited ends the wait early instead of running out the timeout.
        return found || m_process.state() == QProcess::NotRunning;
    }, timeoutMs);
    if (!found) {
        output += m_process.readAll();
        m_error = QStringLiteral("%1 did not report \"%2\": %3")
                      .arg(program, QString::fromLatin1(prefix), QString::fromLocal8Bit(output));
        stop();
        return false;
    }
    return true;
}

bool ServiceProcess::startUntilLine(const ServicePlace& place, const QString& program, const QStringList& arguments,
                                    const QByteArray& prefix, QByteArray* rest, int timeoutMs)
{
    killWithParent();
    return startUntilLine(place.program(program), place.arguments(program, arguments), prefix, rest, timeoutMs);
}

bool ServiceProcess::start(const QString& program, const QStringList& arguments, quint16 port,
                           int timeoutMs, const QString& host)
{
    // No namespace and no killWithParent() here: the program outlives a test that dies.
    ServicePlace here;
    here.address = host;
    return startAt(here, program, arguments, port, timeoutMs);
}

bool ServiceProcess::start(const ServicePlace& place, const QString& program, const QStringList& arguments,
                           quint16 port, int timeoutMs)
{
    killWithParent();
    return startAt(place, program, arguments, port, timeoutMs);
}

bool ServiceProcess::startAt(const ServicePlace& place, const QString& program, const QStringList& arguments,
                             quint16 port, int timeoutMs)
{
    if (!launch(place.program(program), place.arguments(program, arguments), timeoutMs))
        return false;
    const bool ready = waitUntil([&] {
        bool accepts = false;
        // If the thread cannot enter the namespace, accepts stays false and the wait runs to its
        // timeout.
        place.within([&] { accepts = portAccepts(place.address, port); });
        return m_process.state() == QProcess::NotRunning || accepts;
    }, timeoutMs);
    // The wait also ends when the process exits, which must not count as ready.
    if (!ready || m_process.state() == QProcess::NotRunning) {
        m_error = QStringLiteral("%1 did not accept on port %2: %3")
                      .arg(program).arg(port).arg(QString::fromLocal8Bit(m_process.readAll()));
        stop();
        return false;
    }
    return true;
}

void ServiceProcess::stop()
{
    if (m_process.state() == QProcess::NotRunning)
        return;
    m_process.terminate();
    // The process gets up to 3 s to exit after SIGTERM, then SIGKILL and up to 3 s more.
    if (!m_process.waitForFinished(3000)) {
        m_process.kill();
        m_process.waitForFinished(3000);
    }
}

bool portAccepts(quint16 port, int timeoutMs)
{
    return portAccepts(QStringLiteral("127.0.0.1"), port, timeoutMs);
}

bool portAccepts(const QString& host, quint16 port, int timeoutMs)
{
    QTcpSocket socket;
    socket.connectToHost(QHostAddress(host), port);
    return socket.waitForConnected(timeoutMs);
}

quint16 freeTcpPort()
{
    QTcpServer server;
    // Port 0 lets the kernel choose; the listener closes when server leaves scope, so the port is
    // only free until something else binds it.
    if (!server.listen(QHostAddress::LocalHost, 0))
        return 0;
    return server.serverPort();
}

} // namespace TestSupport
