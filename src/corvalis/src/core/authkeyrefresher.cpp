/*
 * Sends a key refresh request for the current account and counts it as pending until its reply
 * finishes. It then passes the parsed reply to store() and emits finished(). The login is captured
 * when the request is sent, so store() can refuse a reply meant for an account that has since been
 * replaced.
 */
#include "core/authkeyrefresher.h"

#include "core/usersettings.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>

namespace Core {

AuthKeyRefresher::AuthKeyRefresher(const ServiceApi& api, UserSettings* settings, QObject* parent)
    : QObject(parent)
    , m_api(api)
    , m_settings(settings)
    , m_manager(new QNetworkAccessManager(this))
{
}

AuthKeyRefresher::~AuthKeyRefresher() = default;

void AuthKeyRefresher::refresh()
{
    const UserSettings::Account account = m_settings->account();
    QNetworkReply* reply =
        ServiceApi::send(m_manager, m_api.keyRefreshRequest(account.qvLogin, account.qvPassword));
    ++m_pending;
    const QString accountName = account.qvLogin;
    connect(reply, &QNetworkReply::finished, this,
            [this, reply, accountName] { processReply(reply, accountName); });
}

void AuthKeyRefresher::processReply(QNetworkReply* reply, const QString& accountName)
{
    --m_pending;
    const ServiceApi::KeyRefreshReply answer = ServiceApi::readKeyRefresh(reply);
    // deleteLater rather than delete, because the reply is still inside its finished() signal
    // while this runs.
    reply->deleteLater();
    store(m_settings, accountName, answer);
    emit finished(answer);
}

bool AuthKeyRefresher::store(UserSettings* settings, const QString& accountName,
                             const ServiceApi::KeyRefreshReply& reply)
{
    if (reply.networkError != QNetworkReply::NoError || !reply.succeeded())
        return false;
    const UserSettings::Account account = settings->account();
    // An empty password counts as no signed-in account, so the reply is dropped then too.
    if (account.qvLogin != accountName || account.qvPassword.isEmpty())
        return false;
    settings->setAuthKey(reply.authKey);
    return true;
}

} // namespace Core
