#pragma once

#include "core/applicationsettings.h"
#include "torrent/client/clientkind.h"
#include "torrent/client/clienttype.h"

namespace MvpCore {

// What choosing a torrent client means for the general settings: the built-in client is used
// exactly when no external one is chosen, and a client that cannot use the local tunnel
// (uTorrent and BitTorrent) is pointed at the server's own proxy.
inline void applyClientChoice(Core::ApplicationSettings::GeneralParams& general,
                              Torrent::Client::ClientType type)
{
    general.useBuiltinClient = type == Torrent::Client::UndefinedClient;
    const Torrent::Client::ClientKind* kind = Torrent::Client::ClientKind::of(type);
    if (kind && !kind->usesTunnel())
        general.useTunnel = false;
}

} // namespace MvpCore
