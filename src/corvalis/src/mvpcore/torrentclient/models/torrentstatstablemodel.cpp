/*
 * Shared base of the torrent tables: a fixed column count, display text from the subclass's
 * cellText, formatting of sizes and rates, and the refresh logic. refreshFrom stores the client
 * and runs the subclass's updateContent under the client's mutex. Subclasses install new data
 * through replaceContent, which either resets the model or signals changed cells.
 */
#include "mvpcore/torrentclient/models/torrentstatstablemodel.h"

#include "mvpcore/torrentclient/torrentclient.h"
#include "util/math.h"

#include <QDebug>

namespace Core {

TorrentStatsTableModel::TorrentStatsTableModel(int columns, QObject* parent)
    : QAbstractTableModel(parent),
      m_columns(columns),
      m_units{QStringLiteral("KB"), QStringLiteral("MB"), QStringLiteral("GB"), QStringLiteral("TB"),
              QStringLiteral("PB")}
{
}

int TorrentStatsTableModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : m_columns;
}

QVariant TorrentStatsTableModel::data(const QModelIndex& index, int role) const
{
    // Rows at or past rowCount are refused here, so cellText implementations can index their data
    // by row without checking it themselves.
    if (!index.isValid() || index.row() < 0 || index.column() < 0 || index.row() >= rowCount())
        return QVariant();
    if (role == Qt::TextAlignmentRole)
        return int(Qt::AlignLeft | Qt::AlignVCenter);
    if (role != Qt::DisplayRole)
        return QVariant();
    return cellText(index.row(), index.column());
}

QVariant TorrentStatsTableModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    const QStringList titles = columnTitles();
    // Headers are given only for horizontal display; vertical headers get nothing.
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole || section < 0 || section >= titles.size())
        return QVariant();
    return titles.at(section);
}

QString TorrentStatsTableModel::hrSize(long double value) const
{
    return Util::Math::scaledSize(value, tr("bytes"), m_units);
}

QString TorrentStatsTableModel::rateText(long double bytesPerSecond) const
{
    return hrSize(bytesPerSecond) + tr("/s");
}

QVariant TorrentStatsTableModel::unknownColumn(int column) const
{
    qDebug() << "Column " << column << " not exists in statistics table";
    return QVariant();
}

void TorrentStatsTableModel::refreshFrom(MvpCore::TorrentClient* client)
{
    m_client = client;
    // With no client, content is refreshed without a lock, and each subclass then shows an empty
    // table.
    if (!client) {
        updateContent();
        return;
    }
    QMutexLocker locker(&client->mutex());
    updateContent();
}

void TorrentStatsTableModel::replaceContent(int newRowCount, bool countsRows,
                                            const std::function<void()>& replace)
{
    // Counts are stored plus one: 3 rows store 4, and a later refresh that again has 3 rows takes
    // the dataChanged path instead of a reset.
    if (countsRows && newRowCount + 1 != m_lastRowCount) {
        beginResetModel();
        replace();
        m_lastRowCount = newRowCount + 1;
        endResetModel();
        return;
    }
    replace();
    // The row count is read after replace(), so the range covers the new rows; with no rows, no
    // signal is sent.
    const int rows = rowCount();
    // The range starts at firstChangingColumn, so columns that never change, such as the info
    // table's labels, are not reported.
    if (rows > 0)
        emit dataChanged(index(0, firstChangingColumn()), index(rows - 1, columnCount() - 1));
}

} // namespace Core
