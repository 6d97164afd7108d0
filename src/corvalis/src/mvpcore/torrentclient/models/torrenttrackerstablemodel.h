#pragma once

#include "mvpcore/torrentclient/models/torrentdetailtablemodel.h"

#include <QStringList>

namespace Core {

// The trackers listed in the selected torrent's metadata, by address.
class TorrentTrackersTableModel : public TorrentDetailTableModel
{
    Q_OBJECT

public:
    explicit TorrentTrackersTableModel(QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;

protected:
    QStringList columnTitles() const override;
    QVariant cellText(int row, int column) const override;
    void showTorrent(const lt::torrent_status* selected) override;

private:
    QStringList m_urls;
};

} // namespace Core
