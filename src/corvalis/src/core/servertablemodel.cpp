/*
 * Keeps the server list as a flat Qt table model with two columns, the name and a latency text,
 * built over one QList that every mutator changes. addServers and clear reset the whole model.
 * setServer replaces one row in place and announces the change. at hands out copies of rows, with
 * a default record for a bad row, so callers never hold a reference into the list.
 */
#include "core/servertablemodel.h"

#include <QDebug>

namespace Core {

// Fields that are not parameters (address, hostKey, exitAddress) keep their in-class defaults. The
// initializers follow the declaration order, which is why maxSessions comes last.
ServerTableModel::ServerInfo::ServerInfo(const QString& name, int lag, const QString& host, int port,
                                         int proxyPort, int maxSessions, const QString& login,
                                         const QString& password)
    : name(name)
    , lag(lag)
    , host(host)
    , port(port)
    , proxyPort(proxyPort)
    , login(login)
    , password(password)
    , maxSessions(maxSessions)
{
}

ServerTableModel::ServerTableModel(QObject* parent)
    : QAbstractTableModel(parent)
{
}

void ServerTableModel::addServers(const QList<ServerInfo>& servers)
{
    // A reset rather than a row insertion: every attached view drops its indexes and rereads all
    // rows, even when the list only grows.
    beginResetModel();
    m_servers += servers;
    endResetModel();
}

void ServerTableModel::setServer(const ServerInfo& server, int row)
{
    // A bad row leaves the list unchanged and emits no signal.
    if (row < 0 || row >= m_servers.size()) {
        qWarning() << "ServerTableModel: index" << row << "is unavailable";
        return;
    }
    m_servers[row] = server;
    // Every row, as the views that follow this model expect.
    emit dataChanged(index(0, NameColumn), index(int(m_servers.size()) - 1, LagColumn));
}

void ServerTableModel::clear()
{
    beginResetModel();
    m_servers.clear();
    endResetModel();
}

ServerTableModel::ServerInfo ServerTableModel::at(int row) const
{
    if (row < 0 || row >= m_servers.size()) {
        qWarning().noquote() << QStringLiteral("server index is out of range; index = %1; size = %2")
                                    .arg(row).arg(m_servers.size());
        // For example, row 3 of a two-row list gives this default: an empty name, lag -1, port 0
        // and maxSessions 5.
        return ServerInfo();
    }
    return m_servers.at(row);
}

int ServerTableModel::rowCount(const QModelIndex& parent) const
{
    // A flat table: only the invisible root has children, so a valid parent gets no rows or
    // columns.
    return parent.isValid() ? 0 : int(m_servers.size());
}

int ServerTableModel::columnCount(const QModelIndex& parent) const
{
    // Two columns, matching NameColumn and LagColumn.
    return parent.isValid() ? 0 : 2;
}

QVariant ServerTableModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= m_servers.size() || index.column() < 0)
        return QVariant();
    const ServerInfo& server = m_servers.at(index.row());
    switch (role) {
    case Qt::DisplayRole:
        if (index.column() == NameColumn)
            return server.name;
        if (index.column() == LagColumn)
            return server.lag == -1 ? tr("inaccessible") : tr("%1ms").arg(server.lag);
        qWarning() << "Column" << index.column() << "not exists in server table data";
        return QVariant();
    case Qt::TextAlignmentRole:
        // The same alignment for every cell, whatever its row or column.
        return int(Qt::AlignLeft | Qt::AlignVCenter);
    case Qt::ToolTipRole:
        return index.column() == LagColumn ? QVariant(tr("Connection time")) : QVariant();
    default:
        return QVariant();
    }
}

QVariant ServerTableModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    // Rows have no header text. Only the two horizontal sections have titles, and only the lag
    // section has a tool tip.
    if (orientation != Qt::Horizontal)
        return QVariant();
    if (role == Qt::DisplayRole) {
        if (section == NameColumn)
            return tr("Server");
        if (section == LagColumn)
            return tr("Ping");
        qWarning().noquote() << QStringLiteral("Unknown section in server table; section #%1").arg(section);
        return QVariant();
    }
    if (role == Qt::ToolTipRole && section == LagColumn)
        return tr("Connection time");
    return QVariant();
}

} // namespace Core
