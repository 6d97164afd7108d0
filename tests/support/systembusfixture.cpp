/*
 * Runs a private dbus-daemon, typed as a system bus with a permissive policy, in a temporary
 * folder. It reads the daemon's address from its output and exports it as DBUS_SYSTEM_BUS_ADDRESS.
 * It then takes the login1 service name on a named connection. announceSleep() emits
 * PrepareForSleep from that name owner; announceSleepAsStranger() emits the same signal from a
 * second connection that owns no name. stop() drops both named connections before ending the
 * daemon.
 */
#include "support/systembusfixture.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QFile>

namespace TestSupport {

namespace {

const QString logindConnection = QStringLiteral("corvalis-test-logind");
const QString strangerConnection = QStringLiteral("corvalis-test-stranger");

// Everyone may own any name and send anything: the bus of one test, not a system's.
const char config[] = R"(<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>system</type>
  <listen>unix:path=%1/system_bus_socket</listen>
  <auth>EXTERNAL</auth>
  <policy context="default">
    <allow user="*"/>
    <allow own="*"/>
    <allow send_type="method_call"/>
    <allow send_type="signal"/>
    <allow send_type="method_return"/>
    <allow send_type="error"/>
    <allow receive_type="method_call"/>
    <allow receive_type="signal"/>
    <allow receive_type="method_return"/>
    <allow receive_type="error"/>
  </policy>
</busconfig>
)";

} // namespace

const QString SystemBusFixture::logindService = QStringLiteral("org.freedesktop.login1");

SystemBusFixture::~SystemBusFixture()
{
    stop();
}

bool SystemBusFixture::start()
{
    if (!m_dir.isValid()) {
        m_error = QStringLiteral("no temporary folder");
        return false;
    }
    const QString configPath = m_dir.path() + QStringLiteral("/system.conf");
    QFile file(configPath);
    // %1 becomes the folder path, so the bus socket lives inside it.
    if (!file.open(QIODevice::WriteOnly)
        || file.write(QString::fromLatin1(config).arg(m_dir.path()).toUtf8()) < 0) {
        m_error = QStringLiteral("cannot write ") + configPath;
        return false;
    }
    file.close();
    // The daemon is ended if the test process dies.
    m_daemon.killWithParent();
    QByteArray rest;
    // --print-address=1 writes the address to stdout; the wait ends at the line starting "unix:",
    // and rest receives what follows it.
    if (!m_daemon.startUntilLine(QStringLiteral("dbus-daemon"),
                                 {QStringLiteral("--config-file=") + configPath, QStringLiteral("--nofork"),
                                  QStringLiteral("--nopidfile"), QStringLiteral("--print-address=1")},
                                 "unix:", &rest)) {
        m_error = QStringLiteral("dbus-daemon: ") + m_daemon.errorString();
        return false;
    }
    // The prefix consumed by the wait is put back to form a full address.
    m_address = QStringLiteral("unix:") + QString::fromUtf8(rest.trimmed());
    // Set before any connection is made, so code in this process that finds the system bus through
    // this variable reaches the private daemon.
    qputenv("DBUS_SYSTEM_BUS_ADDRESS", m_address.toUtf8());
    QDBusConnection logind = QDBusConnection::connectToBus(m_address, logindConnection);
    // registerService fails if the name is already owned or cannot be taken.
    if (!logind.isConnected() || !logind.registerService(logindService)) {
        m_error = QStringLiteral("cannot take the session manager's name: ") + logind.lastError().message();
        return false;
    }
    return true;
}

void SystemBusFixture::stop()
{
    QDBusConnection::disconnectFromBus(logindConnection);
    QDBusConnection::disconnectFromBus(strangerConnection);
    m_daemon.stop();
}

bool SystemBusFixture::announceSleep(bool sleeping)
{
    return send(logindConnection, sleeping);
}

bool SystemBusFixture::announceSleepAsStranger(bool sleeping)
{
    // QDBusConnection::connectToBus returns the existing connection when one with this name is
    // already open, so repeated calls reuse it.
    QDBusConnection::connectToBus(m_address, strangerConnection);
    return send(strangerConnection, sleeping);
}

bool SystemBusFixture::send(const QString& connectionName, bool sleeping)
{
    QDBusMessage signal = QDBusMessage::createSignal(QStringLiteral("/org/freedesktop/login1"),
                                                     QStringLiteral("org.freedesktop.login1.Manager"),
                                                     QStringLiteral("PrepareForSleep"));
    // The single boolean argument is true when going to sleep and false on waking.
    signal << sleeping;
    // Looks up the connection already opened under this name; it is not connected if none was
    // opened.
    QDBusConnection connection(connectionName);
    if (!connection.isConnected() || !connection.send(signal)) {
        m_error = QStringLiteral("cannot send PrepareForSleep: ") + connection.lastError().message();
        return false;
    }
    return true;
}

} // namespace TestSupport
