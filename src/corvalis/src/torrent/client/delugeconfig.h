#pragma once

#include "torrent/client/documentconfig.h"
#include "torrent/client/jsontextdocument.h"

#include <QVariantMap>

namespace Torrent::Client {

// The "core.conf" of Deluge 2.0's daemon: two JSON objects one after the other, a version
// header and the settings. The privacy copy sends peers, trackers and host names through the
// SOCKS5 proxy with the account's login (force_proxy and anonymous mode on); DHT, local peer
// discovery, UPnP and NAT-PMP are off; listening is on 127.0.0.1 and outgoing connections
// are bound to the loopback interface, so that nothing can leave but through the proxy. The
// daemon's release check and its plugins (some of which fetch lists or send mail straight
// from this machine) are off for the run. Deluge 2.0 offers no switch for uTP: what it sends
// over UDP, like udp:// trackers (which it cannot switch off either), it asks the proxy to
// relay (UDP ASSOCIATE), which the tunnel's local forward does not carry; bound to the
// loopback interface, none of it leaves.
class DelugeConfig : public DocumentConfig
{
public:
    // The settings object is the second of the file.
    static constexpr int SettingsObject = 1;

    std::unique_ptr<SettingsCheck> createSettingsCheck() const override;
    // The settings that the daemon must report once it runs on what the last write() wrote,
    // by deluge-console's names ("proxy.type" for a member of "proxy").
    QVariantMap expectedCoreConfig() const;
    // The port on which the daemon takes its clients (deluge-console among them).
    int daemonPort() const;

    const JsonTextDocument& document() const { return m_document; }

protected:
    bool parseDocument(const QByteArray& content, QString* why) override;
    QByteArray documentContent() const override { return m_document.content(); }
    bool parseParams() override;
    bool writeParams() override;
    bool processConstParams() override;
    bool processFirstRunParams(bool firstRun) override;

private:
    bool set(const QStringList& path, const QByteArray& json);
    std::optional<QJsonValue> value(const QStringList& path) const { return m_document.value(SettingsObject, path); }

    JsonTextDocument m_document;
    int m_listenPortRead = -1;
    QString m_downloadPathRead;
};

} // namespace Torrent::Client
