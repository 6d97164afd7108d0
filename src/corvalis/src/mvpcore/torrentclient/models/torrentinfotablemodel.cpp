/*
 * Shows seven fixed label/value rows for the selected torrent. showTorrent copies the status and,
 * once metadata exists, keeps the torrent_info. cellText builds each cell from these copies.
 * Column 0 holds the translated labels and column 1 the values, which are empty when nothing is
 * selected.
 */
#include "mvpcore/torrentclient/models/torrentinfotablemodel.h"

#include <libtorrent/torrent_info.hpp>

#include <QDebug>

namespace Core {

namespace {

// RowCount is the number of rows, not a row itself; the order must match the labels listed in
// cellText.
enum Row { NameRow, SizeRow, InformationRow, MessageRow, DownloadedRow, UploadedRow, StatusRow, RowCount };

} // namespace

TorrentInfoTableModel::TorrentInfoTableModel(QObject* parent)
    : TorrentDetailTableModel(2, parent)
{
}

int TorrentInfoTableModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : RowCount;
}

QStringList TorrentInfoTableModel::columnTitles() const
{
    return {tr("Name"), tr("Value")};
}

// A value outside 0 to 7 yields an empty string.
QString TorrentInfoTableModel::stateName(int state) const
{
    switch (state) {
    case 0: return tr("queued_for_checking");
    case 1: return tr("checking_files");
    case 2: return tr("downloading_metadata");
    case 3: return tr("downloading");
    case 4: return tr("finished");
    case 5: return tr("seeding");
    case 6: return tr("allocating");
    case 7: return tr("checking_resume_data");
    default: return QString();
    }
}

void TorrentInfoTableModel::showTorrent(const lt::torrent_status* selected)
{
    // Always seven rows: the views are only told that the values changed.
    replaceContent(RowCount, false, [&] {
        // Clearing first means that a null selection, or a torrent without metadata, keeps nothing
        // from the previous torrent.
        m_torrent.reset();
        m_info.reset();
        if (selected) {
            m_torrent = *selected;
            if (selected->has_metadata)
                m_info = selected->torrent_file.lock();
        }
    });
}

QVariant TorrentInfoTableModel::cellText(int row, int column) const
{
    if (column == 0) {
        const QStringList labels{tr("Name"), tr("Size"), tr("Information"), tr("Message"), tr("Downloaded"),
                                 tr("Uploaded"), tr("Status")};
        // labels.value gives an empty string for a row outside the seven.
        return labels.value(row);
    }
    if (column != 1)
        return unknownColumn(column);
    if (row >= RowCount) {
        qDebug() << "Column " << row << " not exists in statistics table";
        return QVariant();
    }
    return value(row);
}

QString TorrentInfoTableModel::value(int row) const
{
    // With no selected torrent every value cell is empty, while the labels stay.
    if (!m_torrent)
        return QString();
    const lt::torrent_status& status = *m_torrent;
    switch (row) {
    case NameRow:
        return QString::fromStdString(status.name);
    case SizeRow:
        return m_info ? hrSize(m_info->total_size()) : QString();
    case InformationRow:
        return m_info ? QString::fromStdString(m_info->comment()) : QString();
    case MessageRow:
        // An error code that is not set shows nothing; a set one shows its message text.
        return status.errc ? QString::fromStdString(status.errc.message()) : QString();
    case DownloadedRow:
        return hrSize(status.total_download);
    case UploadedRow:
        return hrSize(status.total_upload);
    case StatusRow:
        // The state is converted to int for stateName; for example, 3 gives "downloading".
        return stateName(int(status.state));
    default:
        return QString();
    }
}

} // namespace Core
