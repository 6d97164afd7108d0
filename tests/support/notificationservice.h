#pragma once

#include <QList>
#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <memory>

namespace TestSupport {

// A desktop notification service for tests: a private session bus (dbus-daemon of its own,
// listening on a socket in a temporary folder, starting no services) and, on it,
// corvalis_notificationserver, which records every message that arrives and invokes or closes
// them when told. Programs reach it through DBUS_SESSION_BUS_ADDRESS (environment()); the test
// process itself too, when it sets that before it first uses the session bus.
class NotificationService
{
public:
    struct Notification
    {
        uint id = 0;
        uint replaces = 0;
        QString app;
        QString icon;
        QString summary;
        QString body;
        QStringList actions;
        int urgency = -1;
        QString desktopEntry;
        int timeout = 0;
    };

    NotificationService();
    ~NotificationService();
    NotificationService(const NotificationService&) = delete;
    NotificationService& operator=(const NotificationService&) = delete;

    // The bus, then the service on it (unless `withService` is false: a bus where none runs).
    bool start(bool withService = true);
    // A fresh service, with nothing recorded yet.
    bool startService();
    void stopService();
    void stop();

    QString busAddress() const { return m_address; }
    QProcessEnvironment environment(QProcessEnvironment base = QProcessEnvironment::systemEnvironment()) const;

    // What arrived so far, in order.
    QList<Notification> notifications();
    // Waits until `count` messages have arrived; bounded.
    bool waitForNotifications(int count, int timeoutMs);
    // The user clicks the message (its "default" action unless told otherwise).
    bool invoke(uint id, const QString& action = QStringLiteral("default"));

    QString errorString() const { return m_error; }

private:
    bool fail(const QString& why);
    void readOutput();

    QTemporaryDir m_dir;
    std::unique_ptr<QProcess> m_bus;
    std::unique_ptr<QProcess> m_service;
    QString m_address;
    QByteArray m_output;
    QList<Notification> m_notifications;
    QString m_error;
};

} // namespace TestSupport
