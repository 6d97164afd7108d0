#pragma once

#include "mvpcore/torrentclient/models/torrentstatstablemodel.h"

#include <libtorrent/torrent_status.hpp>

#include <QHash>
#include <QList>

namespace Core {

// All torrents of the session, one row each, in the client's row order: name, size,
// progress, speeds, number of trackers and of peers.
class TorrentsTableModel : public TorrentStatsTableModel
{
    Q_OBJECT

public:
    explicit TorrentsTableModel(QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    // Stores the client and refreshes under its lock.
    void setStatistics(MvpCore::TorrentClient* client);
    void updateContent() override;

    // Whole percents, truncated: 999000 parts per million is "99%".
    static QString progressText(int progressPpm);

protected:
    QStringList columnTitles() const override;
    QVariant cellText(int row, int column) const override;

private:
    int trackerCount(int row) const;

    QList<lt::torrent_status> m_rows;
    // Torrents without metadata yet: asked of the session only for the rows a view shows,
    // once per refresh.
    mutable QHash<int, int> m_trackerCounts;
};

} // namespace Core
