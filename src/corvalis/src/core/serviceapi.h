#pragma once

#include "core/usersettings.h"

#include <QByteArray>
#include <QList>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QString>
#include <QUrl>

class QNetworkAccessManager;

namespace Core {

// Every request of the program to the service's web interface and the reading of every
// reply, in one place. Callers keep their own network access manager:
//
//     const ServiceApi api;
//     QNetworkReply* reply = ServiceApi::send(manager, api.serversRequest());
//     ... on finished: const QList<UserSettings::Server> servers = ServiceApi::readServers(reply);
//
// Each request carries the TLS configuration of ServiceTls (certificates always verified),
// a transfer timeout and no redirection to another host; send() also ends a reply that
// grows beyond maxReplySize. A reply that is not well-formed XML (truncated, nested deeper
// than maxNesting, carrying a DTD, larger than maxReplySize) gives no record.
class ServiceApi
{
public:
    static constexpr qint64 maxReplySize = 1024 * 1024;
    static constexpr int maxNesting = 32;
    static constexpr int transferTimeoutMs = 30000;

    // A request ready for send(): a GET when body is null, else a form POST.
    struct Request
    {
        QNetworkRequest request;
        QByteArray body;
    };

    // The texts every login2 reply may carry. readable: the body was a well-formed XML
    // document (and the network reported no error). value: the service's error text.
    struct KeyRefreshReply
    {
        QNetworkReply::NetworkError networkError = QNetworkReply::NoError;
        bool readable = false;
        QString subscription; // null when the element is missing
        QString sshLogin;
        QString sshPassword;
        QString authKey;
        QString value;
        // The login succeeded: a readable reply without an error text.
        bool succeeded() const { return readable && value.isEmpty(); }
    };

    // The account request's and the login form's reading: also the subscription records,
    // the first of them always the one of the top-level "subscription" and "nextpayment".
    struct LoginReply : KeyRefreshReply
    {
        QList<UserSettings::Subscription> subscriptions;
        // Copies of the records for UserSettings::setSubscriptions; the caller owns them.
        QList<UserSettings::Subscription*> newSubscriptionRecords() const;
    };

    enum class AccountPage { Profile, Faq, Support };

    // baseUrl: "https://host[:port]" of the web interface; configDir: the folder of user.conf
    // (and of service-ca.pem); empty means Core::Global::appConfigDirPath() at each request.
    ServiceApi();
    explicit ServiceApi(const QUrl& baseUrl, const QString& configDir = QString());

    QUrl baseUrl() const { return m_baseUrl; }

    // GET "/api/index.php?mod=servers".
    Request serversRequest() const;
    // login2 of the main presenter's periodic account request: login, password, appID,
    // hid, mid, enc_level ("2" with the tunnel, else "1"), client_id (clientId()).
    Request accountRequest(const QString& accountName, const QString& passwordDigest,
                           bool useTunnel, int clientId) const;
    // login2 of the main window's login form; the password is digested here.
    Request loginFormRequest(const QString& accountName, const QString& password) const;
    // login2 of the key refresh (help page, account view): login, password, appID.
    Request keyRefreshRequest(const QString& accountName, const QString& passwordDigest) const;
    // POST "/api/index.php?mod=support": login, password, qv_version, os_version, user_text.
    Request supportRequest(const QString& accountName, const QString& passwordDigest,
                           const QString& programVersion, const QString& osVersion,
                           const QString& text) const;

    // A page of the account in the browser: "/index.php?rqst=KEY" and its FAQ and support pages.
    QUrl accountPageUrl(AccountPage page, const QString& authKey) const;
    // "/forgot.html", "/registration.html", "/" (the site root).
    QUrl sitePageUrl(const QString& path) const;

    // The MD5 digest of the password's UTF-8 text as 32 lower-case hexadecimal digits.
    static QString passwordDigest(const QString& password);
    // client_id: the selected external client's own id once the wizard is done (2, 4, 3, 5, 6
    // for uTorrent, BitTorrent, Vuze, qBittorrent, Deluge); 1 otherwise.
    static int clientId(bool wizardCompleted, int selectedClient);

    // Sends the request through the caller's manager; the caller owns the reply.
    static QNetworkReply* send(QNetworkAccessManager* manager, const Request& request);

    // Readers of a finished reply; a network error gives no record.
    static QList<UserSettings::Server> readServers(QNetworkReply* reply);
    static LoginReply readLogin(QNetworkReply* reply);
    static KeyRefreshReply readKeyRefresh(QNetworkReply* reply);
    // The same for a reply body.
    static QList<UserSettings::Server> readServers(const QByteArray& body);
    static LoginReply readLogin(const QByteArray& body);
    static KeyRefreshReply readKeyRefresh(const QByteArray& body);

private:
    Request formRequest(const QString& mod, const QList<QPair<QString, QString>>& fields) const;
    QNetworkRequest request(const QString& pathAndQuery) const;

    QUrl m_baseUrl;
    QString m_configDir;
};

} // namespace Core
