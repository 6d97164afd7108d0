#pragma once

#include "torrent/client/clientconfig.h"
#include "torrent/client/clienthelper.h"
#include "torrent/client/clientplaces.h"

#include <memory>

namespace Torrent::Client {

// Makes the helper and the configuration object of a client type (through its ClientKind);
// none for an unknown type.
class ClientCreator
{
public:
    static std::unique_ptr<ClientHelper> createClientHelper(int type, const ClientPlaces& places);
    static std::unique_ptr<ClientConfig> createClientConfig(int type);
};

} // namespace Torrent::Client
