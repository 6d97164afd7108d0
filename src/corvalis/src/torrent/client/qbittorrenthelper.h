#pragma once

#include "torrent/client/programclienthelper.h"

namespace Torrent::Client {

// qBittorrent: the desktop program "qbittorrent" where a display is there, else (or when only
// it is installed) "qbittorrent-nox"; either holds "~/.config/qBittorrent/qBittorrent.conf".
class QBittorrentHelper : public ProgramClientHelper
{
public:
    explicit QBittorrentHelper(const ClientPlaces& places);

protected:
    QStringList programsToStart() const override;
};

} // namespace Torrent::Client
