#pragma once

#include "support/threadedtcpserver.h"

#include <atomic>

namespace TestSupport {

// A server that is down for every client, and counts them: it accepts each connection and
// closes it at once, or, holding, keeps it open without a word until it is stopped (a server
// that hangs). Stopped on destruction.
class ClosingServer : public ThreadedTcpServer
{
public:
    explicit ClosingServer(bool holding = false) : m_holding(holding) {}
    ~ClosingServer() override;

    int connectionCount() const { return m_connections.load(); }

protected:
    void serve(int fd) override;

private:
    const bool m_holding;
    std::atomic<int> m_connections{0};
};

} // namespace TestSupport
