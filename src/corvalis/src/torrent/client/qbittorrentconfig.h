#pragma once

#include "torrent/client/documentconfig.h"
#include "torrent/client/inidocument.h"

#include <QJsonObject>

#include <future>

namespace Torrent::Client {

// qBittorrent's "qBittorrent.conf" (the INI file of Qt's settings class), with the keys of
// qBittorrent 4.5. The privacy copy sends peers, trackers and host names through the SOCKS5
// proxy with the account's login; DHT, local peer discovery, UPnP and NAT-PMP (one switch in
// qBittorrent) and uTP are off, anonymous mode is on, and every connection is bound to the
// loopback interface, so that nothing can leave but through the proxy. udp:// trackers cannot
// be switched off in qBittorrent: behind a SOCKS5 proxy it asks the proxy to relay them
// (UDP ASSOCIATE), which the tunnel's local forward does not carry, so they fail and nothing
// of them leaves.
//
// Its Web UI is switched on for the run, on 127.0.0.1 and a free port, with a password made
// for the run (only its salted hash is written) and without UPnP: the check reads the
// effective preferences back through it.
class QBittorrentConfig : public DocumentConfig
{
public:
    // Where qBittorrent keeps a setting: section and key, as its settings class names them.
    struct Key
    {
        const char* section;
        const char* key;
    };
    static const Key ListenPortKey;
    static const Key ProxyTypeKey;
    static const Key ProxyAddressKey;
    static const Key ProxyPortKey;
    static const Key ProxyUserKey;
    static const Key ProxyPasswordKey;
    static const Key DownloadPathKey;

    // The Web UI account of the run.
    static constexpr char WebUiUserName[] = "corvalis";

    std::unique_ptr<SettingsCheck> createSettingsCheck() const override;
    // The preferences that the Web API must report (its own names and values) once the
    // client runs on what the last write() wrote.
    QJsonObject expectedPreferences() const;
    quint16 webUiPort() const { return m_webUiPort; }

    const IniDocument& document() const { return m_document; }

protected:
    bool parseDocument(const QByteArray& content, QString* why) override;
    QByteArray documentContent() const override { return m_document.content(); }
    bool parseParams() override;
    bool writeParams() override;
    bool processConstParams() override;
    bool processFirstRunParams(bool firstRun) override;

private:
    // The Web UI's account of the run: its password, and the value the file holds for it.
    struct WebUiAccount
    {
        QString password; // never written, never logged
        QByteArray stored;
    };
    static WebUiAccount makeWebUiAccount();

    void setText(const Key& key, const QString& value) { m_document.setText(QLatin1String(key.section), QLatin1String(key.key), value); }
    bool writeWebUi();

    IniDocument m_document;
    quint16 m_webUiPort = 0;
    // The password's hash takes a good part of a second; it is made on a thread of its own
    // from open() on, and one account serves every write of this object.
    std::shared_future<WebUiAccount> m_webUiAccount;
};

} // namespace Torrent::Client
