#pragma once

#include "torrent/client/clientkind.h"

namespace Torrent::Client {

// qBittorrent, the desktop program or qbittorrent-nox, with its INI file "qBittorrent.conf".
class QBittorrentKind : public ClientKind
{
public:
    ClientType type() const override { return QBittorrentClient; }
    QString name() const override { return QStringLiteral("qBittorrent"); }
    int serviceClientId() const override { return 5; }
    // Added after clients.conf first listed its clients.
    bool mayBeMissingFromClientsConf() const override { return true; }

    std::unique_ptr<ClientHelper> createHelper(const ClientPlaces& places) const override;
    std::unique_ptr<ClientConfig> createConfig() const override;
};

} // namespace Torrent::Client
