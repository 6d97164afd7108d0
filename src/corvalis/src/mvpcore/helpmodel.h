#pragma once

#include "core/serviceapi.h"

#include <QDateTime>
#include <QNetworkReply>
#include <QObject>
#include <QString>

namespace Core {
class AuthKeyRefresher;
class SupportData;
} // namespace Core

namespace MvpCore {

class IUrlOpener;

// The Help And About page's work: the program's version and the time of the last version
// check (last_update in app.conf), the account's FAQ and support pages, questions to support,
// the refresh of the account's authorisation key and the program's own update check, which
// never finds a newer version.
//
// The account comes from the user settings, the last check from the application settings
// (both the program's singletons). Pages open through `urlOpener`, which must outlive the
// model; every request goes to the service that `api` addresses.
class HelpModel : public QObject
{
    Q_OBJECT

public:
    HelpModel(IUrlOpener* urlOpener, const Core::ServiceApi& api, QObject* parent = nullptr);
    ~HelpModel() override;

    QString appVersion() const;
    QDateTime lastUpdate() const;
    // Asks the service for a fresh authorisation key; failures leave the key as it was and
    // stay silent.
    void updateKey();
    Core::AuthKeyRefresher* keyRefresher() const { return m_keyRefresher; }

public slots:
    // Open the page with the account's current key, then refresh the key.
    void openFaqPage();
    void openSupportPage();
    void sendSupportData(const QString& text);
    void processFinishDataSending(QNetworkReply::NetworkError code, const QString& reason);
    // Records now as the last version check, in app.conf at once.
    void setUpdateTime();
    // The program's own check: records the time when asked to; answers whether a newer
    // version exists (never).
    bool checkUpdate(bool recordTime);
    // The periodic check; unless silent it reports its (always negative) result.
    void updateApp(bool silent);

signals:
    // `reason`, when not sent, says why, in words for the user.
    void supportDataSended(bool sent, const QString& reason);
    void updateMessageSended(const QString& text);
    void updateFinished();

private:
    void openAccountPage(Core::ServiceApi::AccountPage page);

    IUrlOpener* m_urlOpener = nullptr;
    Core::ServiceApi m_api;
    Core::SupportData* m_supportData = nullptr;
    Core::AuthKeyRefresher* m_keyRefresher = nullptr;
};

} // namespace MvpCore
