#pragma once

#include <QtGlobal>

#include <atomic>
#include <mutex>
#include <thread>
#include <vector>

namespace TestSupport {

// The far end of a throughput benchmark: a minimal SOCKS5 responder on 127.0.0.1:port that
// grants every greeting (no authentication) and every CONNECT, then streams bytes until the
// client closes. Nothing behind it, so neither a real proxy nor a target limits what a
// tunnel in front of it can carry. One thread per connection. Stopped on destruction.
class SocksByteSource
{
public:
    SocksByteSource() = default;
    ~SocksByteSource();
    SocksByteSource(const SocksByteSource&) = delete;
    SocksByteSource& operator=(const SocksByteSource&) = delete;

    bool start(quint16 port);
    void stop();

private:
    void acceptLoop();
    void serve(int fd);

    int m_listener = -1;
    std::atomic<bool> m_stopping{false};
    std::thread m_acceptor;
    std::mutex m_mutex;
    std::vector<std::thread> m_connections;
    std::vector<char> m_block;
};

// MiB/s of `bytes` received through the SOCKS5 proxy on 127.0.0.1:proxyPort, split over
// `connections` connections at once (all of them counted from the first request to the last
// byte); -1 on failure.
double socksDownloadMiBs(quint16 proxyPort, qint64 bytes, int connections = 1);

} // namespace TestSupport
