#pragma once

#include "core/serviceapi.h"

#include <QObject>
#include <QString>

class QNetworkAccessManager;
class QNetworkReply;

namespace Core {

class UserSettings;

// Asks the service for a fresh authorisation key of the signed-in account (the key that opens
// the account's web pages) and stores it in the user settings, in memory only.
//
// A key is stored only from a readable reply without an error text ("value"); a reply without
// an "authkey" element then stores an empty key, as the service means it. A network error, an
// error text or a body that is no XML leaves the key as it was, and so does a reply that
// arrives after the account was changed or removed (a logout while the request was on its
// way): a key of the old account must not come back.
class AuthKeyRefresher : public QObject
{
    Q_OBJECT

public:
    // `settings` (the program's UserSettings::instance()) must outlive this object.
    AuthKeyRefresher(const ServiceApi& api, UserSettings* settings, QObject* parent = nullptr);
    ~AuthKeyRefresher() override;

    // Posts the key refresh with the account's service name and password digest; finished()
    // follows once for every call.
    void refresh();
    // Requests sent and not yet answered.
    int pendingCount() const { return m_pending; }

    // The storing rule above, for a reply to a refresh that `accountName` asked for; true when
    // the key was stored.
    static bool store(UserSettings* settings, const QString& accountName,
                      const ServiceApi::KeyRefreshReply& reply);

signals:
    void finished(const Core::ServiceApi::KeyRefreshReply& reply);

private:
    void processReply(QNetworkReply* reply, const QString& accountName);

    ServiceApi m_api;
    UserSettings* m_settings = nullptr;
    QNetworkAccessManager* m_manager = nullptr;
    int m_pending = 0;
};

} // namespace Core
