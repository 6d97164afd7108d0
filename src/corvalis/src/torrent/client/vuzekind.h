#pragma once

#include "torrent/client/clientkind.h"

namespace Torrent::Client {

// Vuze of the other platform, with its bencoded "azureus.config".
class VuzeKind : public ClientKind
{
public:
    ClientType type() const override { return VuzeClient; }
    QString name() const override { return QStringLiteral("Vuze"); }
    int serviceClientId() const override { return 3; }

    std::unique_ptr<ClientHelper> createHelper(const ClientPlaces& places) const override;
    std::unique_ptr<ClientConfig> createConfig() const override;
};

} // namespace Torrent::Client
