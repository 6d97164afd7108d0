#include "mvpcore/connectionstatepresenter.h"

#include "core/applicationsettings.h"
#include "core/global.h"
#include "mvpcore/connectionkeeper.h"
#include "mvpcore/iconnectionview.h"
#include "mvpcore/idialogs.h"
#include "mvpcore/imainview.h"

#include <QMetaObject>

#include <utility>

namespace MvpCore {

namespace {

bool isHostKeyStop(const ConnectionState& state)
{
    return state.phase == ConnectionState::Stopped
        && (state.reason == ConnectionState::HostKeyChanged || state.reason == ConnectionState::HostKeyRejected);
}

} // namespace

ConnectionStatePresenter::ConnectionStatePresenter(IMainView* view, IDialogs* dialogs, ConnectionKeeper* keeper,
                                                   QObject* parent)
    : QObject(parent)
    , m_view(view)
    , m_dialogs(dialogs)
    , m_keeper(keeper)
{
    connect(m_keeper, &ConnectionKeeper::stateChanged, this, &ConnectionStatePresenter::show);
    connect(m_keeper, &ConnectionKeeper::swarmAddressChanged, this, &ConnectionStatePresenter::showSwarmAddress);
}

void ConnectionStatePresenter::showSwarmAddress()
{
    // A window without the connection page has nowhere to show it.
    if (IConnectionView* page = m_view->connectionView())
        page->setSwarmAddressText(ConnectionStateText::swarmAddress(m_shown, m_keeper->swarmAddress()));
}

void ConnectionStatePresenter::show(const ConnectionState& state)
{
    const ConnectionState previous = std::exchange(m_shown, state);
    m_view->setConnectionState(state);
    showSwarmAddress();
    notify(previous, state);
    // Asked once the keeper's report is over: the question waits for the user.
    if (isHostKeyStop(state) && !isHostKeyStop(previous))
        QMetaObject::invokeMethod(this, [this, state] { askAboutHostKey(state); }, Qt::QueuedConnection);
}

void ConnectionStatePresenter::notify(const ConnectionState& previous, const ConnectionState& state)
{
    const Core::ApplicationSettings::GeneralParams general = Core::ApplicationSettings::instance()->generalParams();
    if (!general.showTrayNotifications || previous.phase == state.phase)
        return;
    switch (state.phase) {
    case ConnectionState::Connecting:
        showTrayMessage(tr("Connecting..."), tr("Corvalis is connecting to the server..."), IMainView::Information);
        return;
    case ConnectionState::Protected:
        if (previous.phase == ConnectionState::Reconnecting)
            showTrayMessage(tr("Connection restored"), ConnectionStateText::sentence(state), IMainView::Information);
        else
            showTrayMessage(tr("Connection established"), tr("Corvalis has connected to the server successfully!"),
                            IMainView::Information);
        return;
    case ConnectionState::Stopped:
        // The user's own Disconnect needs no word, a changed key gets its question, and the
        // rest are connection errors, shown when the user wants them.
        if (state.reason == ConnectionState::UserRequest || isHostKeyStop(state) || !general.showConnectionErrors)
            return;
        showTrayMessage(tr("Connection stopped"), ConnectionStateText::sentence(state), IMainView::Critical);
        return;
    case ConnectionState::Disconnected:
    case ConnectionState::Reconnecting:
        // Retrying by itself shows in the icon, its tooltip and the window, not in a balloon.
        return;
    }
}

void ConnectionStatePresenter::askAboutHostKey(const ConnectionState& state)
{
    if (m_shown != state)
        return;
    IDialogs::HostKeyRequest request;
    request.parent = m_view->viewSignals();
    request.title = Core::Global().appName();
    request.serverName = state.serverName;
    request.fingerprint = state.detail;
    request.pinned = state.reason == ConnectionState::HostKeyRejected;
    if (m_dialogs->askHostKeyChange(request) == IDialogs::HostKeyAnswer::TrustNewKey && !request.pinned)
        m_keeper->trustNewHostKey();
}

void ConnectionStatePresenter::showTrayMessage(const QString& title, const QString& text, int icon)
{
    // A click on one opens the connection page; each replaces the last of its kind there.
    m_view->showTrayMessage(title, text, IMainView::MessageIcon(icon), trayMessageMs, IMainView::ConnectionInlay);
}

} // namespace MvpCore
