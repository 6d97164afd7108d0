/*
 * Turns a ConnectionState into the texts the user sees: the pill, the one-line sentence, the
 * swarm-address line and the tray tooltip. The phase decides first, and only a Stopped state goes
 * on to a text chosen by its reason.
 */
#include "mvpcore/connectionstate.h"

namespace MvpCore {

QString ConnectionStateText::pill(const ConnectionState& state)
{
    switch (state.phase) {
    case ConnectionState::Protected: return tr("Protected");
    case ConnectionState::Connecting: return tr("Connecting...");
    case ConnectionState::Reconnecting: return tr("Reconnecting...");
    // Disconnected and Stopped share the "Not protected" pill.
    case ConnectionState::Disconnected:
    case ConnectionState::Stopped: break;
    }
    return tr("Not protected");
}

QString ConnectionStateText::sentence(const ConnectionState& state)
{
    const QString server = state.serverName;
    // Only Connecting and Protected leave out the server when its name is empty. Reconnecting
    // fills in the name and the attempt, so server A on attempt 2 gives "Reconnecting to A,
    // attempt 2".
    switch (state.phase) {
    case ConnectionState::Disconnected: return tr("Not connected.");
    case ConnectionState::Connecting:
        return server.isEmpty() ? tr("Connecting...") : tr("Connecting to %1").arg(server);
    case ConnectionState::Protected:
        return server.isEmpty() ? tr("Protected") : tr("Protected through %1").arg(server);
    case ConnectionState::Reconnecting:
        return tr("Reconnecting to %1, attempt %2").arg(server).arg(state.attempt);
    case ConnectionState::Stopped: break;
    }
    // Reached only for Stopped. NoReason and UserRequest both read as a plain "Disconnected."
    switch (state.reason) {
    case ConnectionState::NoReason:
    case ConnectionState::UserRequest: return tr("Disconnected.");
    case ConnectionState::AuthRefused:
        return tr("The server %1 refused the account's tunnel login.").arg(server);
    case ConnectionState::HostKeyChanged:
        return tr("The identity of server %1 has changed (new key %2). Someone may be "
                  "intercepting your connection.")
            .arg(server, state.detail);
    case ConnectionState::HostKeyRejected:
        return tr("Server %1 did not show the identity that the service publishes for it (key "
                  "%2). Someone may be intercepting your connection.")
            .arg(server, state.detail);
    case ConnectionState::NoUsableServer: return tr("No server is available to connect to.");
    case ConnectionState::SshMissing:
        return tr("The SSH client cannot be run; please install OpenSSH.");
    case ConnectionState::LocalPortTaken:
        return tr("Port 26268 is used by another program: %1.").arg(state.detail);
    case ConnectionState::ClientUnsafe:
        return tr("The torrent client does not run with the privacy settings: %1.").arg(state.detail);
    case ConnectionState::AddressExposed:
        return tr("Protection failed: the swarm sees your address %1. Downloads are paused.")
            .arg(state.detail);
    // The detail is shown as given, without translation.
    case ConnectionState::Failed: return state.detail;
    }
    // Reached only for a reason outside the enum.
    return QString();
}

QString ConnectionStateText::swarmAddress(const ConnectionState& state, const QString& address)
{
    // Empty unless the state is Protected and an address is known.
    if (state.phase != ConnectionState::Protected || address.isEmpty())
        return QString();
    return tr("Peers see you as %1, through server %2").arg(address, state.serverName);
}

QString ConnectionStateText::toolTip(const ConnectionState& state, const QString& appName)
{
    // For example, Corvalis protected through server A gives "Corvalis", a newline, then
    // "Protected through A".
    return appName + QLatin1Char('\n') + sentence(state);
}

} // namespace MvpCore
