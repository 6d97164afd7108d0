#pragma once

#include <QString>

#include <string>

namespace libtorrent {
class torrent_info;
struct add_torrent_params;
}

namespace MvpCore {

// Keeps only the trackers that can be reached through the proxy. UDP trackers cannot pass
// an SSH forward, and a SOCKS5 UDP association may send datagrams from the user's own
// address, so only HTTP and HTTPS trackers stay. Each removal is logged once, when the
// torrent is added.
class TrackerFilter
{
public:
    static bool isAllowed(const std::string& url);
    // Returns how many trackers were removed.
    static int filter(libtorrent::torrent_info& torrent);
    static int filter(libtorrent::add_torrent_params& params);
};

} // namespace MvpCore
