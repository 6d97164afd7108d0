#pragma once

#include "support/serviceprocess.h"

#include <QString>
#include <QTemporaryDir>

namespace TestSupport {

// A private D-Bus daemon that stands in for the system bus of this test process, and the
// session manager's announcements on it. start() must come before the process first uses
// the system bus (Qt connects to it once): it sets DBUS_SYSTEM_BUS_ADDRESS.
class SystemBusFixture
{
public:
    static const QString logindService;

    SystemBusFixture() = default;
    ~SystemBusFixture();
    SystemBusFixture(const SystemBusFixture&) = delete;
    SystemBusFixture& operator=(const SystemBusFixture&) = delete;

    // Starts the daemon and takes the session manager's name on it; bounded.
    bool start();
    void stop();
    QString address() const { return m_address; }
    QString errorString() const { return m_error; }

    // The session manager's PrepareForSleep(sleeping), sent by the owner of its name.
    bool announceSleep(bool sleeping);
    // The same signal from a connection that does not own the session manager's name.
    bool announceSleepAsStranger(bool sleeping);

private:
    bool send(const QString& connectionName, bool sleeping);

    QTemporaryDir m_dir;
    ServiceProcess m_daemon;
    QString m_address;
    QString m_error;
};

} // namespace TestSupport
