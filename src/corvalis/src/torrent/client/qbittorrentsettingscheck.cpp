#include "torrent/client/qbittorrentsettingscheck.h"

#include <QJsonDocument>
#include <QNetworkAccessManager>
#include <QNetworkProxy>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QUrl>

namespace Torrent::Client {

namespace {

// This limit applies to each request, not to the whole check: a stalled transfer is aborted after
// 5 s, counts as a network error and is retried.
constexpr int RequestTimeoutMs = 5000;

QByteArray formField(const char* name, const QString& value)
{
    // Percent-encodes the value, so a user "a b&c" gives "username=a%20b%26c", and an & or =
    // inside a password cannot split the form body.
    return QByteArray(name) + '=' + QUrl::toPercentEncoding(value);
}

} // namespace

QBittorrentSettingsCheck::QBittorrentSettingsCheck(quint16 port, const QString& userName, const QString& password,
                                                   const QJsonObject& expected, QObject* parent)
    : SettingsCheck(parent)
    , m_port(port)
    , m_userName(userName)
    , m_password(password)
    , m_expected(expected)
    , m_network(new QNetworkAccessManager(this))
{
    // The client is on this machine: no proxy of the environment may stand between.
    m_network->setProxy(QNetworkProxy::NoProxy);
    // Each failure arms exactly one new attempt; the timer never repeats on its own.
    m_retry.setSingleShot(true);
    connect(&m_retry, &QTimer::timeout, this, &QBittorrentSettingsCheck::signIn);
}

QBittorrentSettingsCheck::~QBittorrentSettingsCheck() = default;

QUrl QBittorrentSettingsCheck::url(const QString& path) const
{
    QUrl url;
    url.setScheme(QStringLiteral("http"));
    url.setHost(QStringLiteral("127.0.0.1"));
    url.setPort(m_port);
    url.setPath(path);
    return url;
}

void QBittorrentSettingsCheck::start()
{
    // The deadline runs from here across all retries, while each request keeps its own 5 s limit.
    m_deadline = QDeadlineTimer(timing().answerWithinMs);
    signIn();
}

void QBittorrentSettingsCheck::signIn()
{
    QNetworkRequest request(url(QStringLiteral("/api/v2/auth/login")));
    request.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("application/x-www-form-urlencoded"));
    request.setTransferTimeout(RequestTimeoutMs);
    QNetworkReply* reply = m_network->post(request, formField("username", m_userName) + '&' + formField("password", m_password));
    connect(reply, &QNetworkReply::finished, this, [this, reply] { signedIn(reply); });
}

void QBittorrentSettingsCheck::signedIn(QNetworkReply* reply)
{
    reply->deleteLater();
    if (reply->error() != QNetworkReply::NoError) {
        // Not listening yet, most likely: the client is still starting.
        retryOrGiveUp(QStringLiteral("its Web UI did not answer: ") + reply->errorString());
        return;
    }
    // A good login is answered with the body "Ok.". Any other body, even with HTTP success, means
    // the account was refused, and that is not retried.
    if (reply->readAll().trimmed() != "Ok.") {
        giveUp(QStringLiteral("its Web UI did not accept the account of this run"));
        return;
    }
    QNetworkRequest request(url(QStringLiteral("/api/v2/app/preferences")));
    request.setTransferTimeout(RequestTimeoutMs);
    QNetworkReply* preferences = m_network->get(request);
    connect(preferences, &QNetworkReply::finished, this, [this, preferences] { readPreferences(preferences); });
}

void QBittorrentSettingsCheck::readPreferences(QNetworkReply* reply)
{
    reply->deleteLater();
    if (reply->error() != QNetworkReply::NoError) {
        retryOrGiveUp(QStringLiteral("its preferences could not be read: ") + reply->errorString());
        return;
    }
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(reply->readAll(), &error);
    if (!document.isObject()) {
        giveUp(QStringLiteral("its preferences are not a JSON object: ") + error.errorString());
        return;
    }
    finish(m_expected.toVariantMap(), document.object().toVariantMap());
}

void QBittorrentSettingsCheck::retryOrGiveUp(const QString& why)
{
    if (m_deadline.hasExpired()) {
        giveUp(why);
        return;
    }
    m_retry.start(timing().retryMs);
}

} // namespace Torrent::Client
