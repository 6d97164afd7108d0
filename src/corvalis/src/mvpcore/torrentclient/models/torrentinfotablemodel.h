#pragma once

#include "mvpcore/torrentclient/models/torrentdetailtablemodel.h"

#include <memory>
#include <optional>

namespace Core {

// Seven labelled facts about the selected torrent: name, size, comment, error message,
// bytes received and sent, state.
class TorrentInfoTableModel : public TorrentDetailTableModel
{
    Q_OBJECT

public:
    explicit TorrentInfoTableModel(QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    // The name of a torrent_status state value; empty for an unknown value.
    QString stateName(int state) const;

protected:
    QStringList columnTitles() const override;
    QVariant cellText(int row, int column) const override;
    int firstChangingColumn() const override { return 1; }
    void showTorrent(const lt::torrent_status* selected) override;

private:
    QString value(int row) const;

    std::optional<lt::torrent_status> m_torrent;
    std::shared_ptr<const lt::torrent_info> m_info;
};

} // namespace Core
