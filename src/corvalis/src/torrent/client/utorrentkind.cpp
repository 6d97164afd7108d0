/*
 * Factory for uTorrent: the helper is given only places.appConfigDirPath, so it falls back to its
 * default initial settings file.
 */
#include "torrent/client/utorrentkind.h"

#include "torrent/client/utorrenthelper.h"
#include "torrent/client/utorrentconfig.h"

namespace Torrent::Client {

std::unique_ptr<ClientHelper> UTorrentKind::createHelper(const ClientPlaces& places) const
{
    return std::make_unique<UTorrentHelper>(places.appConfigDirPath);
}

std::unique_ptr<ClientConfig> UTorrentKind::createConfig() const
{
    return std::make_unique<UTorrentConfig>();
}

} // namespace Torrent::Client
