/*
 * Stands in for the connection page behind MvpCore::IConnectionView. Setters log a text record
 * into `calls` and store the value in a public field. Getters read those fields back without
 * logging, so a test can preset what the form shows and then check what the presenter changed, and
 * in what order. The signals the presenter listens to come from `carrier`, which viewSignals()
 * hands out.
 */
#pragma once

#include "mvpcore/iconnectionview.h"

#include <QList>
#include <QStringList>

namespace TestSupport {

// A Connection Settings page for presenter tests: records every call in `calls` and keeps the
// values, as the form would.
class TestConnectionView : public MvpCore::IConnectionView
{
public:
    using Selection = MvpCore::ConnectionModel::ServerSelection;
    using ClientType = Torrent::Client::ClientType;

    void setServerTableModel(QAbstractTableModel* model) override
    {
        calls << QStringLiteral("setServerTableModel");
        table = model;
    }
    // Always null, since no selection model stands behind the fake table.
    QItemSelectionModel* serverTableConnectionModel() const override { return nullptr; }
    Selection serverSelection() const override { return selection; }
    void setServerSelection(Selection newSelection) override
    {
        calls << QStringLiteral("setServerSelection(%1)").arg(int(newSelection));
        selection = newSelection;
    }
    int currentServerRow() const override { return row; }
    void setCurrentServerRow(int newRow) override
    {
        calls << QStringLiteral("setCurrentServerRow(%1)").arg(newRow);
        row = newRow;
    }
    bool serverTableEnabled() const override { return tableEnabled; }
    void setServerTableEnabled(bool enabled) override
    {
        calls << QStringLiteral("setServerTableEnabled(%1)").arg(enabled);
        tableEnabled = enabled;
    }
    void setProxyStarted(bool started) override
    {
        calls << QStringLiteral("setProxyStarted(%1)").arg(started);
        proxyStarted = started;
    }
    bool launchAtStartup() const override { return launch; }
    void setLaunchAtStartup(bool on) override
    {
        calls << QStringLiteral("setLaunchAtStartup(%1)").arg(on);
        launch = on;
    }
    bool showTrayNotifications() const override { return notifications; }
    void setShowTrayNotifications(bool on) override
    {
        calls << QStringLiteral("setShowTrayNotifications(%1)").arg(on);
        notifications = on;
    }
    void setClientTypeList(const QList<ClientType>& types) override
    {
        calls << QStringLiteral("setClientTypeList");
        clientTypes = types;
    }
    void setSelectedClient(ClientType type) override
    {
        calls << QStringLiteral("setSelectedClient(%1)").arg(int(type));
        client = type;
    }
    ClientType selectedClient() const override { return client; }
    // Keeps no field, so the `calls` entry is the only sign of this call.
    void enableServerCombobox() override { calls << QStringLiteral("enableServerCombobox"); }
    // Unlike the other setters, this one is not logged; only swarmAddressText shows that it was
    // called.
    void setSwarmAddressText(const QString& text) override { swarmAddressText = text; }
    MvpCore::ConnectionViewSignals* viewSignals() override { return &carrier; }

    QStringList calls;
    QAbstractTableModel* table = nullptr;
    Selection selection = MvpCore::ConnectionModel::Automatic;
    // Stays -1 until the presenter or the test sets a row.
    int row = -1;
    bool tableEnabled = true;
    bool proxyStarted = false;
    QString swarmAddressText;
    bool launch = false;
    bool notifications = true;
    QList<ClientType> clientTypes;
    ClientType client = Torrent::Client::UndefinedClient;
    MvpCore::ConnectionViewSignals carrier{nullptr};
};

} // namespace TestSupport
