#pragma once

#include "hollowway/pipe_pool.h"

#include <cstddef>
#include <cstdint>

namespace hollowway {

// One local client's connection carried into the SSH forward's Unix socket: bytes move
// kernel to kernel through a pipe (splice(2)) in each direction, at most one pipe's worth
// in flight per direction. When one side ends its writes, the other side's write direction
// is shut down too, so a half-closed exchange (a request, then the whole answer) completes.
// Both sockets are non-blocking and registered edge-triggered; the relay thread reports
// their readiness and calls pump().
class relay_connection
{
public:
    enum class state { open, done, failed };

    // Takes both descriptors.
    relay_connection(int client, int upstream);
    ~relay_connection();
    relay_connection(const relay_connection&) = delete;
    relay_connection& operator=(const relay_connection&) = delete;

    int client_fd() const { return m_client.fd; }
    int upstream_fd() const { return m_upstream.fd; }

    // What epoll reported for one of the two sockets.
    void mark_ready(bool client_side, std::uint32_t events);
    // Moves what can move now; done once both directions have ended.
    state pump(pipe_pool& pipes);
    // Closes both sockets, the client's with a reset so that it cannot take an aborted
    // exchange for a complete one; pipes go back to the pool or, holding bytes, are closed.
    void close(pipe_pool& pipes, bool aborted);

private:
    struct endpoint
    {
        int fd = -1;
        bool readable = false;
        bool writable = true;
    };

    struct direction
    {
        direction(endpoint* source, endpoint* sink, bool to_client)
            : from(source), to(sink), towards_client(to_client)
        {
        }

        endpoint* from;
        endpoint* to;
        bool towards_client;
        pipe_pool::pipe_ends pipe;
        std::size_t pending = 0;
        bool ended = false; // `from` ended its writes
        bool shut = false;  // and `to` has been told so
    };

    bool move(direction& d, pipe_pool& pipes);
    static void release(direction& d, pipe_pool& pipes);

    endpoint m_client;
    endpoint m_upstream;
    direction m_outgoing{&m_client, &m_upstream, false};
    direction m_incoming{&m_upstream, &m_client, true};
};

} // namespace hollowway
