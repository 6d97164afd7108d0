#pragma once

#include "mvpcore/torrentclient/models/torrentstatstablemodel.h"

#include <libtorrent/torrent_status.hpp>

#include <optional>

namespace Core {

// A table about the torrent selected in the torrents list: empty without a client, without
// a selection, or when the selected row is past the torrents.
class TorrentDetailTableModel : public TorrentStatsTableModel
{
    Q_OBJECT

public:
    using TorrentStatsTableModel::TorrentStatsTableModel;

    // Stores the selected row (-1: none) and the client, then refreshes under the client's lock.
    void setStatistics(MvpCore::TorrentClient* client, int pos);
    void updateContent() override;

protected:
    // Builds the content for the selected torrent (null: nothing selected) and installs it
    // with replaceContent().
    virtual void showTorrent(const lt::torrent_status* selected) = 0;

    int m_currentPos = -1;
};

} // namespace Core
