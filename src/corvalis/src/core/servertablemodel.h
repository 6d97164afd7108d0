#pragma once

#include <QAbstractTableModel>
#include <QHostAddress>
#include <QList>
#include <QString>

namespace Core {

// The tunnel servers as a two-column table, name and measured latency. The row number is
// the server's identity everywhere else (stored server row, latency meters, menus).
class ServerTableModel : public QAbstractTableModel
{
    Q_OBJECT

public:
    struct ServerInfo
    {
        ServerInfo() = default;
        ServerInfo(const QString& name, int lag, const QString& host, int port, int proxyPort,
                   int maxSessions, const QString& login, const QString& password);

        QString name;
        int lag = -1; // milliseconds; -1: not measured yet or no answer
        QString host;
        int port = 0;
        int proxyPort = 0;
        QString login;
        QString password;
        QHostAddress address;
        int maxSessions = 5;
        QString hostKey;     // as in the server list; empty: trust on first use
        QString exitAddress; // as in the server list; empty: not published
    };

    enum Column { NameColumn = 0, LagColumn = 1 };

    explicit ServerTableModel(QObject* parent = nullptr);

    const QList<ServerInfo>& serverList() const { return m_servers; }
    void addServers(const QList<ServerInfo>& servers);
    void setServer(const ServerInfo& server, int row);
    void clear();
    ServerInfo at(int row) const;

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

private:
    QList<ServerInfo> m_servers;
};

} // namespace Core
