/*
 * A table of strings whose column count comes from the fixed headers and row count from the stored
 * rows. refresh() replaces the rows and tells views either by a reset or by one change notice.
 */
#include "support/stringtablemodel.h"

namespace TestSupport {

StringTableModel::StringTableModel(const QStringList& headers, QObject* parent)
    : QAbstractTableModel(parent)
    , m_headers(headers)
{
}

StringTableModel::~StringTableModel() = default;

void StringTableModel::refresh(const QList<QStringList>& rows)
{
    // A different row count would need inserts or removals, so the whole model is reset.
    if (rows.size() != m_rows.size()) {
        beginResetModel();
        m_rows = rows;
        endResetModel();
        return;
    }
    m_rows = rows;
    // With no rows or no columns, index() would be invalid, so no notice is sent. Otherwise one
    // notice spans (0,0) to the last cell.
    if (!m_rows.isEmpty() && !m_headers.isEmpty())
        emit dataChanged(index(0, 0), index(rowCount() - 1, columnCount() - 1));
}

int StringTableModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : int(m_rows.size());
}

int StringTableModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : int(m_headers.size());
}

QVariant StringTableModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= m_rows.size() || index.column() >= m_headers.size())
        return QVariant();
    if (role == Qt::DisplayRole)
        return m_rows.at(index.row()).value(index.column());
    if (role == Qt::TextAlignmentRole)
        return int(Qt::AlignLeft | Qt::AlignVCenter);
    return QVariant();
}

QVariant StringTableModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation == Qt::Horizontal && role == Qt::DisplayRole)
        return m_headers.value(section);
    return QVariant();
}

} // namespace TestSupport
