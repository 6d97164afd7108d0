#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>
#include <thread>
#include <vector>

namespace TestSupport {

// An FTP server on 127.0.0.1 that logs in any account and serves every file badly, as a
// hostile server or one on a failing line would: without end, or one byte a second. It
// announces no size, so only the stream itself can show the client what it gets. Threads
// of its own serve it, so a test may block (on a process, say) while it streams.
class MisbehavingFtpServer
{
public:
    enum Behaviour { EndlessFile, OneByteASecond };

    explicit MisbehavingFtpServer(Behaviour behaviour) : m_behaviour(behaviour) {}
    ~MisbehavingFtpServer();
    MisbehavingFtpServer(const MisbehavingFtpServer&) = delete;
    MisbehavingFtpServer& operator=(const MisbehavingFtpServer&) = delete;

    // Listens on `port` (0: a free one); false when no socket could be set up.
    bool start(std::uint16_t port = 0);
    void stop();
    std::uint16_t port() const { return m_port; }
    // How many downloads have begun, and how many bytes of files went out in all.
    int retrievals() const { return m_retrievals.load(); }
    long long bytesSent() const { return m_bytesSent.load(); }

private:
    void acceptLoop();
    void serve(int control);
    // Sends the file on an accepted data connection until the client gives up or stop().
    void stream(int data);
    bool waitReadable(int fd, int timeoutMs) const;

    Behaviour m_behaviour;
    int m_listener = -1;
    int m_stopPipe[2] = {-1, -1};
    std::uint16_t m_port = 0;
    std::atomic<int> m_retrievals{0};
    std::atomic<long long> m_bytesSent{0};
    std::thread m_acceptor;
    std::mutex m_mutex;
    std::vector<std::thread> m_connections;
};

} // namespace TestSupport
