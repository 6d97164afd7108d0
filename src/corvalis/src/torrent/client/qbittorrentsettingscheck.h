#pragma once

#include "torrent/client/settingscheck.h"

#include <QDeadlineTimer>
#include <QJsonObject>
#include <QTimer>

class QNetworkAccessManager;
class QNetworkReply;

namespace Torrent::Client {

// Reads qBittorrent's effective preferences through its Web API ("/api/v2/app/preferences")
// on 127.0.0.1, signed in with the Web UI account of the run.
class QBittorrentSettingsCheck : public SettingsCheck
{
    Q_OBJECT

public:
    // `expected`: preferences by the Web API's names and values. The password is never told.
    QBittorrentSettingsCheck(quint16 port, const QString& userName, const QString& password,
                             const QJsonObject& expected, QObject* parent = nullptr);
    ~QBittorrentSettingsCheck() override;

    void start() override;

private:
    void signIn();
    void signedIn(QNetworkReply* reply);
    void readPreferences(QNetworkReply* reply);
    void retryOrGiveUp(const QString& why);
    QUrl url(const QString& path) const;

    quint16 m_port;
    QString m_userName;
    QString m_password;
    QJsonObject m_expected;
    QNetworkAccessManager* m_network = nullptr;
    QDeadlineTimer m_deadline;
    QTimer m_retry;
};

} // namespace Torrent::Client
