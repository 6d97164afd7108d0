/*
 * Sends a support question through its own network manager and turns each finished reply into one
 * finished() signal with Qt's error code and a reason for the user. The manager is a child of this
 * object and goes with it.
 */
#include "core/supportdata.h"

#include "core/global.h"
#include "sys/osprober.h"

#include <QDebug>
#include <QNetworkAccessManager>

namespace Core {

SupportData::SupportData(const ServiceApi& api, QObject* parent)
    : QObject(parent)
    , m_api(api)
    , m_manager(new QNetworkAccessManager(this))
{
    connect(m_manager, &QNetworkAccessManager::finished, this, &SupportData::processFinish);
    connect(m_manager, &QNetworkAccessManager::sslErrors, this, &SupportData::processSslErrors);
}

SupportData::~SupportData() = default;

void SupportData::sendSupportData(const UserSettings::Account& account, const QString& text)
{
    ServiceApi::send(m_manager, m_api.supportRequest(account.qvLogin, account.qvPassword,
                                                     Global().appVersionString(),
                                                     Sys::OsProber().osName(), text));
}

void SupportData::processFinish(QNetworkReply* reply)
{
    // deleteLater() only deletes once control returns to the event loop, so the attribute and
    // error-string reads below still see a live reply.
    const QNetworkReply::NetworkError error = reply->error();
    reply->deleteLater();
    QString reason;
    const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    // A status code means the request reached the server; a failure without one falls back to Qt's
    // errorString(), and success leaves the reason empty.
    if (error != QNetworkReply::NoError && status.isValid()) {
        // The service answered, but refused: its own words are more telling than Qt's.
        reason = tr("the service answered %1 %2")
                     .arg(status.toInt())
                     .arg(reply->attribute(QNetworkRequest::HttpReasonPhraseAttribute).toString())
                     .trimmed();
    } else if (error != QNetworkReply::NoError) {
        reason = reply->errorString();
    }
    emit finished(error, reason);
}

void SupportData::processSslErrors(QNetworkReply* /*reply*/, const QList<QSslError>& errors)
{
    for (const QSslError& error : errors)
        qWarning() << "TLS error on the support request:" << error.errorString();
}

} // namespace Core
