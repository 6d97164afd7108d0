/*
 * Shows the peers of the selected torrent. They are fetched from the session through its handle on
 * every refresh and kept in a vector that cells index by row.
 */
#include "mvpcore/torrentclient/models/torrentpeerstablemodel.h"

#include <exception>

namespace Core {

namespace {

// ColumnCount, the last entry, sizes the table; the six columns before it must follow the order of
// columnTitles.
enum Column { AddressColumn, ClientColumn, DownSpeedColumn, UpSpeedColumn, DownloadedColumn, UploadedColumn,
              ColumnCount };

} // namespace

TorrentPeersTableModel::TorrentPeersTableModel(QObject* parent)
    : TorrentDetailTableModel(ColumnCount, parent)
{
}

int TorrentPeersTableModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : int(m_peers.size());
}

QStringList TorrentPeersTableModel::columnTitles() const
{
    return {tr("Address"), tr("Client"), tr("Down Speed"), tr("Up Speed"), tr("Downloaded"), tr("Uploaded")};
}

void TorrentPeersTableModel::showTorrent(const lt::torrent_status* selected)
{
    std::vector<lt::peer_info> peers;
    if (selected) {
        try {
            // The status is a snapshot, so its handle may refer to a torrent that has since been
            // removed; the call then throws, and the table shows no peers.
            selected->handle.get_peer_info(peers);
        } catch (const std::exception&) {
            peers.clear(); // removed since the snapshot
        }
    }
    // A changed peer count resets the model; an equal count only signals changed data.
    replaceContent(int(peers.size()), true, [&] { m_peers = std::move(peers); });
}

QVariant TorrentPeersTableModel::cellText(int row, int column) const
{
    const lt::peer_info& peer = m_peers.at(std::size_t(row));
    switch (column) {
    case AddressColumn:
        return QString::fromStdString(peer.ip.address().to_string());
    case ClientColumn:
        return QString::fromStdString(peer.client);
    case DownSpeedColumn:
        return rateText(peer.down_speed);
    case UpSpeedColumn:
        return rateText(peer.up_speed);
    case DownloadedColumn:
        return hrSize(peer.total_download);
    case UploadedColumn:
        return hrSize(peer.total_upload);
    default:
        return unknownColumn(column);
    }
}

} // namespace Core
