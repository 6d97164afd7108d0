#pragma once

#include "torrent/client/clientkind.h"

namespace Torrent::Client {

// uTorrent of the other platform, with its bencoded "settings.dat".
class UTorrentKind : public ClientKind
{
public:
    ClientType type() const override { return UTorrentClient; }
    QString name() const override { return QStringLiteral("uTorrent"); }
    int serviceClientId() const override { return 2; }
    // It cannot reach a local proxy there: it goes to the server's own.
    bool usesTunnel() const override { return false; }

    std::unique_ptr<ClientHelper> createHelper(const ClientPlaces& places) const override;
    std::unique_ptr<ClientConfig> createConfig() const override;
};

} // namespace Torrent::Client
