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
    static lt::settings_pack build(const TorrentProxyEndpoint& proxy);
};

} // namespace MvpCore
