#include "sys/networkevents.h"

#include <QDBusConnection>
#include <QDBusError>
#include <QDebug>
#include <QNetworkInformation>

namespace Sys {

namespace {

const QString logindService = QStringLiteral("org.freedesktop.login1");
const QString logindPath = QStringLiteral("/org/freedesktop/login1");
const QString logindManager = QStringLiteral("org.freedesktop.login1.Manager");

} // namespace

NetworkEvents::NetworkEvents(QObject* parent)
    : QObject(parent)
{
    watchNetwork();
    watchSleep();
}

NetworkEvents::~NetworkEvents()
{
    if (m_watchesSleep)
        QDBusConnection::systemBus().disconnect(logindService, logindPath, logindManager,
                                                QStringLiteral("PrepareForSleep"), this,
                                                SLOT(processPrepareForSleep(bool)));
}

void NetworkEvents::watchNetwork()
{
    // Loads the platform's backend once per process (the network manager's, or the system
    // library's); a machine without one reports nothing.
    if (!QNetworkInformation::instance()
        && !QNetworkInformation::loadBackendByFeatures(QNetworkInformation::Feature::Reachability)) {
        qDebug("No network information backend: the network's return is not watched");
        return;
    }
    QNetworkInformation* information = QNetworkInformation::instance();
    m_watchesNetwork = true;
    m_online = information->reachability() == QNetworkInformation::Reachability::Online;
    connect(information, &QNetworkInformation::reachabilityChanged, this,
            [this](QNetworkInformation::Reachability reachability) {
                const bool online = reachability == QNetworkInformation::Reachability::Online;
                if (online && !m_online)
                    emit networkReturned();
                m_online = online;
            });
}

void NetworkEvents::watchSleep()
{
    QDBusConnection bus = QDBusConnection::systemBus();
    if (!bus.isConnected()) {
        qDebug("No system bus: waking from sleep is not watched");
        return;
    }
    // QtDBus connects signals of the bus by signature only; the name is checked here, at
    // run time, and a failure is logged. Only the session manager's own name is heard.
    m_watchesSleep = bus.connect(logindService, logindPath, logindManager,
                                 QStringLiteral("PrepareForSleep"), this,
                                 SLOT(processPrepareForSleep(bool)));
    if (!m_watchesSleep)
        qWarning().noquote() << "Unable to watch waking from sleep:" << bus.lastError().message();
}

void NetworkEvents::processPrepareForSleep(bool sleeping)
{
    if (!sleeping)
        emit resumed();
}

} // namespace Sys
