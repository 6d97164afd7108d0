#pragma once

#include "core/serviceapi.h"
#include "hollowway/hollowway.h"
#include "mvpcore/connectionstate.h"
#include "mvpcore/torrentclient/swarmaddressjudge.h"
#include "mvpcore/tunnelloginrenewal.h"

#include <QObject>
#include <QString>

#include <functional>
#include <memory>

namespace Core {
class Clock;
class ClockTimer;
} // namespace Core

namespace Sys {
class NetworkEvents;
}

namespace MvpCore {

class ConnectionModel;
class MainModel;
class SocksGreetingProbe;

// The one owner of the connection's life. It chooses the server at start, starts the tunnel
// (or, at the Standard level, points the client at the server's own proxy and checks that
// the proxy answers), follows every session to its end and decides what the end means:
// a lost connection is retried with a growing wait, on the next-fastest server after two
// failed attempts when the server is chosen automatically; a refused login is renewed once
// at the service; a changed server key, a missing SSH client or a taken local port stop it
// for the user. Deliberate stops (Disconnect, logout, another server, exit) are silent.
// An external client started on the privacy copy makes the connection Protected only once
// its settings have been read back from it; a client that does not run with them stops the
// connection (ClientUnsafe, the setting as detail).
//
// Every change is announced as one ConnectionState; the built-in engine is allowed to talk
// only while the state is Protected (the kill switch). While it is, the addresses at which the
// swarm reports seeing the engine are judged (SwarmAddressJudge): one of the machine's own, or
// another than the exit the service publishes for the server, stops it all (AddressExposed).
class ConnectionKeeper : public QObject
{
    Q_OBJECT

public:
    // What the keeper takes from outside. system() gives the program's own; tests bring a
    // clock they drive and their own sources. Left out: the system's clock and randomness,
    // no network events, the known_hosts file next to user.conf.
    struct Probes
    {
        std::shared_ptr<Core::Clock> clock;
        // A number in [0, 1) for the jitter of the waits.
        std::function<double()> random;
        // Where the network's return or the machine's wake-up comes from; none: never.
        std::shared_ptr<Sys::NetworkEvents> networkEvents;
        // The program's own known_hosts file; empty: "known_hosts" next to user.conf.
        QString knownHostsPath;
        // For the renewed sign-in when a server refuses the tunnel's login.
        Core::ServiceApi serviceApi;
        int proxyProbeTimeoutMs = 10000;

        static Probes system();
    };

    static constexpr int failedAttemptsBeforeFailover = 2;
    static constexpr qint64 measurementMaxAgeMs = 10 * 60 * 1000;
    // How long a failover waits for a new latency measurement at most.
    static constexpr int measurementWaitMs = 20000;
    // At the Standard level nothing reports a lost server: its proxy is asked this often.
    static constexpr int proxyCheckIntervalMs = 30000;

    // `model` and `servers` must outlive the keeper.
    ConnectionKeeper(MainModel* model, ConnectionModel* servers, Probes probes, QObject* parent = nullptr);
    ~ConnectionKeeper() override;

    ConnectionState state() const { return m_state; }
    // The server in use or being tried; -1 before any.
    int serverRow() const { return m_row; }
    // The address the swarm sees the engine at through the server in use, once a tracker or
    // the engine's vote told it; empty before, and while not protected.
    QString swarmAddress() const;
    // Waiting for the latencies to choose the fastest server.
    bool isAutoStartPending() const { return m_await == Await::Choice; }

    // The start the settings ask for: the stored server when chosen by hand (the fastest
    // instead, and a notice, when it is no longer in the list), otherwise the fastest once
    // the latencies are known.
    void startWithStoredChoice();
    // A start with the server of `row`, after ending whatever runs.
    void connectTo(int row);
    // The tray menu's Connect: the server of the last start, or the stored choice.
    void userConnect();
    // The tray menu's Disconnect: stops, and stops reconnecting (Stopped, UserRequest).
    void userDisconnect();
    // The account is gone: stops silently (Disconnected).
    void signOut();
    // The program ends or restarts: stops and announces nothing more.
    void shutDown();
    // The user trusts the key a server showed in place of the recorded one: connects again.
    void trustNewHostKey();
    // The network is back or the machine woke up: a waiting retry goes at once.
    void retryNow();

signals:
    void stateChanged(const MvpCore::ConnectionState& state);
    // A start or a failover took the server of `row` (stored as server_row).
    void serverChosen(int row);
    // Something the user should know that is no state of the connection.
    void notice(const QString& text);
    // The swarm's view of the engine changed: swarmAddress() may say something new (as it may
    // with every change of state).
    void swarmAddressChanged();

private:
    // What the keeper waits for.
    enum class Await {
        Nothing,     // idle, stopped or protected
        Choice,      // the latencies, to choose the fastest server at start
        ClientEnd,   // the chosen client's running processes, ended before its settings are swapped
        Attempt,     // the attempt under way: the tunnel's session, or the proxy's answer
        Retry,       // the wait before the next attempt
        Measurement, // fresh latencies before a failover
        SignIn,      // the service's answer to the renewed sign-in
        ProxyCheck,  // Standard level, protected: the proxy's answer to the periodic check
        ClientCheck, // the connection is up: the started client's settings as read back
    };

    void chooseFastest();
    void beginAttempt();
    bool beginTunnelAttempt();
    void beginProxyAttempt();
    void attemptSucceeded();
    void attemptFailed(const QString& detail);
    void retryDue();
    void failOver();
    void renewLogin();
    void stopFor(ConnectionState::Reason reason, const QString& detail = QString());
    void stopEverything();
    void setState(ConnectionState::Phase phase, ConnectionState::Reason reason = ConnectionState::NoReason,
                  const QString& detail = QString());
    void storeServerRow(int row);
    bool useTunnel() const;
    bool isRowValid(int row) const;

    void onSessionBegan(quint64 serial);
    void onTunnelConnected();
    void onSessionEnded(quint64 serial, hollowway_end_reason reason, const QString& detail);
    void onStartFailed(hollowway_end_reason reason, const QString& detail);
    void onProxyAnswer(bool answered, const QString& detail);
    void onRenewalFinished(TunnelLoginRenewal::Outcome outcome);
    void onMeasurementsSettled();
    void onSwarmAddress(const QString& address, SwarmAddressJudge::Source source);
    void onClientEndedForStart(bool stopped, const QString& error);
    void onClientVerified();
    void onClientUnsafe(const QString& setting);

    MainModel* m_model = nullptr;
    ConnectionModel* m_servers = nullptr;
    Probes m_probes;
    ConnectionState m_state;
    Await m_await = Await::Nothing;
    int m_row = -1;
    // Failed attempts in a row, and of those on the current server.
    int m_failures = 0;
    int m_failuresOnServer = 0;
    // The session of the attempt under way or of the protected connection; 0: none.
    quint64 m_session = 0;
    // The attempt under way checks the server's key against the one the service publishes.
    bool m_pinnedKey = false;
    // The client points at the connection already; a retry only restarts the tunnel.
    bool m_clientPrepared = false;
    // The tunnel's login was renewed once in this run of attempts.
    bool m_loginRenewed = false;
    bool m_shutDown = false;
    qint64 m_measuredAtMs = -1;
    // The engine's last address that was judged as expected, and the server it was judged for.
    QString m_swarmAddress;
    int m_swarmAddressRow = -1;
    // The last error the main model reported during a start.
    QString m_modelError;
    Core::ClockTimer* m_retryTimer = nullptr;
    Core::ClockTimer* m_measurementTimer = nullptr;
    Core::ClockTimer* m_proxyCheckTimer = nullptr;
    SocksGreetingProbe* m_proxyProbe = nullptr;
    TunnelLoginRenewal* m_renewal = nullptr;
};

} // namespace MvpCore
