/*
 * Keeps the stored authorisation key and subscriptions current. refresh() builds the account
 * request from the stored account and the client settings and sends it, and processReply() stores
 * what a successful login answer carries. A single-shot timer calls refresh() again, restarted
 * after every answer or skipped attempt, so refreshes never overlap.
 */
#include "mvpcore/accountrefresher.h"

#include "core/applicationsettings.h"
#include "core/usersettings.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QTimer>

namespace MvpCore {

using Core::UserSettings;

AccountRefresher::AccountRefresher(const Core::ServiceApi& api, QObject* parent)
    : QObject(parent)
    , m_api(api)
    , m_network(new QNetworkAccessManager(this))
    , m_timer(new QTimer(this))
{
    // Single-shot, so the four hours count from the last answer rather than from the last request.
    m_timer->setSingleShot(true);
    m_timer->setObjectName(QStringLiteral("accountTimer"));
    connect(m_timer, &QTimer::timeout, this, &AccountRefresher::refresh);
}

AccountRefresher::~AccountRefresher() = default;

void AccountRefresher::refresh()
{
    const UserSettings::Account account = UserSettings::instance()->account();
    if (account.qvLogin.isEmpty() || account.qvPassword.isEmpty()) {
        m_timer->start(refreshIntervalMs);
        return;
    }
    const Core::ApplicationSettings* settings = Core::ApplicationSettings::instance();
    const Core::ApplicationSettings::ClientParams client = settings->clientParams();
    const Core::ServiceApi::Request request = m_api.accountRequest(
        account.qvLogin, account.qvPassword, settings->generalParams().useTunnel,
        Core::ServiceApi::clientId(client.wizardCompleted, client.selectedClient));
    QNetworkReply* reply = Core::ServiceApi::send(m_network, request);
    connect(reply, &QNetworkReply::finished, this, [this, reply] { processReply(reply); });
}

void AccountRefresher::processReply(QNetworkReply* reply)
{
    reply->deleteLater();
    // Started before the early returns, so a failed or refused answer still schedules the next
    // attempt.
    m_timer->start(refreshIntervalMs);
    if (reply->error() != QNetworkReply::NoError)
        return;
    const Core::ServiceApi::LoginReply login = Core::ServiceApi::readLogin(reply);
    if (!login.succeeded())
        return;
    // Said once when the subscription turns inactive, not at every refresh while it stays so.
    const bool inactive = login.subscription == QLatin1String("0");
    // The null text before any answer differs from "0", so an inactive first answer is reported
    // too; answers "1", "0", "0" signal once, at the second.
    if (inactive && m_lastSubscription != login.subscription)
        emit subscriptionInactive();
    m_lastSubscription = login.subscription;
    UserSettings* settings = UserSettings::instance();
    settings->setAuthKey(login.authKey);
    settings->setSubscriptions(login.newSubscriptionRecords());
    emit accountUpdated();
}

} // namespace MvpCore
