/*
 * Relays one connection with splice: mark_ready only raises per-endpoint flags from epoll, and
 * pump runs move for the outgoing then the incoming direction. move alternates socket-to-pipe and
 * pipe-to-socket splices until a pass makes no progress, counts sent bytes in traffic_stats, and
 * clears a flag only on EAGAIN, as edge-triggered registration needs. A pipe is taken from the
 * pool on first read and given back once empty. When a source ends and its pipe is drained, the
 * destination's write side is shut down once.
 */
#include "hollowway/relay_connection.h"

#include "hollowway/traffic_stats.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/epoll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace hollowway {

relay_connection::relay_connection(int client, int upstream)
{
    // Both endpoints start unreadable and writable, so nothing is read until epoll has reported
    // the socket.
    m_client.fd = client;
    m_upstream.fd = upstream;
}

relay_connection::~relay_connection()
{
    // Pipes still held are closed rather than returned, since the destructor has no pool to give
    // them to.
    pipe_pool::discard(m_outgoing.pipe);
    pipe_pool::discard(m_incoming.pipe);
    if (m_client.fd >= 0)
        ::close(m_client.fd);
    if (m_upstream.fd >= 0)
        ::close(m_upstream.fd);
}

void relay_connection::mark_ready(bool client_side, std::uint32_t events)
{
    endpoint& side = client_side ? m_client : m_upstream;
    // Errors and hang-ups are found out by the next splice on that side.
    if (events & (EPOLLIN | EPOLLRDHUP | EPOLLHUP | EPOLLERR))
        side.readable = true;
    if (events & (EPOLLOUT | EPOLLHUP | EPOLLERR))
        side.writable = true;
}

bool relay_connection::move(direction& d, pipe_pool& pipes)
{
    constexpr unsigned int flags = SPLICE_F_MOVE | SPLICE_F_NONBLOCK;
    for (;;) {
        bool progress = false;
        // Reads only into room left in the pipe: with capacity 65536 and 60000 pending, at most
        // 5536 bytes are asked for.
        if (!d.ended && d.from->readable && d.pending < pipes.capacity()) {
            // No pipe available from the pool fails the whole connection.
            if (!d.pipe.valid() && !pipes.take(d.pipe))
                return false;
            const ssize_t n = splice(d.from->fd, nullptr, d.pipe.write, nullptr,
                                     pipes.capacity() - d.pending, flags);
            if (n > 0) {
                d.pending += std::size_t(n);
                progress = true;
            } else if (n == 0) {
                // End of stream still counts as progress, so the loop runs again to flush pending
                // bytes before the shutdown below.
                d.ended = true;
                progress = true;
            } else if (errno == EAGAIN) {
                // With bytes in the pipe this may mean a full pipe rather than an empty
                // socket: the socket stays marked readable until the pipe has drained.
                if (d.pending == 0)
                    d.from->readable = false;
            } else if (errno != EINTR) {
                return false;
            }
        }
        if (d.pending > 0 && d.to->writable) {
            const ssize_t n = splice(d.pipe.read, nullptr, d.to->fd, nullptr, d.pending, flags);
            if (n > 0) {
                d.pending -= std::size_t(n);
                auto& stats = network::utils::traffic_stats::instance();
                // Bytes towards the client are counted as incoming, bytes towards the upstream
                // socket as outgoing.
                if (d.towards_client)
                    stats.add_incoming_traffic(int(n));
                else
                    stats.add_outgoing_traffic(int(n));
                progress = true;
            } else if (n < 0 && errno == EAGAIN) {
                // Writable stays false until epoll reports EPOLLOUT or a hang-up through
                // mark_ready.
                d.to->writable = false;
            } else if (n == 0 || errno != EINTR) {
                return false;
            }
        }
        // A pass that moves nothing means both splices hit EAGAIN or are blocked by flags.
        if (!progress)
            break;
    }
    // Returning an empty pipe keeps idle connections from holding one.
    if (d.pending == 0 && d.pipe.valid())
        pipes.give_back(d.pipe);
    if (d.ended && d.pending == 0 && !d.shut) {
        shutdown(d.to->fd, SHUT_WR);
        d.shut = true;
    }
    return true;
}

relay_connection::state relay_connection::pump(pipe_pool& pipes)
{
    // If the outgoing direction fails, the incoming one is not pumped in this call.
    if (!move(m_outgoing, pipes) || !move(m_incoming, pipes))
        return state::failed;
    return m_outgoing.shut && m_incoming.shut ? state::done : state::open;
}

void relay_connection::release(direction& d, pipe_pool& pipes)
{
    // Bytes left in a pipe would reach the next connection that takes it from the pool.
    if (d.pending == 0)
        pipes.give_back(d.pipe);
    else
        pipe_pool::discard(d.pipe);
    d.pending = 0;
}

void relay_connection::close(pipe_pool& pipes, bool aborted)
{
    release(m_outgoing, pipes);
    release(m_incoming, pipes);
    if (aborted && m_client.fd >= 0) {
        // Linger on with a zero timeout makes close send a reset instead of an orderly end of
        // stream.
        const linger reset{1, 0};
        setsockopt(m_client.fd, SOL_SOCKET, SO_LINGER, &reset, sizeof reset);
    }
    if (m_client.fd >= 0)
        ::close(m_client.fd);
    if (m_upstream.fd >= 0)
        ::close(m_upstream.fd);
    // Setting -1 keeps the destructor from closing the descriptors a second time.
    m_client.fd = m_upstream.fd = -1;
}

} // namespace hollowway
