/*
 * Stands in for the main window behind MvpCore::IMainView. Setters log a text record into `calls`
 * and store their values; tray messages and connection states collect in lists, and visibility
 * follows show() and minimizeToTray(). The page getters return whatever pointers a test assigns,
 * which are null by default; TestWindow wires its five test pages in. setConnectionState also
 * updates `status`, following the window's tray picture, so a test can check either value.
 */
#pragma once

#include "mvpcore/imainview.h"

#include <QList>
#include <QMap>
#include <QStringList>

namespace TestSupport {

// A main window for presenter tests: records every call in `calls`, keeps the values and
// hands out the page views the test put into it.
class TestMainView : public MvpCore::IMainView
{
public:
    // Holds every argument of one tray notification, since the log keeps only the title.
    struct TrayMessage
    {
        QString title;
        QString text;
        MessageIcon icon = NoIcon;
        int durationMs = 0;
        Inlay concerns = ConnectionInlay;
    };

    void setAskBeforeQuit(bool ask) override
    {
        calls << QStringLiteral("setAskBeforeQuit(%1)").arg(ask);
        askBeforeQuit = ask;
    }
    void setAppName(const QString& name) override
    {
        calls << QStringLiteral("setAppName(%1)").arg(name);
        appName = name;
    }
    void showTrayMessage(const QString& title, const QString& text, MessageIcon icon,
                         int durationMs, Inlay concerns) override
    {
        // Only the title goes into `calls`; the text, icon, duration and page go into
        // trayMessages.
        calls << QStringLiteral("showTrayMessage(%1)").arg(title);
        trayMessages << TrayMessage{title, text, icon, durationMs, concerns};
    }
    void setStatus(HollowwayAdapter::Status newStatus) override
    {
        calls << QStringLiteral("setStatus(%1)").arg(int(newStatus));
        status = newStatus;
    }
    void setEncryptionLevel(int level) override
    {
        calls << QStringLiteral("setEncryptionLevel(%1)").arg(level);
        encryptionLevel = level;
    }
    void setConnectionState(const MvpCore::ConnectionState& state) override
    {
        // Phase and reason are logged as numbers; for example, phase 1 with reason 0 gives
        // "setConnectionState(1,0)".
        calls << QStringLiteral("setConnectionState(%1,%2)").arg(int(state.phase)).arg(int(state.reason));
        connectionStates << state;
        // As the window does: the tray's picture follows the state.
        switch (state.phase) {
        // Protected maps to Connected, Connecting and Reconnecting to Connecting, and Disconnected
        // and Stopped to Disconnected. This sets `status` without adding a setStatus record to
        // `calls`.
        case MvpCore::ConnectionState::Protected: status = HollowwayAdapter::Connected; break;
        case MvpCore::ConnectionState::Connecting:
        case MvpCore::ConnectionState::Reconnecting: status = HollowwayAdapter::Connecting; break;
        case MvpCore::ConnectionState::Disconnected:
        case MvpCore::ConnectionState::Stopped: status = HollowwayAdapter::Disconnected; break;
        }
    }
    void addConnectionPoint(QAction* action) override
    {
        calls << QStringLiteral("addConnectionPoint");
        connectionPoints << action;
    }
    Inlay currentInlay() const override { return inlay; }
    void setCurrentInlay(Inlay newInlay) override
    {
        calls << QStringLiteral("setCurrentInlay(%1)").arg(int(newInlay));
        inlay = newInlay;
    }
    void minimizeToTray() override
    {
        calls << QStringLiteral("minimizeToTray");
        // After this, isVisible() answers false until show() is called.
        visible = false;
    }
    MvpCore::IGeneralSettingsView* generalSettingsView() override { return generalSettings; }
    MvpCore::IConnectionView* connectionView() override { return connection; }
    MvpCore::IClientView* clientView() override { return client; }
    MvpCore::IStatisticsView* statisticsView() override { return statistics; }
    MvpCore::IHelpView* helpView() override { return help; }
    bool isVisible() const override { return visible; }
    void show() override
    {
        calls << QStringLiteral("show");
        visible = true;
    }
    void setInlayEnabled(Inlay which, bool enabled) override
    {
        calls << QStringLiteral("setInlayEnabled(%1,%2)").arg(int(which)).arg(enabled);
        // Keyed by page, so only pages the presenter touched appear, and a later call for a page
        // replaces the earlier value.
        inlayEnabled[which] = enabled;
    }
    // No real widget exists, so callers get null.
    QWidget* mainWindow() override { return nullptr; }
    MvpCore::MainViewSignals* viewSignals() override { return &carrier; }

    QStringList calls;
    // Starts true, so a test sees whether the presenter turns the question off.
    bool askBeforeQuit = true;
    QString appName;
    QList<TrayMessage> trayMessages;
    HollowwayAdapter::Status status = HollowwayAdapter::Disconnected;
    int encryptionLevel = -1; // -1: never set by the presenter
    // Every state shown, in order.
    QList<MvpCore::ConnectionState> connectionStates;
    QList<QAction*> connectionPoints;
    Inlay inlay = StatisticsInlay;
    // Starts hidden, so a test can tell whether the presenter calls show().
    bool visible = false;
    QMap<Inlay, bool> inlayEnabled;
    MvpCore::IGeneralSettingsView* generalSettings = nullptr;
    MvpCore::IConnectionView* connection = nullptr;
    MvpCore::IClientView* client = nullptr;
    MvpCore::IStatisticsView* statistics = nullptr;
    MvpCore::IHelpView* help = nullptr;
    MvpCore::MainViewSignals carrier{nullptr};
};

} // namespace TestSupport
