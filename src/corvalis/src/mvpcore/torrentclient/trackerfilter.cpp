#include "mvpcore/torrentclient/trackerfilter.h"

#include "mvpcore/torrentclient/loggedurl.h"

#include <libtorrent/add_torrent_params.hpp>
#include <libtorrent/torrent_info.hpp>

#include <QDebug>

#include <vector>

namespace MvpCore {

namespace {

void logRemoval(const std::string& url, const std::string& torrentName)
{
    qInfo("Tracker %s of %s left out: only HTTP and HTTPS trackers can be reached through the proxy",
          qPrintable(LoggedUrl::of(url)), torrentName.c_str());
}

} // namespace

bool TrackerFilter::isAllowed(const std::string& url)
{
    const QString scheme = QString::fromStdString(url.substr(0, url.find(':'))).toLower();
    return url.find(':') != std::string::npos
        && (scheme == QLatin1String("http") || scheme == QLatin1String("https"));
}

int TrackerFilter::filter(lt::torrent_info& torrent)
{
    const std::vector<lt::announce_entry> trackers = torrent.trackers();
    int removed = 0;
    torrent.clear_trackers();
    for (const lt::announce_entry& tracker : trackers) {
        if (isAllowed(tracker.url)) {
            torrent.add_tracker(tracker.url, tracker.tier,
                                lt::announce_entry::tracker_source(tracker.source));
        } else {
            logRemoval(tracker.url, torrent.name());
            ++removed;
        }
    }
    return removed;
}

int TrackerFilter::filter(lt::add_torrent_params& params)
{
    std::vector<std::string> trackers;
    std::vector<int> tiers;
    int removed = 0;
    int tier = 0;
    for (std::size_t i = 0; i < params.trackers.size(); ++i) {
        // A missing tier means the tier of the tracker before.
        if (i < params.tracker_tiers.size())
            tier = params.tracker_tiers[i];
        if (isAllowed(params.trackers[i])) {
            trackers.push_back(params.trackers[i]);
            tiers.push_back(tier);
        } else {
            logRemoval(params.trackers[i], params.name);
            ++removed;
        }
    }
    params.trackers = std::move(trackers);
    params.tracker_tiers = std::move(tiers);
    return removed;
}

} // namespace MvpCore
