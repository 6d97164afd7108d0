/*
 * Runs a TCP listener on its own threads. listenOn binds and listens, and startOn opens a stop
 * pipe and starts acceptLoop, which runs serve on a new thread for each accepted connection. Waits
 * go through waitReadable, which also watches the pipe's read end. To shut down, stop() closes the
 * write end, joins the acceptor and every connection thread, and then closes the remaining
 * descriptors.
 */
#include "support/threadedtcpserver.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace TestSupport {

ThreadedTcpServer::~ThreadedTcpServer()
{
    stop();
}

int ThreadedTcpServer::listenOn(std::uint16_t& port, const std::string& host)
{
    const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return -1;
    // A fixed port must be taken again at once after an earlier server's connections.
    const int on = 1;
    setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    // Port 0 lets the system pick a free port; getsockname then reads back the real one and writes
    // it to `port` for the caller.
    address.sin_port = htons(port);
    socklen_t length = sizeof address;
    if (inet_pton(AF_INET, host.c_str(), &address.sin_addr) != 1
        || bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || listen(fd, 16) != 0
        || getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
        close(fd);
        return -1;
    }
    port = ntohs(address.sin_port);
    return fd;
}

bool ThreadedTcpServer::start(std::uint16_t port, const std::string& address)
{
    m_port = port;
    // A failed listenOn gives -1, which startOn turns into false.
    return startOn(listenOn(m_port, address));
}

bool ThreadedTcpServer::startOn(int listener)
{
    m_listener = listener;
    if (m_listener < 0)
        return false;
    if (pipe2(m_stopPipe, O_CLOEXEC) != 0) {
        close(m_listener);
        m_listener = -1;
        return false;
    }
    m_acceptor = std::thread(&ThreadedTcpServer::acceptLoop, this);
    return true;
}

void ThreadedTcpServer::stop()
{
    // If the server was never started or is already stopped, there is nothing to close or join.
    if (m_listener < 0)
        return;
    // Closing the write end wakes every thread that polls the read end.
    close(m_stopPipe[1]);
    m_stopPipe[1] = -1;
    if (m_acceptor.joinable())
        m_acceptor.join();
    for (std::thread& connection : m_connections)
        connection.join();
    m_connections.clear();
    close(m_stopPipe[0]);
    close(m_listener);
    m_stopPipe[0] = -1;
    m_listener = -1;
}

bool ThreadedTcpServer::waitReadable(int fd, int timeoutMs) const
{
    pollfd fds[2] = {{fd, POLLIN, 0}, {m_stopPipe[0], POLLIN, 0}};
    const int ready = poll(fds, 2, timeoutMs);
    // True only when fd has an event and the stop pipe has none. A closed write end raises POLLHUP
    // on the read end and ends the wait with false, as do timeouts and poll errors.
    return ready > 0 && !fds[1].revents && fds[0].revents;
}

void ThreadedTcpServer::acceptLoop()
{
    while (waitReadable(m_listener, -1)) {
        const int fd = accept4(m_listener, nullptr, nullptr, SOCK_CLOEXEC);
        // A failed accept, such as a client that left first, just goes back to waiting.
        if (fd < 0)
            continue;
        ++m_accepted;
        m_connections.emplace_back(&ThreadedTcpServer::serve, this, fd);
    }
}

} // namespace TestSupport
