/*
 * Lists every torrent from the client's status snapshot, one row each, in seven columns.
 * updateContent copies the snapshot and empties the tracker-count cache, and cellText derives each
 * cell from the stored status. Only the tracker count of a torrent without metadata goes back to
 * the session through its handle, and that count is cached per row until the next refresh.
 */
#include "mvpcore/torrentclient/models/torrentstablemodel.h"

#include "mvpcore/torrentclient/torrentclient.h"

#include <libtorrent/torrent_info.hpp>

#include <exception>

namespace Core {

namespace {

enum Column { NameColumn, SizeColumn, ProgressColumn, DownSpeedColumn, UpSpeedColumn, TrackersColumn,
              PeersColumn, ColumnCount };

} // namespace

TorrentsTableModel::TorrentsTableModel(QObject* parent)
    : TorrentStatsTableModel(ColumnCount, parent)
{
}

int TorrentsTableModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : int(m_rows.size());
}

QStringList TorrentsTableModel::columnTitles() const
{
    return {tr("Name"), tr("Size"), tr("Progress"), tr("Down Speed"), tr("Up Speed"), tr("Trackers"),
            tr("Peers")};
}

void TorrentsTableModel::setStatistics(MvpCore::TorrentClient* client)
{
    refreshFrom(client);
}

void TorrentsTableModel::updateContent()
{
    // Without a client the table empties.
    const QList<lt::torrent_status> rows = m_client ? m_client->getStatsValues() : QList<lt::torrent_status>();
    replaceContent(int(rows.size()), true, [&] {
        m_rows = rows;
        // Cached counts are keyed by row, so they must be dropped whenever the rows are replaced.
        m_trackerCounts.clear();
    });
}

QVariant TorrentsTableModel::cellText(int row, int column) const
{
    const lt::torrent_status& status = m_rows.at(row);
    switch (column) {
    case NameColumn:
        return QString::fromStdString(status.name);
    case SizeColumn: {
        const std::shared_ptr<const lt::torrent_info> info = status.torrent_file.lock();
        // The size stays empty until the metadata is known.
        return status.has_metadata && info ? hrSize(info->total_size()) : QString();
    }
    case ProgressColumn:
        return progressText(status.progress_ppm);
    case DownSpeedColumn:
        return rateText(status.download_rate);
    case UpSpeedColumn:
        return rateText(status.upload_rate);
    case TrackersColumn: {
        const int count = trackerCount(row);
        return count < 0 ? QString() : QString::number(count);
    }
    case PeersColumn:
        return QString::number(status.num_peers);
    default:
        return unknownColumn(column);
    }
}

// Integer division truncates: 999999 ppm gives "99%", and only 1000000 gives "100%".
QString TorrentsTableModel::progressText(int progressPpm)
{
    // Parts per million: whole percents without the rounding of a float.
    return QString::number(progressPpm / 10000) + QLatin1Char('%');
}

// Returns -1 when the session cannot be asked, and the cell then shows empty.
int TorrentsTableModel::trackerCount(int row) const
{
    const lt::torrent_status& status = m_rows.at(row);
    // The metadata lists the torrent's trackers: no need to ask the session.
    if (const std::shared_ptr<const lt::torrent_info> info = status.torrent_file.lock())
        return int(info->trackers().size());
    const auto cached = m_trackerCounts.constFind(row);
    if (cached != m_trackerCounts.cend())
        return cached.value();
    // -1 stays if the handle call throws.
    int count = -1;
    try {
        count = int(status.handle.trackers().size());
    } catch (const std::exception&) {
        // removed since the snapshot: the cell stays empty
    }
    // A failure is cached too, so a removed torrent is asked about at most once per refresh.
    m_trackerCounts.insert(row, count);
    return count;
}

} // namespace Core
