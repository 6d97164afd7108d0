/*
 * Builds Deluge's process helper and its core.conf handler whenever ClientKind asks for them.
 */
#include "torrent/client/delugekind.h"

#include "torrent/client/delugehelper.h"
#include "torrent/client/delugeconfig.h"

namespace Torrent::Client {

std::unique_ptr<ClientHelper> DelugeKind::createHelper(const ClientPlaces& places) const
{
    return std::make_unique<DelugeHelper>(places);
}

std::unique_ptr<ClientConfig> DelugeKind::createConfig() const
{
    return std::make_unique<DelugeConfig>();
}

} // namespace Torrent::Client
