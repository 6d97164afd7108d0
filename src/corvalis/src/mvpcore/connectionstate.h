#pragma once

#include <QCoreApplication>
#include <QMetaType>
#include <QString>

namespace MvpCore {

// The connection as the user must see it: one value, rendered alike by the tray icon, its
// tooltip, the window's status pill and the notifications. Every text shown for it comes from
// the functions below, never from a text assembled where it is shown.
struct ConnectionState
{
    enum Phase {
        Disconnected, // nothing asked of the connection: signed out, or not started yet
        Connecting,   // the first attempt of a start the user (or the start-up) asked for
        Protected,    // the tunnel is verified (or, at Standard, the server's proxy answered)
        Reconnecting, // the connection ended without being asked; retrying by itself
        Stopped,      // given up, or the user disconnected: `reason` says why
    };
    // Why a Stopped connection stopped.
    enum Reason {
        NoReason,
        UserRequest,     // Disconnect in the tray menu
        AuthRefused,     // the tunnel's credentials were refused, also after a fresh sign-in
        HostKeyChanged,  // the server's key differs from the one recorded; `detail`: new key
        HostKeyRejected, // the server's key differs from the one the service publishes
        NoUsableServer,  // the server list has no server to connect to
        SshMissing,      // the SSH client cannot be run
        LocalPortTaken,  // another program holds the local port; `detail` names it
        ClientUnsafe,    // the torrent client does not run with the privacy settings; `detail`
        AddressExposed,  // the swarm sees an address other than the server's; `detail`
        Failed,          // anything else that needs the user; `detail` says what
    };

    Phase phase = Disconnected;
    Reason reason = NoReason;
    QString serverName; // the server in use or being tried
    int attempt = 0;    // Reconnecting: the attempt under way, counting from 1
    QString detail;

    bool operator==(const ConnectionState& other) const
    {
        return phase == other.phase && reason == other.reason && serverName == other.serverName
            && attempt == other.attempt && detail == other.detail;
    }
    bool operator!=(const ConnectionState& other) const { return !(*this == other); }
};

// The texts of a state, in the user's language.
class ConnectionStateText
{
    Q_DECLARE_TR_FUNCTIONS(MvpCore::ConnectionStateText)

public:
    // The window's status pill: "Protected", "Not protected", "Connecting...",
    // "Reconnecting...".
    static QString pill(const ConnectionState& state);
    // The tray icon's tooltip, one line under the program's name, e.g. "Reconnecting to
    // NAME, attempt N".
    static QString toolTip(const ConnectionState& state, const QString& appName);
    // One sentence for a notification or a box that says what the state means.
    static QString sentence(const ConnectionState& state);
    // The connection page's line on the address at which the swarm sees the user, e.g. "Peers
    // see you as 198.19.11.2, through server NAME"; empty when the address is not known.
    static QString swarmAddress(const ConnectionState& state, const QString& address);
};

} // namespace MvpCore

Q_DECLARE_METATYPE(MvpCore::ConnectionState)
