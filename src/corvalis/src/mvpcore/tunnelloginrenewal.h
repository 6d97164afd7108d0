#pragma once

#include "core/serviceapi.h"

#include <QObject>

class QNetworkAccessManager;
class QNetworkReply;

namespace MvpCore {

// Signs in to the service once more with the stored account, for the tunnel's login and
// password when a tunnel server refused the stored ones, and stores what the service answers
// as a login does (user.conf included).
class TunnelLoginRenewal : public QObject
{
    Q_OBJECT

public:
    enum class Outcome {
        Renewed,    // the service answered with the tunnel's login and password, now stored
        Refused,    // the service refused the account, or answered without a tunnel login
        Unanswered, // no readable answer (network), or the account changed meanwhile
    };
    Q_ENUM(Outcome)

    explicit TunnelLoginRenewal(const Core::ServiceApi& api, QObject* parent = nullptr);
    ~TunnelLoginRenewal() override;

    // finished() follows once; a renewal still under way is dropped without an answer.
    void renew();
    void cancel();
    bool isPending() const { return m_reply != nullptr; }

signals:
    void finished(MvpCore::TunnelLoginRenewal::Outcome outcome);

private:
    void processReply(const QString& accountName);

    Core::ServiceApi m_api;
    QNetworkAccessManager* m_manager = nullptr;
    QNetworkReply* m_reply = nullptr;
};

} // namespace MvpCore
