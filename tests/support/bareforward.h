#pragma once

#include <QtGlobal>

#include <sys/types.h>

#include <thread>

namespace TestSupport {

class SshFixture;

// The tunnel's ceiling for benchmarks: a plain `ssh -N -L <port>:127.0.0.1:1080` to the
// fixture's sshd, its password typed at the prompt on a pseudo-terminal.
class BareSshForward
{
public:
    BareSshForward() = default;
    ~BareSshForward();
    BareSshForward(const BareSshForward&) = delete;
    BareSshForward& operator=(const BareSshForward&) = delete;

    // Returns once the forward accepts, false after 30 s; *connectMs is the time from the
    // start of ssh to that moment.
    bool start(const SshFixture& fixture, quint16 localPort, double* connectMs = nullptr);
    void stop();

private:
    pid_t m_child = -1;
    int m_terminal = -1; // stays open while ssh runs, so that it keeps its terminal
};

// A TCP server on 127.0.0.1 that reads an 8-byte length and that many bytes, then answers
// one byte: a sender's clock stops only when everything has arrived.
class ByteSink
{
public:
    ByteSink() = default;
    ~ByteSink();
    ByteSink(const ByteSink&) = delete;
    ByteSink& operator=(const ByteSink&) = delete;

    bool start();
    quint16 port() const { return m_port; }

private:
    void run();

    int m_listener = -1;
    quint16 m_port = 0;
    std::thread m_thread;
};

// MB/s (2^20 bytes) of `bytes` sent one way through the SOCKS5 proxy on
// 127.0.0.1:proxyPort (no authentication) to the sink; -1 on failure.
double socksThroughputMBs(quint16 proxyPort, quint16 sinkPort, qint64 bytes);

// Whether 127.0.0.1:port accepts a connection now; plain sockets, no event loop needed.
bool loopbackPortAccepts(quint16 port);

} // namespace TestSupport
