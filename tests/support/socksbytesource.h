#pragma once

#include "support/threadedtcpserver.h"

#include <QtGlobal>

#include <vector>

namespace TestSupport {

// The far end of a throughput benchmark: a minimal SOCKS5 responder that grants every
// greeting (no authentication) and every CONNECT, then streams bytes until the client
// closes. Nothing behind it, so neither a real proxy nor a target limits what a tunnel in
// front of it can carry.
class SocksByteSource : public ThreadedTcpServer
{
public:
    SocksByteSource();
    ~SocksByteSource() override;

protected:
    void serve(int fd) override;

private:
    bool receive(int fd, void* data, size_t size);
    bool sendAll(int fd, const void* data, size_t size);

    std::vector<char> m_block;
};

// MiB/s of `bytes` received through the SOCKS5 proxy on 127.0.0.1:proxyPort, split over
// `connections` connections at once (all of them counted from the first request to the last
// byte); -1 on failure.
double socksDownloadMiBs(quint16 proxyPort, qint64 bytes, int connections = 1);

} // namespace TestSupport
