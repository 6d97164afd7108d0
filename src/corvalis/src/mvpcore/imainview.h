#pragma once

#include "mvpcore/connectionstate.h"
#include "mvpcore/hollowwayadapter.h"
#include "mvpcore/viewsignals.h"

#include <QString>
#include <QStringList>

class QAction;
class QWidget;

namespace MvpCore {

class IClientView;
class IConnectionView;
class IGeneralSettingsView;
class IHelpView;
class IStatisticsView;

// The signals of an IMainView (see ViewSignals).
class MainViewSignals : public ViewSignals
{
    Q_OBJECT

public:
    using ViewSignals::ViewSignals;

signals:
    void supportTriggered();
    void okTriggered();
    void cancelTriggered();
    void applyTriggered();
    // The user confirmed quitting with "Always perform this check" cleared.
    void closeDialogAlwaysAskChanged(bool isAlwaysAsk);
    // The account was shown anew after a login or a logout.
    void userAccountUpdated();
    // The encryption level: 0 Standard (no tunnel), 1 High (through the tunnel).
    void encModeChanged(int newMode);
    // The tray menu's Disconnect (ends the connection and any reconnection) and Connect.
    void disconnectTriggered();
    void connectTriggered();
    // Torrent files (absolute paths) and magnet links dropped on the window.
    void torrentsDropped(const QStringList& items);
};

// The main window and its tray icon as the main presenter sees them.
class IMainView
{
public:
    // The pages that have a selector button.
    enum Inlay { ConnectionInlay = 0, ClientInlay = 1, StatisticsInlay = 2, HelpInlay = 3 };
    // The tray message icons; the values are those of the tray icon class, which belongs to
    // the widgets layer that the presenters do not link.
    enum MessageIcon { NoIcon = 0, Information = 1, Warning = 2, Critical = 3 };

    virtual void setAskBeforeQuit(bool ask) = 0;
    virtual void setAppName(const QString& name) = 0;
    // A message at the tray: `concerns` is the page that a click on it opens. Messages about
    // the same page with the same icon replace each other on the desktop.
    virtual void showTrayMessage(const QString& title, const QString& text, MessageIcon icon,
                                 int durationMs, Inlay concerns) = 0;
    virtual void setStatus(HollowwayAdapter::Status status) = 0;
    // Shows the encryption level (0 Standard, 1 High) without announcing it as the user's
    // choice: a change the user did not confirm is taken back.
    virtual void setEncryptionLevel(int level) = 0;
    // The connection as the user must see it, in every place it shows.
    virtual void setConnectionState(const ConnectionState& state) = 0;
    // The action goes into the tray's connection point menu; the presenter keeps owning it.
    virtual void addConnectionPoint(QAction* action) = 0;
    virtual Inlay currentInlay() const = 0;
    virtual void setCurrentInlay(Inlay inlay) = 0;
    virtual void minimizeToTray() = 0;
    virtual IGeneralSettingsView* generalSettingsView() = 0;
    virtual IConnectionView* connectionView() = 0;
    virtual IClientView* clientView() = 0;
    virtual IStatisticsView* statisticsView() = 0;
    virtual IHelpView* helpView() = 0;
    virtual bool isVisible() const = 0;
    virtual void show() = 0;
    virtual void setInlayEnabled(Inlay inlay, bool enabled) = 0;
    virtual QWidget* mainWindow() = 0;

    virtual MainViewSignals* viewSignals() = 0;

protected:
    ~IMainView() = default;
};

} // namespace MvpCore
