#pragma once

#include "mvpcore/torrentclient/itorrentproxyprovider.h"

#include <libtorrent/settings_pack.hpp>

namespace MvpCore {

// Every setting of the built-in client's session, for the session's constructor. They must
// all be in place before the session starts: settings applied afterwards would let it open
// listening sockets on every interface and resolve names before the proxy takes effect.
class TorrentSessionSettings
{
public:
    // An unusable endpoint points the session at a port of loopback where nothing listens.
    static lt::settings_pack build(const TorrentProxyEndpoint& proxy);
    // The part of build() that follows the proxy: for a session pointed at its proxy when it
    // may run, and nowhere (an unusable endpoint) while it is paused.
    static lt::settings_pack proxySettings(const TorrentProxyEndpoint& proxy);
};

} // namespace MvpCore
