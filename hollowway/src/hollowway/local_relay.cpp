/*
 * Listens on a loopback TCP port and, from one epoll-driven thread, relays each accepted
 * connection into a Unix-domain forward socket. claim() binds the listener, makes the epoll set
 * and an eventfd, and starts run(). open() and close() set the wanted socket under m_lock, raise a
 * request counter, poke the eventfd and wait until apply_request() on the relay thread records
 * that counter as applied. run() sorts epoll tokens into wake, listener or one side of a
 * connection (id * 2 + side), then retries clients still waiting for room upstream and re-arms a
 * paused listener. A client that cannot be served is refused with a reset.
 */
#include "hollowway/local_relay.h"

#include <arpa/inet.h>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/epoll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace hollowway {

namespace {

using clock = std::chrono::steady_clock;

// epoll tokens: the two fixed descriptors, then two per connection (id * 2 + side).
constexpr std::uint64_t listener_token = 0;
// Connection ids start at 1, so their tokens (2 and 3 for id 1) never collide with these two.
constexpr std::uint64_t wake_token = 1;
// Counts relayed and waiting clients together; a client accepted at this total is refused.
constexpr std::size_t max_connections = 4096;
// Events past this many in one wake-up stay pending for the next epoll_wait.
constexpr int max_events = 256;
// Accepts per wake-up, so that a flood of new connections cannot starve the open ones.
constexpr int accepts_per_round = 64;
// The SSH client accepts one forwarded connection per turn of its loop; a burst larger than
// its backlog waits this long for room instead of being refused.
constexpr auto upstream_patience = std::chrono::seconds(5);
// The epoll timeout while any client waits upstream, so each waiting connect is retried about
// every 10 ms until its give_up.
constexpr int waiting_retry_ms = 10;
// How long the listener stays disarmed when descriptors run out and no spare is left.
constexpr auto listener_pause = std::chrono::milliseconds(100);
// Bounds the wait in request(); after it the caller returns whether or not the thread has acted.
constexpr auto request_patience = std::chrono::seconds(5);

// Any token from 2 up belongs to a connection side.
bool is_relay_token(std::uint64_t token)
{
    return token >= 2;
}

// The token travels in data.u64 and comes back unchanged in each event.
epoll_event watch_event(std::uint32_t events, std::uint64_t token)
{
    epoll_event event{};
    event.events = events;
    event.data.u64 = token;
    return event;
}

} // namespace

// Construction binds nothing; claim() must still be called before the port is held.
local_relay& local_relay::instance()
{
    // Never destroyed: its thread serves the port until the process ends.
    static local_relay* const relay = new local_relay(default_port);
    return *relay;
}

// Only records the port; no descriptor exists until claim().
local_relay::local_relay(unsigned short port) : m_port(port) {}

// m_stopping is set under the lock before the wake, so run() sees it as soon as epoll_wait
// returns.
local_relay::~local_relay()
{
    {
        std::lock_guard<std::mutex> guard(m_lock);
        m_stopping = true;
    }
    // When claim() never succeeded, m_wake is -1 and no thread runs, so nothing is woken or
    // joined.
    if (m_wake >= 0) {
        const std::uint64_t one = 1;
        [[maybe_unused]] const ssize_t ignored = write(m_wake, &one, sizeof one);
    }
    if (m_thread.joinable())
        m_thread.join();
    // Runs only after the join, since until then the thread owns the connections.
    close_connections();
    for (const int fd : {m_listener, m_epoll, m_wake, m_reserve}) {
        if (fd >= 0)
            ::close(fd);
    }
}

// Idempotent: a second call returns true without touching anything.
bool local_relay::claim()
{
    std::lock_guard<std::mutex> guard(m_lock);
    if (m_claimed)
        return true;
    // Non-blocking, so accept_clients() stops at EAGAIN instead of stalling the thread.
    const int listener = socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (listener < 0) {
        m_error = std::string("Cannot make the local port's socket: ") + std::strerror(errno);
        return false;
    }
    // A restart must not wait for the last session's connections to leave TIME_WAIT.
    const int on = 1;
    setsockopt(listener, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(m_port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (bind(listener, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0
        || listen(listener, SOMAXCONN) != 0) {
        // Any failure of bind or listen is reported this way, whatever errno says.
        m_error = "Local port in use";
        ::close(listener);
        return false;
    }
    m_epoll = epoll_create1(EPOLL_CLOEXEC);
    m_wake = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    epoll_event listening = watch_event(EPOLLIN, listener_token);
    epoll_event waking = watch_event(EPOLLIN, wake_token);
    if (m_epoll < 0 || m_wake < 0 || epoll_ctl(m_epoll, EPOLL_CTL_ADD, listener, &listening) != 0
        || epoll_ctl(m_epoll, EPOLL_CTL_ADD, m_wake, &waking) != 0) {
        m_error = std::string("Cannot watch the local port: ") + std::strerror(errno);
        // Both are reset to -1 so that the destructor does not close them a second time.
        for (int* fd : {&m_epoll, &m_wake}) {
            if (*fd >= 0)
                ::close(*fd);
            *fd = -1;
        }
        ::close(listener);
        return false;
    }
    m_listener = listener;
    // A spare descriptor for accept_despite_descriptor_shortage(); if open fails it stays -1 and
    // shortages only pause the listener.
    m_reserve = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
    try {
        // The thread starts while this call still holds m_lock, so its first apply_request() waits
        // until claim() returns with m_claimed set.
        m_thread = std::thread(&local_relay::run, this);
    } catch (const std::system_error& e) {
        m_error = std::string("Cannot start the relay thread: ") + e.what();
        for (int* fd : {&m_listener, &m_epoll, &m_wake}) {
            ::close(*fd);
            *fd = -1;
        }
        return false;
    }
    m_claimed = true;
    return true;
}

bool local_relay::claimed()
{
    std::lock_guard<std::mutex> guard(m_lock);
    return m_claimed;
}

std::string local_relay::error()
{
    std::lock_guard<std::mutex> guard(m_lock);
    return m_error;
}

void local_relay::open(const std::string& forward_socket)
{
    request(forward_socket);
}

void local_relay::close()
{
    request(std::string());
}

// The request is stored even before a claim, and run() applies it when it starts; only a claimed
// relay is woken and waited for.
void local_relay::request(const std::string& forward_socket)
{
    std::unique_lock<std::mutex> guard(m_lock);
    m_wanted_socket = forward_socket;
    // A waiter is released by its own request or any later one: if requests 3 and 4 come together,
    // one apply_request() reading 4 frees both.
    const std::uint64_t wanted = ++m_requested;
    if (!m_claimed)
        return;
    const std::uint64_t one = 1;
    [[maybe_unused]] const ssize_t ignored = write(m_wake, &one, sizeof one);
    m_applied_changed.wait_for(guard, request_patience, [&] { return m_applied >= wanted; });
}

// Reads the request under the lock but closes connections outside it; the same socket asked for
// again keeps its connections.
void local_relay::apply_request()
{
    std::uint64_t requested = 0;
    std::string wanted;
    {
        std::lock_guard<std::mutex> guard(m_lock);
        requested = m_requested;
        wanted = m_wanted_socket;
    }
    if (wanted != m_forward_socket)
        close_connections();
    m_forward_socket = wanted;
    {
        std::lock_guard<std::mutex> guard(m_lock);
        // m_applied rises only after the old connections are closed, so close() returns once none
        // is left.
        m_applied = requested;
    }
    m_applied_changed.notify_all();
}

void local_relay::run()
{
    // The host's signals belong to its own threads; and a splice into a socket whose peer
    // has gone must fail with EPIPE here rather than raise SIGPIPE in the host.
    sigset_t all;
    sigfillset(&all);
    pthread_sigmask(SIG_BLOCK, &all, nullptr);

    // Applies any request made before the claim.
    apply_request();
    epoll_event events[max_events];
    for (;;) {
        const int count = epoll_wait(m_epoll, events, max_events, wait_timeout_ms());
        {
            // Checked after every return from epoll_wait, including the one the destructor's
            // eventfd write causes.
            std::lock_guard<std::mutex> guard(m_lock);
            if (m_stopping)
                return;
        }
        for (int i = 0; i < count; ++i) {
            const std::uint64_t token = events[i].data.u64;
            if (token == wake_token) {
                // Reading resets the eventfd's counter so the level-triggered watch stops firing;
                // several writes fold into one read and one apply.
                std::uint64_t drained = 0;
                [[maybe_unused]] const ssize_t ignored = read(m_wake, &drained, sizeof drained);
                apply_request();
            } else if (token == listener_token) {
                accept_clients();
            } else if (is_relay_token(token)) {
                on_connection_event(token, events[i].events);
            }
        }
        retry_waiting();
        // EPOLLIN was dropped by the pause; putting it back lets pending connections be accepted
        // again.
        if (m_listener_paused && clock::now() >= m_listener_paused_until) {
            epoll_event listening = watch_event(EPOLLIN, listener_token);
            epoll_ctl(m_epoll, EPOLL_CTL_MOD, m_listener, &listening);
            m_listener_paused = false;
        }
    }
}

// Waiting clients take precedence (10 ms), then a paused listener (100 ms); otherwise -1 blocks
// until an event.
int local_relay::wait_timeout_ms() const
{
    if (!m_waiting.empty())
        return waiting_retry_ms;
    if (m_listener_paused)
        return int(listener_pause.count());
    return -1;
}

// The listener is level-triggered, so connections left after 64 accepts keep it ready for the next
// turn.
void local_relay::accept_clients()
{
    for (int i = 0; i < accepts_per_round; ++i) {
        const int client = accept4(m_listener, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
        if (client >= 0) {
            take(client);
            continue;
        }
        if (errno == EINTR || errno == ECONNABORTED)
            continue;
        // Continues only when a connection was taken and refused; otherwise the listener is paused
        // and the loop ends.
        if ((errno == EMFILE || errno == ENFILE) && accept_despite_descriptor_shortage())
            continue;
        return;
    }
}

// Out of descriptors, a pending connection would keep the listener readable for ever: the
// spare descriptor makes room to accept and refuse it. Without one the listener rests a
// moment instead of spinning.
bool local_relay::accept_despite_descriptor_shortage()
{
    // Closing the spare frees one descriptor for this accept; the spare is reopened right after,
    // and a failed accept falls through to the pause.
    if (m_reserve >= 0) {
        ::close(m_reserve);
        const int client = accept4(m_listener, nullptr, nullptr, SOCK_CLOEXEC);
        if (client >= 0)
            refuse(client);
        m_reserve = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
        if (client >= 0)
            return true;
    }
    // An empty event mask keeps the listener in the set but reports nothing until run() re-arms
    // it.
    epoll_event resting = watch_event(0, listener_token);
    epoll_ctl(m_epoll, EPOLL_CTL_MOD, m_listener, &resting);
    m_listener_paused = true;
    m_listener_paused_until = clock::now() + listener_pause;
    return false;
}

void local_relay::refuse(int client)
{
    // A reset rather than an orderly close: nothing was read, and nothing will be.
    const linger reset{1, 0};
    // Linger on with a zero timeout makes close() drop the socket with a reset.
    setsockopt(client, SOL_SOCKET, SO_LINGER, &reset, sizeof reset);
    ::close(client);
}

void local_relay::take(int client)
{
    // An empty forward socket means no session is up.
    if (m_forward_socket.empty() || m_connections.size() + m_waiting.size() >= max_connections) {
        refuse(client);
        return;
    }
    // The SSH client forwards without delay too; the relay must not add Nagle's.
    const int on = 1;
    setsockopt(client, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
    // Non-blocking, so a full backlog at the forward socket gives EAGAIN rather than blocking the
    // thread.
    const int upstream = socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (upstream < 0) {
        refuse(client);
        return;
    }
    // give_up is fixed at accept time; retries do not extend it.
    connect_upstream(client, upstream, clock::now() + upstream_patience);
}

void local_relay::connect_upstream(int client, int upstream, clock::time_point give_up)
{
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // The path needs room for its terminating NUL in sun_path.
    if (m_forward_socket.size() >= sizeof address.sun_path) {
        ::close(upstream);
        refuse(client);
        return;
    }
    std::memcpy(address.sun_path, m_forward_socket.c_str(), m_forward_socket.size() + 1);
    if (connect(upstream, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0) {
        add_connection(client, upstream);
        return;
    }
    // EAGAIN means the forward socket's backlog is full; any other error, or EAGAIN past give_up,
    // refuses the client.
    if (errno == EAGAIN && clock::now() < give_up) {
        m_waiting.push_back({client, upstream, give_up});
        return;
    }
    ::close(upstream);
    refuse(client);
}

void local_relay::retry_waiting()
{
    if (m_waiting.empty())
        return;
    std::vector<waiting_client> waiting;
    // Swapped out first because connect_upstream() pushes a still-waiting client back onto
    // m_waiting.
    waiting.swap(m_waiting);
    for (const waiting_client& w : waiting)
        connect_upstream(w.client, w.upstream, w.give_up);
}

// Id 5 gives token 10 for the client and 11 for the upstream side; the watch is edge-triggered, so
// readiness is reported when it changes, not while it lasts.
void local_relay::add_connection(int client, int upstream)
{
    const std::uint64_t id = m_next_id++;
    auto connection = std::make_unique<relay_connection>(client, upstream);
    constexpr std::uint32_t watched = EPOLLIN | EPOLLOUT | EPOLLRDHUP | EPOLLET;
    epoll_event client_event = watch_event(watched, id * 2);
    epoll_event upstream_event = watch_event(watched, id * 2 + 1);
    if (epoll_ctl(m_epoll, EPOLL_CTL_ADD, client, &client_event) != 0
        || epoll_ctl(m_epoll, EPOLL_CTL_ADD, upstream, &upstream_event) != 0) {
        // Either add failing closes both sides as failed; the id is spent all the same.
        connection->close(m_pipes, true);
        return;
    }
    m_connections.emplace(id, std::move(connection));
}

void local_relay::on_connection_event(std::uint64_t token, std::uint32_t events)
{
    const auto found = m_connections.find(token / 2);
    // Closed earlier in the same batch of events.
    if (found == m_connections.end())
        return;
    relay_connection& connection = *found->second;
    // An even token is the client side; pump() then returns whether the connection stays open.
    connection.mark_ready(token % 2 == 0, events);
    const relay_connection::state state = connection.pump(m_pipes);
    if (state == relay_connection::state::open)
        return;
    // Any state but open ends the connection, and close() is told whether it failed.
    connection.close(m_pipes, state == relay_connection::state::failed);
    m_connections.erase(found);
}

// Relayed connections are closed as failed; waiting clients are refused and their unconnected
// upstream sockets closed.
void local_relay::close_connections()
{
    for (auto& entry : m_connections)
        entry.second->close(m_pipes, true);
    m_connections.clear();
    for (const waiting_client& w : m_waiting) {
        ::close(w.upstream);
        refuse(w.client);
    }
    m_waiting.clear();
}

} // namespace hollowway
