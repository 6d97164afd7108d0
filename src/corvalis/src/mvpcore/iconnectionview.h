#pragma once

#include "mvpcore/connectionmodel.h"
#include "mvpcore/viewsignals.h"
#include "torrent/client/clienttype.h"

#include <QList>

class QAbstractTableModel;
class QItemSelectionModel;

namespace MvpCore {

// The signals of an IConnectionView (see ViewSignals).
class ConnectionViewSignals : public ViewSignals
{
    Q_OBJECT

public:
    using ViewSignals::ViewSignals;

signals:
    // The page has no controls for these two; they exist for other platforms' pages.
    void refreshServersTriggered();
    void addFirewallExceptionTriggered();
    void cancelPressed();
    void applyPressed();
    // The page was shown; its presenter shows the model's values anew.
    void showEventReceived();
};

// The Connection Settings page as its presenter (ConnectionPresenter) sees it: how the server
// is chosen, the server table, the torrent client, and the two switches.
class IConnectionView
{
public:
    // Shows the table (the view never owns it) and offers its server names for the manual
    // choice, in table order.
    virtual void setServerTableModel(QAbstractTableModel* model) = 0;
    // The selection of the server table; null before a table model was set.
    virtual QItemSelectionModel* serverTableConnectionModel() const = 0;
    virtual ConnectionModel::ServerSelection serverSelection() const = 0;
    virtual void setServerSelection(ConnectionModel::ServerSelection selection) = 0;
    // The row of the manually chosen server; -1 while none is chosen.
    virtual int currentServerRow() const = 0;
    // A row outside the table is logged and selects nothing.
    virtual void setCurrentServerRow(int row) = 0;
    virtual bool serverTableEnabled() const = 0;
    virtual void setServerTableEnabled(bool enabled) = 0;
    // While the tunnel runs, a server asked for at start-up can no longer be picked here.
    virtual void setProxyStarted(bool started) = 0;
    virtual bool launchAtStartup() const = 0;
    virtual void setLaunchAtStartup(bool launch) = 0;
    virtual bool showTrayNotifications() const = 0;
    virtual void setShowTrayNotifications(bool show) = 0;
    // The installed external clients; the choice of any other is disabled.
    virtual void setClientTypeList(const QList<Torrent::Client::ClientType>& types) = 0;
    // UndefinedClient (0) stands for the built-in client.
    virtual void setSelectedClient(Torrent::Client::ClientType type) = 0;
    virtual Torrent::Client::ClientType selectedClient() const = 0;
    virtual void enableServerCombobox() = 0;
    // Where the swarm sees the user (ConnectionStateText::swarmAddress()); empty: nothing known.
    virtual void setSwarmAddressText(const QString& text) = 0;

    virtual ConnectionViewSignals* viewSignals() = 0;

protected:
    ~IConnectionView() = default;
};

} // namespace MvpCore
