#pragma once

#include "core/applicationsettings.h"
#include "torrent/client/clienttype.h"

namespace MvpCore {

// What choosing a torrent client means for the general settings: the built-in client is used
// exactly when no external one is chosen, and uTorrent and BitTorrent are pointed at the
// server's own proxy, never at the local tunnel.
inline void applyClientChoice(Core::ApplicationSettings::GeneralParams& general,
                              Torrent::Client::ClientType type)
{
    general.useBuiltinClient = type == Torrent::Client::UndefinedClient;
    if (type == Torrent::Client::UTorrentClient || type == Torrent::Client::BitTorrentClient)
        general.useTunnel = false;
}

} // namespace MvpCore
