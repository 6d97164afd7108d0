#pragma once

#include "torrent/client/clientkind.h"

namespace Torrent::Client {

// BitTorrent of the other platform: uTorrent's files under another name.
class BitTorrentKind : public ClientKind
{
public:
    ClientType type() const override { return BitTorrentClient; }
    QString name() const override { return QStringLiteral("BitTorrent"); }
    int serviceClientId() const override { return 4; }
    // It cannot reach a local proxy there: it goes to the server's own.
    bool usesTunnel() const override { return false; }

    std::unique_ptr<ClientHelper> createHelper(const ClientPlaces& places) const override;
    std::unique_ptr<ClientConfig> createConfig() const override;
};

} // namespace Torrent::Client
