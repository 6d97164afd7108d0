/*
 * Runs a private D-Bus session bus and a recording notification server for tests, and reads back
 * what the server records. start() writes a bus configuration into the temporary folder, launches
 * dbus-daemon and takes the bus address from its first line of output. startService() then
 * launches the server with that address in its environment and waits for its "ready" line.
 * notifications() and waitForNotifications() drain the server's standard output into m_output and
 * parse its "notify" lines into m_notifications. invoke() writes commands to the server's standard
 * input. stop() ends the server before the bus.
 */
#include "support/notificationservice.h"

#include "support/waits.h"

#include <QDeadlineTimer>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace TestSupport {

namespace {

constexpr int startTimeoutMs = 10000;

// A session bus of its own: no service is ever started by name, anything may talk to anything.
constexpr char busConfig[] = R"(<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>session</type>
  <listen>unix:dir=%1</listen>
  <auth>EXTERNAL</auth>
  <policy context="default">
    <allow send_destination="*" eavesdrop="true"/>
    <allow eavesdrop="true"/>
    <allow own="*"/>
  </policy>
</busconfig>
)";

// Reads a line from `process` within the time; empty when none came.
QByteArray waitForLine(QProcess& process, QByteArray* buffer, int timeoutMs)
{
    // The deadline spans the whole call, so repeated reads that each bring only part of a line
    // cannot stretch the wait past timeoutMs.
    const QDeadlineTimer deadline(timeoutMs);
    for (;;) {
        // A complete line may already sit in the buffer from an earlier read, so the buffer is
        // checked before waiting for more output.
        const qsizetype end = buffer->indexOf('\n');
        if (end >= 0) {
            const QByteArray line = buffer->left(end);
            buffer->remove(0, end + 1);
            return line;
        }
        if (deadline.hasExpired() || process.state() == QProcess::NotRunning)
            return QByteArray();
        // qMax keeps the wait at least 1 ms. It also keeps it from ever being -1, which Qt reads
        // as no time limit.
        if (process.waitForReadyRead(int(qMax<qint64>(1, deadline.remainingTime()))))
            *buffer += process.readAllStandardOutput();
    }
}

// Asks the process to terminate, then kills it if it is still running after 5 s. Resetting the
// pointer makes later calls and the destructor no-ops, so calling it more than once is harmless.
void end(std::unique_ptr<QProcess>& process)
{
    if (!process)
        return;
    if (process->state() != QProcess::NotRunning) {
        process->terminate();
        if (!process->waitForFinished(5000)) {
            process->kill();
            process->waitForFinished(5000);
        }
    }
    process.reset();
}

} // namespace

NotificationService::NotificationService() = default;

NotificationService::~NotificationService()
{
    stop();
}

bool NotificationService::fail(const QString& why)
{
    m_error = why;
    return false;
}

bool NotificationService::start(bool withService)
{
    if (!m_dir.isValid())
        return fail(QStringLiteral("no temporary folder"));
    // %1 in the configuration becomes the temporary folder, so the bus socket lives in a folder
    // that is removed along with this object.
    const QString config = m_dir.filePath(QStringLiteral("bus.conf"));
    QFile file(config);
    if (!file.open(QIODevice::WriteOnly)
        || file.write(QString::fromLatin1(busConfig).arg(m_dir.path()).toUtf8()) < 0)
        return fail(QStringLiteral("cannot write ") + config);
    file.close();
    m_bus = std::make_unique<QProcess>();
    m_bus->start(QStringLiteral("dbus-daemon"),
                 {QStringLiteral("--config-file=") + config, QStringLiteral("--nofork"),
                  QStringLiteral("--nopidfile"), QStringLiteral("--print-address=1")});
    if (!m_bus->waitForStarted(startTimeoutMs))
        return fail(QStringLiteral("dbus-daemon does not start: ") + m_bus->errorString());
    QByteArray buffer;
    // --print-address=1 makes dbus-daemon write its address to standard output, so the first line
    // read here is that address.
    m_address = QString::fromUtf8(waitForLine(*m_bus, &buffer, startTimeoutMs)).trimmed();
    if (m_address.isEmpty())
        return fail(QStringLiteral("dbus-daemon gave no address: ") + m_bus->readAllStandardError());
    return !withService || startService();
}

bool NotificationService::startService()
{
    // Lines left over from an earlier server are discarded, so the new server's records start from
    // empty.
    m_output.clear();
    m_notifications.clear();
    m_service = std::make_unique<QProcess>();
    m_service->setProcessEnvironment(environment());
    m_service->setProcessChannelMode(QProcess::SeparateChannels);
    m_service->start(QStringLiteral(CORVALIS_TESTS_BIN_DIR "/corvalis_notificationserver"), {});
    if (!m_service->waitForStarted(startTimeoutMs))
        return fail(QStringLiteral("the notification service does not start: ") + m_service->errorString());
    // waitForLine takes its lines from m_output. Anything the server printed after "ready" stays
    // there and is parsed later by readOutput().
    if (waitForLine(*m_service, &m_output, startTimeoutMs) != "ready")
        return fail(QStringLiteral("the notification service is not ready: ")
                    + m_service->readAllStandardError());
    return true;
}

void NotificationService::stopService()
{
    // Output is read before the process ends, so notifications recorded up to this point can still
    // be read after the stop.
    readOutput();
    end(m_service);
}

void NotificationService::stop()
{
    end(m_service);
    end(m_bus);
}

QProcessEnvironment NotificationService::environment(QProcessEnvironment base) const
{
    base.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), m_address);
    return base;
}

void NotificationService::readOutput()
{
    if (!m_service)
        return;
    // What the service has printed so far, also when the test runs no event loop meanwhile.
    while (m_service->waitForReadyRead(0)) {
    }
    m_output += m_service->readAllStandardOutput();
    // Only complete lines are consumed. A partial last line stays in m_output until its newline
    // arrives.
    for (qsizetype end; (end = m_output.indexOf('\n')) >= 0; m_output.remove(0, end + 1)) {
        const QByteArray line = m_output.left(end);
        // "notify ID {json}"
        const QList<QByteArray> parts = line.split(' ');
        if (parts.size() < 3 || parts.at(0) != "notify")
            continue;
        const QJsonObject record =
            QJsonDocument::fromJson(line.mid(parts.at(0).size() + parts.at(1).size() + 2)).object();
        Notification notification;
        notification.id = parts.at(1).toUInt();
        notification.replaces = uint(record.value(QStringLiteral("replaces")).toInteger());
        notification.app = record.value(QStringLiteral("app")).toString();
        notification.icon = record.value(QStringLiteral("icon")).toString();
        notification.summary = record.value(QStringLiteral("summary")).toString();
        notification.body = record.value(QStringLiteral("body")).toString();
        for (const QJsonValue& action : record.value(QStringLiteral("actions")).toArray())
            notification.actions << action.toString();
        notification.urgency = record.value(QStringLiteral("urgency")).toInt();
        notification.desktopEntry = record.value(QStringLiteral("desktopEntry")).toString();
        notification.timeout = record.value(QStringLiteral("timeout")).toInt();
        m_notifications << notification;
    }
}

QList<NotificationService::Notification> NotificationService::notifications()
{
    readOutput();
    return m_notifications;
}

bool NotificationService::waitForNotifications(int count, int timeoutMs)
{
    const QDeadlineTimer deadline(timeoutMs);
    while (notifications().size() < count) {
        if (deadline.hasExpired())
            return fail(QStringLiteral("%1 of %2 notifications arrived").arg(m_notifications.size()).arg(count));
        // The test's own event loop may be the one that sends them.
        waitUntil([] { return false; }, 20);
    }
    return true;
}

bool NotificationService::invoke(uint id, const QString& action)
{
    if (!m_service || m_service->state() != QProcess::Running)
        return fail(QStringLiteral("the notification service does not run"));
    // This sends "invoke ID ACTION" as one line on the server's standard input, for example
    // "invoke 3 default".
    m_service->write(QStringLiteral("invoke %1 %2\n").arg(id).arg(action).toUtf8());
    return m_service->waitForBytesWritten(5000) || fail(QStringLiteral("cannot tell the service"));
}

} // namespace TestSupport
