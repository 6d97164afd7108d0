/*
 * Runs a background loop that binds the port on loopback and listens, then closes it at once,
 * counting tries and wins in atomics the test reads during or after the run. The destructor calls
 * stop(), so the thread never outlives the object.
 */
#include "support/portclaimwatch.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>

namespace TestSupport {

PortClaimWatch::PortClaimWatch(quint16 port, int intervalMs)
    : m_port(port)
    , m_intervalMs(intervalMs)
{
}

PortClaimWatch::~PortClaimWatch()
{
    stop();
}

void PortClaimWatch::start()
{
    // Joins any running loop first: assigning over a joinable std::thread would terminate the
    // process.
    stop();
    m_running = true;
    m_thread = std::thread([this] { run(); });
}

void PortClaimWatch::stop()
{
    // The loop sees the flag only between sleeps, so stop() may wait up to one interval.
    m_running = false;
    if (m_thread.joinable())
        m_thread.join();
}

void PortClaimWatch::run()
{
    while (m_running) {
        const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (fd >= 0) {
            // As a program that wants the port would: it may reuse it the moment it is free.
            const int yes = 1;
            ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
            sockaddr_in address{};
            address.sin_family = AF_INET;
            address.sin_port = htons(m_port);
            address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
            ++m_attempts;
            if (::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0
                && ::listen(fd, 1) == 0)
                ++m_successes;
            ::close(fd);
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(m_intervalMs));
    }
}

} // namespace TestSupport
