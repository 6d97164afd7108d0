/*
 * Strips from a torrent every tracker whose URL scheme is not http or https, whether the torrent
 * arrives as parsed metadata or as add parameters. Both filters test each URL with isAllowed(),
 * which reads the scheme through schemeOf(). Each tracker left out is logged and returned, in the
 * order the torrent listed it. unusableReason() reads the scheme the same way to tell text with no
 * scheme apart from a scheme that is refused.
 */
#include "mvpcore/torrentclient/trackerfilter.h"

#include "mvpcore/torrentclient/loggedurl.h"

#include <libtorrent/add_torrent_params.hpp>
#include <libtorrent/torrent_info.hpp>

#include <QDebug>
#include <QRegularExpression>

#include <vector>

namespace MvpCore {

namespace {

void logRemoval(const std::string& url, const std::string& torrentName)
{
    qInfo("Tracker %s of %s left out: only HTTP and HTTPS trackers can be reached through the proxy",
          qPrintable(LoggedUrl::of(url)), torrentName.c_str());
}

// The scheme of a URL in lower case; empty when the text has none (RFC 3986: a letter, then
// letters, digits, "+", "-" or ".", before the first colon).
QString schemeOf(const QString& url)
{
    static const QRegularExpression scheme(QStringLiteral("^([A-Za-z][A-Za-z0-9+.-]*):"));
    const QRegularExpressionMatch match = scheme.match(url);
    return match.hasMatch() ? match.captured(1).toLower() : QString();
}

} // namespace

bool TrackerFilter::isAllowed(const std::string& url)
{
    const QString scheme = schemeOf(QString::fromStdString(url));
    return scheme == QLatin1String("http") || scheme == QLatin1String("https");
}

QString TrackerFilter::unusableReason(const QString& url)
{
    const QString scheme = schemeOf(url);
    if (scheme.isEmpty())
        return tr("Not used: not a tracker address");
    // The scheme is upper-cased for the message, e.g. "udp" becomes "UDP".
    return tr("Not used: %1 cannot pass the tunnel").arg(scheme.toUpper());
}

QStringList TrackerFilter::filter(lt::torrent_info& torrent)
{
    // A copy, taken before clear_trackers() empties the list being walked.
    const std::vector<lt::announce_entry> trackers = torrent.trackers();
    QStringList removed;
    torrent.clear_trackers();
    for (const lt::announce_entry& tracker : trackers) {
        if (isAllowed(tracker.url)) {
            // Each kept tracker is added back with its own tier and source, so the kept ones keep
            // their order and grouping.
            torrent.add_tracker(tracker.url, tracker.tier,
                                lt::announce_entry::tracker_source(tracker.source));
        } else {
            logRemoval(tracker.url, torrent.name());
            removed << QString::fromStdString(tracker.url);
        }
    }
    return removed;
}

QStringList TrackerFilter::filter(lt::add_torrent_params& params)
{
    std::vector<std::string> trackers;
    std::vector<int> tiers;
    QStringList removed;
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
            removed << QString::fromStdString(params.trackers[i]);
        }
    }
    // Both vectors are replaced together, so tracker_tiers ends with exactly one entry per kept
    // tracker, even when the incoming tiers were fewer than the trackers.
    params.trackers = std::move(trackers);
    params.tracker_tiers = std::move(tiers);
    return removed;
}

} // namespace MvpCore
