#pragma once

#include "core/serviceapi.h"
#include "core/usersettings.h"

#include <QList>
#include <QNetworkReply>
#include <QObject>
#include <QSslError>

class QNetworkAccessManager;

namespace Core {

// Sends a question of the user to the service's support interface, with the account's service
// name and password digest, the program's version and the system's name. The server's
// certificate is verified like that of every request to the service: a service the program
// does not trust never sees the account or the question.
class SupportData : public QObject
{
    Q_OBJECT

public:
    explicit SupportData(const ServiceApi& api, QObject* parent = nullptr);
    ~SupportData() override;

    // finished() follows once for every call.
    void sendSupportData(const UserSettings::Account& account, const QString& text);

signals:
    // NoError when the service took the question; otherwise `reason` says why not, in words
    // for the user.
    void finished(QNetworkReply::NetworkError error, const QString& reason);

private slots:
    void processFinish(QNetworkReply* reply);
    // Logged only: the request fails on them.
    void processSslErrors(QNetworkReply* reply, const QList<QSslError>& errors);

private:
    ServiceApi m_api;
    QNetworkAccessManager* m_manager = nullptr;
};

} // namespace Core
