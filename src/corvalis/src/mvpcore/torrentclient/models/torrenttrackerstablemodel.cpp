/*
 * Builds the rows of the trackers table for the selected torrent. showTorrent takes the trackers
 * listed in the torrent's metadata, matches each by URL against the live list the session reports,
 * and turns the match's announce results into a status text. Trackers the client left out when it
 * added the torrent follow, each with its reason. The rows go in through replaceContent, and
 * cellText then reads them by row and column.
 */
#include "mvpcore/torrentclient/models/torrenttrackerstablemodel.h"

#include "mvpcore/torrentclient/torrentclient.h"
#include "mvpcore/torrentclient/torrentmetadata.h"
#include "mvpcore/torrentclient/trackerfilter.h"

#include <libtorrent/announce_entry.hpp>
#include <libtorrent/torrent_info.hpp>

#include <algorithm>
#include <exception>

namespace Core {

namespace {

// The state of the tracker's last announce over every local endpoint and protocol: one that
// is under way, then one that failed, then one that went through.
QString announceState(const lt::announce_entry& tracker)
{
    // These are gathered over every endpoint and every info-hash. Each flag is set by any one
    // entry and never cleared.
    bool updating = false;
    bool sent = false;
    QString failure;
    bool failed = false;
    for (const lt::announce_endpoint& endpoint : tracker.endpoints) {
        for (const lt::announce_infohash& hash : endpoint.info_hashes) {
            updating = updating || hash.updating;
            sent = sent || hash.start_sent;
            if (hash.fails > 0) {
                failed = true;
                // The first failing entry with a non-empty error or message supplies the text. A
                // failing entry with neither leaves it empty for a later one to fill.
                if (failure.isEmpty())
                    failure = QString::fromStdString(hash.last_error ? hash.last_error.message() : hash.message);
            }
        }
    }
    // An announce under way outranks a failure, and a failure outranks a success. For example, one
    // entry with start_sent and another with fails 2 reads "Not working".
    if (updating)
        return TorrentTrackersTableModel::tr("Updating...");
    if (failed)
        return failure.isEmpty() ? TorrentTrackersTableModel::tr("Not working")
                                 : TorrentTrackersTableModel::tr("Not working: %1").arg(failure);
    if (sent)
        return TorrentTrackersTableModel::tr("Working");
    return TorrentTrackersTableModel::tr("Not contacted yet");
}

} // namespace

TorrentTrackersTableModel::TorrentTrackersTableModel(QObject* parent)
    : TorrentDetailTableModel(ColumnCount, parent)
{
}

int TorrentTrackersTableModel::rowCount(const QModelIndex& parent) const
{
    // The table is flat: only the invisible root has rows.
    return parent.isValid() ? 0 : int(m_trackers.size());
}

QStringList TorrentTrackersTableModel::columnTitles() const
{
    return {tr("Name"), tr("Status")};
}

void TorrentTrackersTableModel::showTorrent(const lt::torrent_status* selected)
{
    QList<Tracker> trackers;
    // With no selection or no metadata, info stays null and the table empties.
    const std::shared_ptr<const lt::torrent_info> info =
        selected && selected->has_metadata ? selected->torrent_file.lock() : nullptr;
    if (info) {
        std::vector<lt::announce_entry> live;
        // trackers() throws once the handle no longer names a torrent. The live list then stays
        // empty and every tracker reads "Not contacted yet".
        try {
            live = selected->handle.trackers();
        } catch (const std::exception&) {
            live.clear(); // removed since the snapshot
        }
        // Rows follow the metadata's order. A tracker whose exact URL the session does not list
        // has no announce state to show.
        for (const lt::announce_entry& tracker : info->trackers()) {
            const auto state = std::find_if(live.cbegin(), live.cend(),
                                            [&](const lt::announce_entry& entry) { return entry.url == tracker.url; });
            trackers.append({QString::fromStdString(tracker.url),
                             state == live.cend() ? tr("Not contacted yet") : announceState(*state)});
        }
        // Until a refresh has stored a client, the left-out trackers are not listed.
        if (m_client) {
            const QString hash = MvpCore::TorrentMetadata::hashText(selected->info_hashes);
            for (const QString& url : m_client->unusableTrackers(hash))
                trackers.append({url, MvpCore::TrackerFilter::unusableReason(url)});
        }
    }
    // The replacement runs inside this call, so capturing the local list by reference holds.
    replaceContent(int(trackers.size()), true, [&] { m_trackers = trackers; });
}

QVariant TorrentTrackersTableModel::cellText(int row, int column) const
{
    // at() requires a valid row, and views ask only for rows below rowCount.
    const Tracker& tracker = m_trackers.at(row);
    switch (column) {
    case NameColumn:
        return tracker.url;
    case StatusColumn:
        return tracker.status;
    default:
        return unknownColumn(column);
    }
}

} // namespace Core
