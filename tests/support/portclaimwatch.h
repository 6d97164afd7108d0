#pragma once

#include <QtGlobal>

#include <atomic>
#include <thread>

namespace TestSupport {

// Another program trying, over and over, to take a local TCP port that the program under
// test must hold for its whole run: from start() to stop() it binds 127.0.0.1:port every
// `intervalMs` (letting go at once when that works), on a thread of its own. Every success
// is a moment in which a program of the user's could have listened there instead.
class PortClaimWatch
{
public:
    explicit PortClaimWatch(quint16 port, int intervalMs = 100);
    ~PortClaimWatch();
    PortClaimWatch(const PortClaimWatch&) = delete;
    PortClaimWatch& operator=(const PortClaimWatch&) = delete;

    void start();
    void stop();

    int attempts() const { return m_attempts; }
    int successes() const { return m_successes; }

private:
    void run();

    const quint16 m_port;
    const int m_intervalMs;
    std::atomic<bool> m_running{false};
    std::atomic<int> m_attempts{0};
    std::atomic<int> m_successes{0};
    std::thread m_thread;
};

} // namespace TestSupport
