// corvalis_notificationserver: a desktop notification service for tests, on the session bus
// of $DBUS_SESSION_BUS_ADDRESS (a private one the test starts). It owns the name
// org.freedesktop.Notifications and answers as the desktop's own service does, showing
// nothing: it prints what arrives, and invokes or closes messages when told.
//
// Standard output, one line each, flushed at once:
//   ready
//   notify ID {"app":…,"replaces":N,"icon":…,"summary":…,"body":…,"actions":[…],
//              "urgency":N,"desktopEntry":…,"timeout":N}      (JSON after the id)
// Standard input, one command per line:
//   invoke ID ACTION     the user clicked: ActionInvoked(ID, ACTION), then the message closes
//   close ID             the message expired: NotificationClosed(ID, 1)

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSocketNotifier>
#include <QStringList>
#include <QVariantMap>

#include <cstdio>
#include <unistd.h>

class NotificationService : public QObject
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.Notifications")

public slots:
    uint Notify(const QString& appName, uint replacesId, const QString& appIcon,
                const QString& summary, const QString& body, const QStringList& actions,
                const QVariantMap& hints, int expireTimeout)
    {
        const uint id = replacesId != 0 ? replacesId : ++m_lastId;
        QJsonObject record{{"app", appName},
                           {"replaces", qint64(replacesId)},
                           {"icon", appIcon},
                           {"summary", summary},
                           {"body", body},
                           {"actions", QJsonArray::fromStringList(actions)},
                           {"urgency", hints.value("urgency").toInt()},
                           {"desktopEntry", hints.value("desktop-entry").toString()},
                           {"timeout", expireTimeout}};
        say(QStringLiteral("notify %1 %2").arg(id).arg(
            QString::fromUtf8(QJsonDocument(record).toJson(QJsonDocument::Compact))));
        return id;
    }

    void CloseNotification(uint id) { emit NotificationClosed(id, 3); }

    QStringList GetCapabilities() { return {"actions", "body", "body-markup"}; }

    QString GetServerInformation(QString& vendor, QString& version, QString& specVersion)
    {
        vendor = QStringLiteral("Corvalis tests");
        version = QStringLiteral("1");
        specVersion = QStringLiteral("1.2");
        return QStringLiteral("corvalis_notificationserver");
    }

signals:
    void ActionInvoked(uint id, const QString& actionKey);
    void NotificationClosed(uint id, uint reason);

public:
    void command(const QString& line)
    {
        const QStringList words = line.split(' ', Qt::SkipEmptyParts);
        if (words.size() == 3 && words.at(0) == "invoke") {
            emit ActionInvoked(words.at(1).toUInt(), words.at(2));
            emit NotificationClosed(words.at(1).toUInt(), 2);
        } else if (words.size() == 2 && words.at(0) == "close") {
            emit NotificationClosed(words.at(1).toUInt(), 1);
        }
    }

    static void say(const QString& line)
    {
        std::fputs(qPrintable(line + '\n'), stdout);
        std::fflush(stdout);
    }

private:
    uint m_lastId = 0;
};

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) {
        std::fprintf(stderr, "no session bus: %s\n", qPrintable(bus.lastError().message()));
        return 1;
    }
    NotificationService service;
    if (!bus.registerObject("/org/freedesktop/Notifications", &service,
                            QDBusConnection::ExportAllSlots | QDBusConnection::ExportAllSignals)
        || !bus.registerService("org.freedesktop.Notifications")) {
        std::fprintf(stderr, "cannot own the notification service: %s\n",
                     qPrintable(bus.lastError().message()));
        return 1;
    }
    QSocketNotifier input(STDIN_FILENO, QSocketNotifier::Read);
    QByteArray pending;
    QObject::connect(&input, &QSocketNotifier::activated, &app, [&] {
        char buffer[4096];
        const ssize_t got = ::read(STDIN_FILENO, buffer, sizeof buffer);
        if (got <= 0) {
            app.quit(); // the test is gone
            return;
        }
        pending.append(buffer, got);
        for (qsizetype end; (end = pending.indexOf('\n')) >= 0; pending.remove(0, end + 1))
            service.command(QString::fromUtf8(pending.left(end)).trimmed());
    });
    NotificationService::say("ready");
    return app.exec();
}

#include "notificationserver.moc"
