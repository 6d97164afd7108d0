#pragma once

#include "hollowway/hollowway.h"
#include "hollowway/public_key.h"

#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <system_error>

namespace hollowway {

// The process-wide tunnel: connection parameters, host-key policy, state and the host's
// handlers under one recursive lock. The SSH driver reports to it from its session thread;
// the relay (local_relay) serves the local port.
//
// Threads: the host calls in from its own thread. Each session has a thread of its own
// (sshdriver), which calls plinkConnected and plinkDisconnected; the handlers run there,
// the state-change handler under the tunnel lock, the others after it is released. The
// relay thread never calls in here. Lock order: tunnel lock, then the driver's session lock
// or the relay's request lock, never the other way round.
class tunnel
{
public:
    enum tunnel_state { disconnected = 0, connecting = 1, connected = 3 };

    using state_change_handler = std::function<void(tunnel_state)>;
    using remote_forward_started_handler = std::function<void(unsigned short, std::error_code)>;
    using remote_forward_stopped_handler = std::function<void(hollowway_end_reason)>;
    using session_end_handler =
        std::function<void(unsigned long, hollowway_end_reason, const std::string&)>;

    static constexpr unsigned short local_port = 26268;
    static constexpr unsigned short server_socks_port = 1080;
    static constexpr unsigned short listen_port = 45679;

    static tunnel& instance();

    std::error_code set_params(const std::string& host, unsigned short port,
                               unsigned short max_sessions, const std::string& user,
                               const std::string& password);
    std::error_code start_local_forward(unsigned short& port);
    void stop_local_forward();
    void set_state_change_handler(state_change_handler handler);
    void start_remote_forward(remote_forward_started_handler handler);
    bool stop_remote_forward(remote_forward_stopped_handler handler);
    void on_already_connected();
    void change_state(tunnel_state s);

    std::error_code claim_local_port();
    // `known_hosts`: absolute; `pinned_key`: empty for first-use trust.
    std::error_code set_host_key_policy(const std::string& known_hosts, const std::string& pinned_key);
    std::error_code forget_host_key(const std::string& host, unsigned short port);
    void set_session_end_handler(session_end_handler handler);
    unsigned long session_serial();

    // Called by the SSH driver on its session thread.
    void plinkConnecting();
    void plinkConnected(unsigned long session);
    void plinkDisconnected(unsigned long session, hollowway_end_reason reason,
                           const std::string& detail);

private:
    tunnel() = default;
    tunnel(const tunnel&) = delete;
    tunnel& operator=(const tunnel&) = delete;

    bool m_local_forward_started = false;
    state_change_handler m_state_change_handler;
    std::string m_host;
    unsigned short m_port = 0;
    std::string m_user;
    std::string m_password;
    tunnel_state m_state = disconnected;
    std::recursive_mutex m_lock;
    remote_forward_started_handler m_remote_forward_started_handler;
    remote_forward_stopped_handler m_remote_forward_stopped_handler;
    session_end_handler m_session_end_handler;
    // Empty: this process's own file.
    std::string m_known_hosts;
    std::optional<public_key> m_pinned_key;
    unsigned long m_serial = 0;
    // The session that the connected state belongs to: a newer one may be waiting for it to
    // end, and the host must not take that one for connected.
    unsigned long m_connected_session = 0;
};

} // namespace hollowway
