#pragma once

#include "support/threadedtcpserver.h"

namespace TestSupport {

// A TCP echo server (on 127.0.0.1 unless told otherwise) with threads of its own, so that a
// test may block on a socket while the server answers. Stopped on destruction.
class EchoServer : public ThreadedTcpServer
{
public:
    EchoServer() = default;
    ~EchoServer() override;

protected:
    void serve(int fd) override;
};

} // namespace TestSupport
