#pragma once

#include <QHash>
#include <QSet>
#include <QObject>
#include <QString>

class QDBusPendingCallWatcher;

namespace Sys {

// The desktop's notification service (org.freedesktop.Notifications on the session bus), as
// the desktop shows messages of its programs: with the program's name and icon, and a click
// on a message that opens the program.
//
// Messages come in kinds (the caller's numbers): a message replaces the one of its kind still
// shown instead of piling up under it. Nothing waits for the service: a message goes out at
// once, and one that the service does not take (none runs, it failed) comes back through
// undelivered(), for the caller to show some other way.
class DesktopNotifications : public QObject
{
    Q_OBJECT

public:
    enum class Urgency { Low = 0, Normal = 1, Critical = 2 };
    Q_ENUM(Urgency)

    // `appName` and `iconName` (an icon of the desktop's theme) mark every message;
    // `desktopEntry` names the program's desktop entry without ".desktop".
    DesktopNotifications(const QString& appName, const QString& iconName,
                         const QString& desktopEntry, QObject* parent = nullptr);
    ~DesktopNotifications() override;

    // False when there is no session bus to ask at all; the message is then the caller's.
    bool notify(int kind, const QString& title, const QString& text, Urgency urgency,
                int timeoutMs);

    static constexpr char service[] = "org.freedesktop.Notifications";
    static constexpr char path[] = "/org/freedesktop/Notifications";

signals:
    // The user clicked a message of `kind` (its default action).
    void activated(int kind);
    // The service did not take this message.
    void undelivered(int kind, const QString& title, const QString& text,
                     Sys::DesktopNotifications::Urgency urgency, int timeoutMs);

private slots:
    // Called through the bus by name: the service's signals are no C++ signals.
    void onActionInvoked(uint id, const QString& actionKey);
    void onNotificationClosed(uint id, uint reason);

private:
    struct Message
    {
        int kind = 0;
        QString title;
        QString text;
        Urgency urgency = Urgency::Normal;
        int timeoutMs = -1;
    };

    void send(const Message& message);
    void finishCall(QDBusPendingCallWatcher* call, const Message& message);
    int kindOf(uint id) const;

    QString m_appName;
    QString m_iconName;
    QString m_desktopEntry;
    // The service's id of the message of each kind that it shows (to replace it).
    QHash<int, uint> m_shown;
    // A kind whose message is on its way: the id to replace is not known yet, so a newer
    // message of that kind waits here (the newest only) until the answer brings it.
    QSet<int> m_inFlight;
    QHash<int, Message> m_next;
};

} // namespace Sys
