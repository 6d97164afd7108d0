#pragma once

#include "core/serviceapi.h"
#include "core/usersettings.h"

#include <QList>
#include <QObject>

class QNetworkAccessManager;
class QNetworkReply;
class QTimer;

namespace MvpCore {

// Keeps the server list of user.conf fresh: asks the service now and again four hours after
// every answer (a failure stays silent until then). Only servers the program can connect to
// are kept, and a list without any such server never replaces the stored one.
class ServerListRefresher : public QObject
{
    Q_OBJECT

public:
    static constexpr int refreshIntervalMs = 14400000; // four hours

    explicit ServerListRefresher(const Core::ServiceApi& api, QObject* parent = nullptr);
    ~ServerListRefresher() override;

    void refresh();

    // The servers with an address the program accepts, a name and an SSH port, in order.
    static QList<Core::UserSettings::Server> usableServers(const QList<Core::UserSettings::Server>& servers);

private:
    void processReply(QNetworkReply* reply);

    Core::ServiceApi m_api;
    QNetworkAccessManager* m_network = nullptr;
    QTimer* m_timer = nullptr;
};

} // namespace MvpCore
