#pragma once

#include "mvpcore/connectionstate.h"

#include <QObject>

namespace MvpCore {

class ConnectionKeeper;
class IDialogs;
class IMainView;

// Shows the keeper's state of the connection wherever the window and the tray show it, tells
// the user what changed (connecting, established, restored, stopped for a reason), and asks
// about a server key that is not the one known, passing the user's trust back to the keeper.
// Notifications follow the user's settings; retrying by itself is shown, never announced.
class ConnectionStatePresenter : public QObject
{
    Q_OBJECT

public:
    static constexpr int trayMessageMs = 10000;

    // All three must outlive this object.
    ConnectionStatePresenter(IMainView* view, IDialogs* dialogs, ConnectionKeeper* keeper,
                             QObject* parent = nullptr);

    const ConnectionState& shownState() const { return m_shown; }

public slots:
    void show(const MvpCore::ConnectionState& state);

private:
    void notify(const ConnectionState& previous, const ConnectionState& state);
    void askAboutHostKey(const ConnectionState& state);
    // The connection page's line on where the swarm sees the user.
    void showSwarmAddress();
    void showTrayMessage(const QString& title, const QString& text, int icon);

    IMainView* m_view = nullptr;
    IDialogs* m_dialogs = nullptr;
    ConnectionKeeper* m_keeper = nullptr;
    ConnectionState m_shown;
};

} // namespace MvpCore
