#pragma once

#include "mvpcore/torrentclient/models/torrentdetailtablemodel.h"

#include <QList>
#include <QString>

namespace Core {

// The trackers listed in the selected torrent's metadata, by address, with what became of
// them: the trackers the session uses with the state of their last announce, then the ones
// it never contacts because they cannot pass the tunnel, with the reason.
class TorrentTrackersTableModel : public TorrentDetailTableModel
{
    Q_OBJECT

public:
    enum Column { NameColumn, StatusColumn, ColumnCount };

    explicit TorrentTrackersTableModel(QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;

protected:
    QStringList columnTitles() const override;
    QVariant cellText(int row, int column) const override;
    void showTorrent(const lt::torrent_status* selected) override;

private:
    struct Tracker
    {
        QString url;
        QString status;
    };

    QList<Tracker> m_trackers;
};

} // namespace Core
