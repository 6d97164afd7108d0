/*
 * Lists the non-padding files of the selected torrent from its metadata. Cells read path and size
 * through the kept torrent_info, using the stored file index for each row.
 */
#include "mvpcore/torrentclient/models/torrentfilestablemodel.h"

#include <libtorrent/torrent_info.hpp>

namespace Core {

TorrentFilesTableModel::TorrentFilesTableModel(QObject* parent)
    : TorrentDetailTableModel(2, parent)
{
}

int TorrentFilesTableModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : int(m_files.size());
}

QStringList TorrentFilesTableModel::columnTitles() const
{
    return {tr("Name"), tr("Size")};
}

void TorrentFilesTableModel::showTorrent(const lt::torrent_status* selected)
{
    std::shared_ptr<const lt::torrent_info> info;
    std::vector<lt::file_index_t> files;
    if (selected && selected->has_metadata)
        info = selected->torrent_file.lock();
    if (info) {
        const lt::file_storage& storage = info->files();
        for (const lt::file_index_t file : storage.file_range()) {
            if (!storage.pad_file_at(file))
                files.push_back(file);
        }
    }
    // Every refresh counts rows: a different file count resets the model, while an equal count
    // only signals changed data.
    replaceContent(int(files.size()), true, [&] {
        m_info = std::move(info);
        m_files = std::move(files);
    });
}

QVariant TorrentFilesTableModel::cellText(int row, int column) const
{
    // row is within m_files because data() has already checked it against rowCount.
    const lt::file_index_t file = m_files.at(std::size_t(row));
    switch (column) {
    case 0:
        return QString::fromStdString(m_info->files().file_path(file));
    case 1:
        return hrSize(m_info->files().file_size(file));
    default:
        return unknownColumn(column);
    }
}

} // namespace Core
