#pragma once

#include "hollowway/pipe_pool.h"
#include "hollowway/relay_connection.h"

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <unordered_map>
#include <vector>

namespace hollowway {

// The local port, 127.0.0.1:26268, held by this process from its claim to its exit, so that
// no other program can take it between sessions and receive what torrent clients send to
// the tunnel (the account's SOCKS5 login among it).
//
// While a session is up (its server's proxy has answered), each accepted connection is
// relayed into the SSH client's forward socket. Otherwise a connection is refused the moment
// it is accepted: closed with a reset, nothing read from it. When the session ends, every
// relayed connection is closed with a reset.
//
// Threads and locks: one relay thread, started by the claim, owns the listening socket, the
// epoll set, the connections and the pipes, and runs for the life of the object (the
// process, for instance()). Other threads only hand it requests: open() and close() write
// the wanted forward socket under m_lock, wake the thread through an eventfd and wait (on
// m_applied_changed, bounded) until the thread has acted on it, so that a session reports
// "connected" only once the relay serves it and "ended" only once no connection is left.
// The relay thread takes m_lock only for those few fields and the traffic counters' own lock
// when it counts; it never calls into the tunnel or the session, so no lock order can invert.
class local_relay
{
public:
    static constexpr unsigned short default_port = 26268;

    // The process's relay on 127.0.0.1:26268.
    static local_relay& instance();

    explicit local_relay(unsigned short port);
    // Stops the thread and closes everything (objects other than instance()).
    ~local_relay();
    local_relay(const local_relay&) = delete;
    local_relay& operator=(const local_relay&) = delete;

    // Binds and listens (IPv4 loopback only, SO_REUSEADDR) and starts the relay thread;
    // true at once when claimed already. False with error() when the port cannot be bound.
    bool claim();
    bool claimed();
    std::string error();

    // Relays new connections into `forward_socket` from now on.
    void open(const std::string& forward_socket);
    // Refuses new connections and closes every relayed one.
    void close();

private:
    struct waiting_client
    {
        int client;
        int upstream;
        std::chrono::steady_clock::time_point give_up;
    };

    void run();
    void request(const std::string& forward_socket);
    void apply_request();
    void accept_clients();
    bool accept_despite_descriptor_shortage();
    void take(int client);
    void connect_upstream(int client, int upstream, std::chrono::steady_clock::time_point give_up);
    void retry_waiting();
    void add_connection(int client, int upstream);
    void on_connection_event(std::uint64_t token, std::uint32_t events);
    void close_connections();
    int wait_timeout_ms() const;
    static void refuse(int client);

    const unsigned short m_port;

    std::mutex m_lock;
    std::condition_variable m_applied_changed;
    // Guarded by m_lock.
    bool m_claimed = false;
    bool m_stopping = false;
    std::string m_wanted_socket; // empty: refuse
    std::uint64_t m_requested = 0;
    std::uint64_t m_applied = 0;
    std::string m_error;

    // Set by claim() before the thread starts; then the relay thread's alone.
    int m_listener = -1;
    int m_epoll = -1;
    int m_wake = -1;
    std::thread m_thread;

    // The relay thread's alone.
    std::string m_forward_socket;
    int m_reserve = -1;
    std::chrono::steady_clock::time_point m_listener_paused_until{};
    bool m_listener_paused = false;
    std::uint64_t m_next_id = 1;
    std::unordered_map<std::uint64_t, std::unique_ptr<relay_connection>> m_connections;
    std::vector<waiting_client> m_waiting;
    pipe_pool m_pipes;
};

} // namespace hollowway
