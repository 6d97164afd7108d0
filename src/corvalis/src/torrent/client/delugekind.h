#pragma once

#include "torrent/client/clientkind.h"

namespace Torrent::Client {

// Deluge's daemon deluged (its desktop program talks to it as a thin client), with the
// daemon's "core.conf".
class DelugeKind : public ClientKind
{
public:
    ClientType type() const override { return DelugeClient; }
    QString name() const override { return QStringLiteral("Deluge"); }
    int serviceClientId() const override { return 6; }
    // Added after clients.conf first listed its clients.
    bool mayBeMissingFromClientsConf() const override { return true; }

    std::unique_ptr<ClientHelper> createHelper(const ClientPlaces& places) const override;
    std::unique_ptr<ClientConfig> createConfig() const override;
};

} // namespace Torrent::Client
