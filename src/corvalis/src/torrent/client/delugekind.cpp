#include "torrent/client/delugekind.h"

#include "torrent/client/delugehelper.h"
#include "torrent/client/delugeconfig.h"

#include <QCoreApplication>

namespace Torrent::Client {

QString DelugeKind::caution() const
{
    return QCoreApplication::translate("Torrent::Client::DelugeKind",
                                       "As it starts, before its settings apply, Deluge asks your router to "
                                       "forward a port (UPnP, NAT-PMP) and looks up its DHT routers: a few packets "
                                       "outside the tunnel, none of your torrents. For none at all, use qBittorrent "
                                       "or the built-in client.");
}

std::unique_ptr<ClientHelper> DelugeKind::createHelper(const ClientPlaces& places) const
{
    return std::make_unique<DelugeHelper>(places);
}

std::unique_ptr<ClientConfig> DelugeKind::createConfig() const
{
    return std::make_unique<DelugeConfig>();
}

} // namespace Torrent::Client
