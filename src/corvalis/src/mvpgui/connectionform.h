#pragma once

#include "mvpcore/iconnectionview.h"
#include "mvpgui/ui_connectionform.h"

#include <QPointer>
#include <QWidget>

class QAbstractButton;
class QItemSelection;
class QModelIndex;

namespace MvpGui {

// The Connection Settings page: how the tunnel server is chosen (with the server table and
// its latencies), the torrent client Corvalis is linked to, notifications and the launch at
// login. The server combo box and the table's selection follow each other, so a server picked
// in either is the page's current server row.
class ConnectionForm : public QWidget, public MvpCore::IConnectionView
{
    Q_OBJECT

public:
    explicit ConnectionForm(QWidget* parent = nullptr);
    ~ConnectionForm() override;

    void setServerTableModel(QAbstractTableModel* model) override;
    QItemSelectionModel* serverTableConnectionModel() const override;
    MvpCore::ConnectionModel::ServerSelection serverSelection() const override;
    void setServerSelection(MvpCore::ConnectionModel::ServerSelection selection) override;
    int currentServerRow() const override;
    void setCurrentServerRow(int row) override;
    bool serverTableEnabled() const override;
    void setServerTableEnabled(bool enabled) override;
    void setProxyStarted(bool started) override;
    bool launchAtStartup() const override;
    void setLaunchAtStartup(bool launch) override;
    bool showTrayNotifications() const override;
    void setShowTrayNotifications(bool show) override;
    void setClientTypeList(const QList<Torrent::Client::ClientType>& types) override;
    void setSelectedClient(Torrent::Client::ClientType type) override;
    Torrent::Client::ClientType selectedClient() const override;
    void enableServerCombobox() override;
    void setSwarmAddressText(const QString& text) override;
    MvpCore::ConnectionViewSignals* viewSignals() override { return &m_viewSignals; }

protected:
    void showEvent(QShowEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void connectSelectionButtons();
    void processSelectionToggle(bool checked);
    QAbstractButton* clientButton(Torrent::Client::ClientType type) const;

    void initServerTable();
    void fillServersComboBox();
    void renameServers(const QModelIndex& topLeft, const QModelIndex& bottomRight);
    int serverCount() const;
    QString serverName(int row) const;
    void followTableSelection(const QItemSelection& selected);
    void followServersComboBox(int row);

    MvpCore::ConnectionViewSignals m_viewSignals{this};
    Ui_ConnectionForm ui;
    QPointer<QAbstractTableModel> m_serverModel;
    bool m_proxyStarted = false;
};

} // namespace MvpGui
