#pragma once

#include "core/serviceapi.h"

#include <QObject>
#include <QString>

class QNetworkAccessManager;
class QNetworkReply;
class QTimer;

namespace MvpCore {

// Keeps the account's authorisation key and subscriptions fresh: asks the service (login2
// with the stored account) on request and again four hours after every answer, and says
// when the subscription turned inactive.
class AccountRefresher : public QObject
{
    Q_OBJECT

public:
    static constexpr int refreshIntervalMs = 14400000; // four hours

    explicit AccountRefresher(const Core::ServiceApi& api, QObject* parent = nullptr);
    ~AccountRefresher() override;

    // Without a stored account only the next refresh is scheduled.
    void refresh();

signals:
    // The key and the subscriptions are stored (in memory).
    void accountUpdated();
    // The service reports no active subscription, and did not say so in its last answer.
    void subscriptionInactive();

private:
    void processReply(QNetworkReply* reply);

    Core::ServiceApi m_api;
    QNetworkAccessManager* m_network = nullptr;
    QTimer* m_timer = nullptr;
    // The subscription text of the last answer; null before any.
    QString m_lastSubscription;
};

} // namespace MvpCore
