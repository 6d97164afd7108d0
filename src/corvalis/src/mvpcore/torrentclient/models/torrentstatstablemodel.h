#pragma once

#include <QAbstractTableModel>
#include <QStringList>

#include <functional>

namespace MvpCore {
class TorrentClient;
}

namespace Core {

// What the five torrent tables share: read-only cells, left-aligned text, human-readable
// sizes, and a refresh that either resets the model (the number of rows changed) or
// announces every cell as changed.
//
// Each refresh takes one snapshot of the session's statistics, and every cell until the
// next refresh reads that snapshot: a refresh costs time linear in the number of torrents,
// and a torrent removed between a refresh and a paint keeps its last values until the next
// refresh.
class TorrentStatsTableModel : public QAbstractTableModel
{
    Q_OBJECT

public:
    TorrentStatsTableModel(int columns, QObject* parent);

    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation,
                        int role = Qt::DisplayRole) const override;

    // "0 bytes", "1023 bytes", "1.00 KB", "1.50 KB", "5.00 GB"; "PB" at most.
    QString hrSize(long double value) const;

    // Takes a fresh snapshot from the client and tells the views.
    virtual void updateContent() = 0;

protected:
    virtual QStringList columnTitles() const = 0;
    // The text of a cell inside the snapshot; an invalid value for an unknown column.
    virtual QVariant cellText(int row, int column) const = 0;
    // The first column whose cells change with the statistics.
    virtual int firstChangingColumn() const { return 0; }

    // Installs new content through `replace`. When `countsRows` and the number of rows
    // differs from the last refresh, the model is reset around the replacement; otherwise
    // the views are told that every cell changed.
    void replaceContent(int newRowCount, bool countsRows, const std::function<void()>& replace);
    // Stores the client and runs updateContent() under the client's lock.
    void refreshFrom(MvpCore::TorrentClient* client);
    QVariant unknownColumn(int column) const;
    QString rateText(long double bytesPerSecond) const;

    MvpCore::TorrentClient* m_client = nullptr;

private:
    const int m_columns;
    QStringList m_units;
    int m_lastRowCount = 1; // rows at the last refresh, plus one
};

} // namespace Core
