/*
 * Sends desktop notifications over the session bus and keeps, per kind, the id the service gave
 * the message it shows, so that a new message of that kind replaces it. While a call for a kind is
 * unanswered, notify keeps only the newest message of that kind in m_next. finishCall records the
 * id, or on an error forgets it and emits undelivered, then sends the waiting message. The
 * service's signals map ids back to kinds.
 */
#include "sys/desktopnotifications.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDebug>
#include <QStringList>
#include <QVariantMap>

namespace Sys {

namespace {

constexpr char interfaceName[] = "org.freedesktop.Notifications";
// The action a click on the message itself invokes.
constexpr char defaultAction[] = "default";
// A service that does not answer this soon is taken for none: the message goes elsewhere.
constexpr int callTimeoutMs = 3000;

QDBusMessage notifyCall(const QString& name)
{
    return QDBusMessage::createMethodCall(QLatin1String(DesktopNotifications::service),
                                          QLatin1String(DesktopNotifications::path),
                                          QLatin1String(interfaceName), name);
}

} // namespace

DesktopNotifications::DesktopNotifications(const QString& appName, const QString& iconName,
                                           const QString& desktopEntry, QObject* parent)
    : QObject(parent)
    , m_appName(appName)
    , m_iconName(iconName)
    , m_desktopEntry(desktopEntry)
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected())
        return;
    // QtDBus connects a service's signals by the slot's signature only.
    bus.connect(QLatin1String(service), QLatin1String(path), QLatin1String(interfaceName),
                QStringLiteral("ActionInvoked"), this, SLOT(onActionInvoked(uint,QString)));
    bus.connect(QLatin1String(service), QLatin1String(path), QLatin1String(interfaceName),
                QStringLiteral("NotificationClosed"), this, SLOT(onNotificationClosed(uint,uint)));
}

DesktopNotifications::~DesktopNotifications() = default;

bool DesktopNotifications::notify(int kind, const QString& title, const QString& text,
                                  Urgency urgency, int timeoutMs)
{
    if (!QDBusConnection::sessionBus().isConnected())
        return false;
    const Message message{kind, title, text, urgency, timeoutMs};
    // Sending now would use an id not known yet and show a second message; a later call overwrites
    // this waiting one.
    if (m_inFlight.contains(kind)) {
        m_next.insert(kind, message);
        return true;
    }
    send(message);
    return true;
}

void DesktopNotifications::send(const Message& message)
{
    // Arguments follow Notify's order: the second is the id to replace, 0 when the kind has none
    // shown, which asks for a new message.
    QDBusMessage call = notifyCall(QStringLiteral("Notify"));
    QVariantMap hints;
    // The spec's urgency hint is a byte, so Critical goes as 2.
    hints.insert(QStringLiteral("urgency"), QVariant::fromValue(uchar(message.urgency)));
    hints.insert(QStringLiteral("desktop-entry"), m_desktopEntry);
    // Services may read the body as markup: the program's texts (some of them the service's
    // or a file's) are shown as they are.
    call << m_appName << m_shown.value(message.kind, 0u) << m_iconName << message.title
         << message.text.toHtmlEscaped()
         << QStringList{QLatin1String(defaultAction), tr("Open")} << hints
         << qint32(message.timeoutMs);
    // Marked before the call goes out, so every notify of this kind until the answer waits in
    // m_next.
    m_inFlight.insert(message.kind);
    auto* watcher = new QDBusPendingCallWatcher(
        QDBusConnection::sessionBus().asyncCall(call, callTimeoutMs), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this,
            [this, message](QDBusPendingCallWatcher* finished) { finishCall(finished, message); });
}

void DesktopNotifications::finishCall(QDBusPendingCallWatcher* call, const Message& message)
{
    // deleteLater: the watcher is still emitting finished while this runs.
    call->deleteLater();
    m_inFlight.remove(message.kind);
    const QDBusPendingReply<uint> reply = *call;
    if (reply.isError()) {
        qDebug().noquote() << "Desktop notification not shown:" << reply.error().name();
        m_shown.remove(message.kind);
        emit undelivered(message.kind, message.title, message.text, message.urgency,
                         message.timeoutMs);
    } else {
        m_shown.insert(message.kind, reply.value());
    }
    // The waiting message goes out only now, with the id just recorded.
    if (m_next.contains(message.kind))
        send(m_next.take(message.kind));
}

int DesktopNotifications::kindOf(uint id) const
{
    // -1 for an id this object never recorded or has forgotten.
    for (auto shown = m_shown.cbegin(); shown != m_shown.cend(); ++shown) {
        if (shown.value() == id)
            return shown.key();
    }
    return -1;
}

void DesktopNotifications::onActionInvoked(uint id, const QString& actionKey)
{
    const int kind = kindOf(id);
    // Only a click on the message itself counts.
    if (kind >= 0 && actionKey == QLatin1String(defaultAction))
        emit activated(kind);
}

void DesktopNotifications::onNotificationClosed(uint id, uint /*reason*/)
{
    // Gone from the screen: the next message of its kind is a new one.
    const int kind = kindOf(id);
    if (kind >= 0)
        m_shown.remove(kind);
}

} // namespace Sys
