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
    const QNetworkReply::NetworkError error = reply->error();
    reply->deleteLater();
    emit finished(error);
}

void SupportData::processSslErrors(QNetworkReply* /*reply*/, const QList<QSslError>& errors)
{
    for (const QSslError& error : errors)
        qWarning() << "TLS error on the support request:" << error.errorString();
}

} // namespace Core
