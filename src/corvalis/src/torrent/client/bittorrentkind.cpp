/*
 * Makes the BitTorrent helper and settings object that ClientKind hands out for this client type.
 */
#include "torrent/client/bittorrentkind.h"

#include "torrent/client/bittorrenthelper.h"
#include "torrent/client/bittorrentconfig.h"

namespace Torrent::Client {

std::unique_ptr<ClientHelper> BitTorrentKind::createHelper(const ClientPlaces& places) const
{
    // Only appConfigDirPath reaches the helper; the places' programFolders are dropped.
    return std::make_unique<BitTorrentHelper>(places.appConfigDirPath);
}

std::unique_ptr<ClientConfig> BitTorrentKind::createConfig() const
{
    return std::make_unique<BitTorrentConfig>();
}

} // namespace Torrent::Client
