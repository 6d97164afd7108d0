/*
 * Picks the selected row out of the client's current torrent statuses and passes it, or null, to
 * the subclass's showTorrent.
 */
#include "mvpcore/torrentclient/models/torrentdetailtablemodel.h"

#include "mvpcore/torrentclient/torrentclient.h"

namespace Core {

void TorrentDetailTableModel::setStatistics(MvpCore::TorrentClient* client, int pos)
{
    m_currentPos = pos;
    refreshFrom(client);
}

void TorrentDetailTableModel::updateContent()
{
    std::optional<lt::torrent_status> selected;
    if (m_client && m_currentPos >= 0) {
        const QList<lt::torrent_status> rows = m_client->getStatsValues();
        // A row whose handle is invalid counts as no selection, the same as a position past the
        // end.
        if (m_currentPos < rows.size() && rows.at(m_currentPos).handle.is_valid())
            selected = rows.at(m_currentPos);
    }
    showTorrent(selected ? &*selected : nullptr);
}

} // namespace Core
