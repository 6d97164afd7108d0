#pragma once

#include <QCoreApplication>
#include <QString>
#include <QStringList>

#include <string>

namespace libtorrent {
class torrent_info;
struct add_torrent_params;
}

namespace MvpCore {

// Keeps only the trackers that can be reached through the proxy. UDP trackers cannot pass
// an SSH forward, and a SOCKS5 UDP association may send datagrams from the user's own
// address, so only HTTP and HTTPS trackers stay. The ones left out are handed back, so that
// the user can be shown which trackers of a torrent are not used and why.
class TrackerFilter
{
    Q_DECLARE_TR_FUNCTIONS(MvpCore::TrackerFilter)

public:
    static bool isAllowed(const std::string& url);
    // Both return the addresses of the trackers taken out, in the torrent's order.
    static QStringList filter(libtorrent::torrent_info& torrent);
    static QStringList filter(libtorrent::add_torrent_params& params);
    // Why the tracker at `url` is not used, for a tracker that isAllowed() refuses, e.g. "Not
    // used: UDP cannot pass the tunnel".
    static QString unusableReason(const QString& url);
};

} // namespace MvpCore
