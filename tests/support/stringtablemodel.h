#pragma once

#include <QAbstractTableModel>
#include <QList>
#include <QStringList>

namespace TestSupport {

// A read-only table of texts with fixed column titles, standing in for the torrent engine's
// table models: refresh() behaves as their statistics refresh does, a reset when the number of
// rows changes and a change notice over every cell otherwise.
class StringTableModel : public QAbstractTableModel
{
    Q_OBJECT

public:
    explicit StringTableModel(const QStringList& headers, QObject* parent = nullptr);
    ~StringTableModel() override;

    void refresh(const QList<QStringList>& rows);
    const QList<QStringList>& rows() const { return m_rows; }

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation,
                        int role = Qt::DisplayRole) const override;

private:
    QStringList m_headers;
    QList<QStringList> m_rows;
};

} // namespace TestSupport
