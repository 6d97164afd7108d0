/*
 * Fetches the service's server list, drops unusable entries and stores the rest in the user
 * settings. refresh() sends the request. processReply() restarts the single-shot timer first,
 * whatever the outcome, so every answer, failed or not, leads to the next fetch after
 * refreshIntervalMs.
 */
#include "mvpcore/serverlistrefresher.h"

#include <QDebug>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QTimer>

namespace MvpCore {

using Core::UserSettings;

ServerListRefresher::ServerListRefresher(const Core::ServiceApi& api, QObject* parent)
    : QObject(parent)
    , m_api(api)
    , m_network(new QNetworkAccessManager(this))
    , m_timer(new QTimer(this))
{
    // Single-shot: the interval counts from the last answer, not from the last request.
    m_timer->setSingleShot(true);
    m_timer->setObjectName(QStringLiteral("serverListTimer"));
    connect(m_timer, &QTimer::timeout, this, &ServerListRefresher::refresh);
}

ServerListRefresher::~ServerListRefresher() = default;

void ServerListRefresher::refresh()
{
    QNetworkReply* reply = Core::ServiceApi::send(m_network, m_api.serversRequest());
    connect(reply, &QNetworkReply::finished, this, [this, reply] { processReply(reply); });
}

QList<UserSettings::Server> ServerListRefresher::usableServers(const QList<UserSettings::Server>& servers)
{
    QList<UserSettings::Server> usable;
    // The port must lie in 1..65535. For example, a port of 0 or 70000, or a missing C-locale
    // name, drops the server with a warning.
    for (const UserSettings::Server& server : servers) {
        // The reader leaves the address empty when the service sent something that is no
        // host: such a server can be neither measured nor connected to.
        if (server.address.isEmpty() || !server.address.isValid()
            || server.names.value(QLocale::C).isEmpty() || server.port <= 0 || server.port > 65535) {
            qWarning().noquote() << "The service's server list holds a server that cannot be used:"
                                 << server.names.value(QLocale::C) << server.address.toString();
            continue;
        }
        usable << server;
    }
    return usable;
}

void ServerListRefresher::processReply(QNetworkReply* reply)
{
    // deleteLater, not delete, because the reply is the sender of the finished signal being
    // handled.
    reply->deleteLater();
    m_timer->start(refreshIntervalMs);
    if (reply->error() != QNetworkReply::NoError) {
        qWarning() << "Server list request failed:" << reply->errorString();
        return;
    }
    const QList<UserSettings::Server> servers = usableServers(Core::ServiceApi::readServers(reply));
    // The stored list, however old, beats one the program cannot connect with at all.
    if (servers.isEmpty())
        return;
    UserSettings* settings = UserSettings::instance();
    settings->setServerList(servers);
    // A failed write is only logged; the next scheduled answer tries again.
    if (!settings->write())
        qWarning() << "Unable to save the server list:" << settings->errorString();
}

} // namespace MvpCore
