/*
 * Factory for qBittorrent: each call returns a new caller-owned helper built from the given
 * places, and a new default configuration object.
 */
#include "torrent/client/qbittorrentkind.h"

#include "torrent/client/qbittorrenthelper.h"
#include "torrent/client/qbittorrentconfig.h"

namespace Torrent::Client {

std::unique_ptr<ClientHelper> QBittorrentKind::createHelper(const ClientPlaces& places) const
{
    return std::make_unique<QBittorrentHelper>(places);
}

std::unique_ptr<ClientConfig> QBittorrentKind::createConfig() const
{
    return std::make_unique<QBittorrentConfig>();
}

} // namespace Torrent::Client
