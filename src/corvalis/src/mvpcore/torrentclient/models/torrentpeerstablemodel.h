#pragma once

#include "mvpcore/torrentclient/models/torrentdetailtablemodel.h"

#include <libtorrent/peer_info.hpp>

#include <vector>

namespace Core {

// The peers of the selected torrent, asked of the session once per refresh: address,
// client, speeds and bytes exchanged.
class TorrentPeersTableModel : public TorrentDetailTableModel
{
    Q_OBJECT

public:
    explicit TorrentPeersTableModel(QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;

protected:
    QStringList columnTitles() const override;
    QVariant cellText(int row, int column) const override;
    void showTorrent(const lt::torrent_status* selected) override;

private:
    std::vector<lt::peer_info> m_peers;
};

} // namespace Core
