#pragma once

#include <atomic>
#include <cstdint>
#include <string>
#include <thread>
#include <vector>

namespace TestSupport {

// A TCP server on 127.0.0.1 (or another IPv4 address) with a thread per connection, so that a test may block on a
// socket or a process while the server answers. A subclass serves one connection in
// serve(); stop() wakes every thread through stopFd() and joins them. Subclasses call
// stop() in their own destructor, before their members go.
class ThreadedTcpServer
{
public:
    virtual ~ThreadedTcpServer();
    ThreadedTcpServer(const ThreadedTcpServer&) = delete;
    ThreadedTcpServer& operator=(const ThreadedTcpServer&) = delete;

    // Listens on `port` (0: a free one) of `address`; false when no socket could be set up.
    // The listening socket belongs to the network namespace of the calling thread.
    bool start(std::uint16_t port = 0, const std::string& address = "127.0.0.1");
    // Serves a listening socket of the caller's (a Unix socket's, say) and takes it over.
    bool startOn(int listener);
    void stop();
    // How many connections it has accepted so far.
    int accepted() const { return m_accepted.load(); }
    std::uint16_t port() const { return m_port; }

    // A listening socket on address:port (0: a free one, written back); -1 on failure.
    static int listenOn(std::uint16_t& port, const std::string& address = "127.0.0.1");

protected:
    ThreadedTcpServer() = default;

    // Serves one accepted connection on its own thread and closes it.
    virtual void serve(int fd) = 0;
    // Readable (hung up) once stop() has been called.
    int stopFd() const { return m_stopPipe[0]; }
    // Whether `fd` became readable before a stop request and within `timeoutMs` (-1: none).
    bool waitReadable(int fd, int timeoutMs) const;

private:
    void acceptLoop();

    int m_listener = -1;
    int m_stopPipe[2] = {-1, -1};
    std::uint16_t m_port = 0;
    std::thread m_acceptor;
    std::vector<std::thread> m_connections;
    std::atomic<int> m_accepted{0};
};

} // namespace TestSupport
