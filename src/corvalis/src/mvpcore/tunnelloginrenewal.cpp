/*
 * Asks the service for a fresh tunnel login with the stored account's credentials and, on success,
 * stores the new login, password and any new key in the user settings. renew() replaces any
 * request still in flight. processReply() reports exactly one Outcome through finished() for each
 * answer that arrives, while a cancelled request reports nothing.
 */
#include "mvpcore/tunnelloginrenewal.h"

#include "core/usersettings.h"

#include <QDebug>
#include <QNetworkAccessManager>
#include <QNetworkReply>

#include <utility>

namespace MvpCore {

using Core::UserSettings;

TunnelLoginRenewal::TunnelLoginRenewal(const Core::ServiceApi& api, QObject* parent)
    : QObject(parent)
    , m_api(api)
    , m_manager(new QNetworkAccessManager(this))
{
}

TunnelLoginRenewal::~TunnelLoginRenewal()
{
    // Drops a request still running, so that its reply cannot call back into a destroyed object.
    cancel();
}

void TunnelLoginRenewal::renew()
{
    // Only one request at a time: an earlier one is dropped without emitting finished().
    cancel();
    const UserSettings::Account account = UserSettings::instance()->account();
    m_reply = Core::ServiceApi::send(m_manager, m_api.keyRefreshRequest(account.qvLogin, account.qvPassword));
    const QString accountName = account.qvLogin;
    // The account name is captured, so the answer can be matched against the account that asked.
    connect(m_reply, &QNetworkReply::finished, this, [this, accountName] { processReply(accountName); });
}

void TunnelLoginRenewal::cancel()
{
    if (!m_reply)
        return;
    // Disconnected before abort(), since abort() emits finished and would otherwise run
    // processReply() for a cancelled request.
    m_reply->disconnect(this);
    m_reply->abort();
    m_reply->deleteLater();
    m_reply = nullptr;
}

void TunnelLoginRenewal::processReply(const QString& accountName)
{
    // Cleared so a later cancel() leaves this reply alone; deleteLater() keeps it readable until
    // the end of this call.
    QNetworkReply* reply = std::exchange(m_reply, nullptr);
    reply->deleteLater();
    const Core::ServiceApi::KeyRefreshReply answer = Core::ServiceApi::readKeyRefresh(reply);
    UserSettings* settings = UserSettings::instance();
    UserSettings::Account account = settings->account();
    // A logout, or another account signed in meanwhile: this answer is not theirs.
    if (account.qvLogin != accountName || account.qvPassword.isEmpty()) {
        emit finished(Outcome::Unanswered);
        return;
    }
    if (answer.networkError != QNetworkReply::NoError || !answer.readable) {
        qWarning().noquote() << "The service did not answer the sign-in for the tunnel's login";
        emit finished(Outcome::Unanswered);
        return;
    }
    // A success that lacks either the tunnel login or its password counts as refused.
    if (!answer.succeeded() || answer.sshLogin.isEmpty() || answer.sshPassword.isEmpty()) {
        qWarning().noquote() << "The service refused the sign-in for the tunnel's login:" << answer.value;
        emit finished(Outcome::Refused);
        return;
    }
    account.login = answer.sshLogin;
    account.password = answer.sshPassword;
    // An empty key in the answer keeps the stored one.
    if (!answer.authKey.isEmpty())
        account.authKey = answer.authKey;
    settings->setAccount(account);
    // Stored for this run in any case; the next start would otherwise try the refused login.
    if (!settings->write())
        qWarning().noquote() << "Unable to store the renewed tunnel login:" << settings->errorString();
    emit finished(Outcome::Renewed);
}

} // namespace MvpCore
