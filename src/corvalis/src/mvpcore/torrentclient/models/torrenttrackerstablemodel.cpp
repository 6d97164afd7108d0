#include "mvpcore/torrentclient/models/torrenttrackerstablemodel.h"

#include <libtorrent/torrent_info.hpp>

namespace Core {

TorrentTrackersTableModel::TorrentTrackersTableModel(QObject* parent)
    : TorrentDetailTableModel(1, parent)
{
}

int TorrentTrackersTableModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : int(m_urls.size());
}

QStringList TorrentTrackersTableModel::columnTitles() const
{
    return {tr("Name")};
}

void TorrentTrackersTableModel::showTorrent(const lt::torrent_status* selected)
{
    QStringList urls;
    const std::shared_ptr<const lt::torrent_info> info =
        selected && selected->has_metadata ? selected->torrent_file.lock() : nullptr;
    if (info) {
        for (const lt::announce_entry& tracker : info->trackers())
            urls.append(QString::fromStdString(tracker.url));
    }
    replaceContent(int(urls.size()), true, [&] { m_urls = urls; });
}

QVariant TorrentTrackersTableModel::cellText(int row, int column) const
{
    if (column != 0)
        return unknownColumn(column);
    return m_urls.at(row);
}

} // namespace Core
