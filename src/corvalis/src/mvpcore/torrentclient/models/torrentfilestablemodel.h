#pragma once

#include "mvpcore/torrentclient/models/torrentdetailtablemodel.h"

#include <libtorrent/units.hpp>

#include <memory>
#include <vector>

namespace Core {

// The files of the selected torrent (once its metadata is known): path and size. Padding
// files, which only align pieces, are left out.
class TorrentFilesTableModel : public TorrentDetailTableModel
{
    Q_OBJECT

public:
    explicit TorrentFilesTableModel(QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;

protected:
    QStringList columnTitles() const override;
    QVariant cellText(int row, int column) const override;
    void showTorrent(const lt::torrent_status* selected) override;

private:
    std::shared_ptr<const lt::torrent_info> m_info;
    std::vector<lt::file_index_t> m_files;
};

} // namespace Core
