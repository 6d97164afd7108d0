/*
 * Helpers for timing a plain ssh forward and pushing bulk data through a SOCKS proxy.
 * BareSshForward runs ssh on a pseudo-terminal, types the fixture's password when prompted, and
 * then probes the local port until it accepts. ByteSink is a loopback server on its own thread: it
 * counts an announced number of bytes and answers with one byte. socksThroughputMBs sends that
 * length and the payload through the proxy to the sink, and stops its clock at the answer. The
 * sink must be started first, and must outlive every measurement that targets its port.
 */
#include "support/bareforward.h"

#include "support/loopbacksocket.h"
#include "support/socksclient.h"
#include "support/sshfixture.h"

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <pty.h>
#include <string>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace TestSupport {

using Clock = std::chrono::steady_clock;

// The probe connection is closed at once. A negative descriptor from connectLoopback means the
// connection was refused or failed.
bool loopbackPortAccepts(quint16 port)
{
    const int fd = connectLoopback(port);
    if (fd >= 0)
        close(fd);
    return fd >= 0;
}

// Calling stop here means ssh is killed and reaped even when a test returns early.
BareSshForward::~BareSshForward()
{
    stop();
}

bool BareSshForward::start(const SshFixture& fixture, quint16 localPort, double* connectMs)
{
    const std::string forward = std::to_string(localPort) + ":127.0.0.1:" + std::to_string(SshFixture::socksPort);
    const std::string port = std::to_string(fixture.sshPort());
    const std::string user = SshFixture::user().toStdString();
    // The trailing newline submits the password, as Enter would.
    const std::string password = SshFixture::password().toStdString() + "\n";
    const auto t0 = Clock::now();
    // forkpty gives the child a fresh pseudo-terminal as its controlling terminal, so ssh's
    // password prompt arrives on m_terminal instead of the test's own terminal.
    m_child = forkpty(&m_terminal, nullptr, nullptr, nullptr);
    if (m_child == 0) {
        execl("/usr/bin/ssh", "/usr/bin/ssh", "-o", "UserKnownHostsFile=/dev/null", "-o",
              "StrictHostKeyChecking=no", "-N", "-L", forward.c_str(), "-l", user.c_str(), "127.0.0.1", "-p",
              port.c_str(), static_cast<char*>(nullptr));
        // Reached only if execl fails. _exit leaves the parent's copied stdio buffers and atexit
        // handlers alone.
        _exit(3);
    }
    if (m_child < 0)
        return false;
    std::string seen;
    bool typed = false;
    // One 30 s budget covers both the prompt and the forward coming up.
    while (Clock::now() - t0 < std::chrono::seconds(30)) {
        pollfd in{m_terminal, POLLIN, 0};
        // The poll waits up to 100 ms while the prompt is awaited. After typing it waits only 1
        // ms, so the port probe below runs almost continuously.
        if (poll(&in, 1, typed ? 1 : 100) > 0) {
            char buffer[256];
            const ssize_t n = read(m_terminal, buffer, sizeof buffer);
            if (n > 0)
                seen.append(buffer, size_t(n));
        }
        // The text read so far is kept in `seen` because the prompt can be split across reads.
        // Matching "assword:" accepts both "Password:" and "password:".
        if (!typed && seen.find("assword:") != std::string::npos) {
            [[maybe_unused]] const ssize_t written = write(m_terminal, password.data(), password.size());
            typed = true;
        }
        if (typed && loopbackPortAccepts(localPort)) {
            if (connectMs)
                *connectMs = std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
            return true;
        }
    }
    // -1 marks a timeout. The child keeps running until stop or the destructor ends it.
    if (connectMs)
        *connectMs = -1;
    return false;
}

void BareSshForward::stop()
{
    // SIGTERM is followed by a blocking waitpid, so no zombie is left. Resetting the pid makes a
    // second call do nothing.
    if (m_child > 0) {
        kill(m_child, SIGTERM);
        int status = 0;
        waitpid(m_child, &status, 0);
        m_child = -1;
    }
    if (m_terminal >= 0) {
        close(m_terminal);
        m_terminal = -1;
    }
}

ByteSink::~ByteSink()
{
    if (m_listener >= 0) {
        // shutdown makes the accept blocked in run fail, so the thread ends and the join below
        // returns.
        shutdown(m_listener, SHUT_RDWR);
        close(m_listener);
    }
    if (m_thread.joinable())
        m_thread.join();
}

bool ByteSink::start()
{
    m_listener = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    // Because the address is zeroed, the port is 0 and the kernel picks a free one; getsockname
    // then reads back which port that was.
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (bind(m_listener, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || listen(m_listener, 4) != 0
        || getsockname(m_listener, reinterpret_cast<sockaddr*>(&address), &length) != 0)
        return false;
    m_port = ntohs(address.sin_port);
    // The thread starts only once m_port is known, so port() is valid as soon as start returns
    // true.
    m_thread = std::thread([this] { run(); });
    return true;
}

// One direction only: a single-threaded proxy copying both ways at once could block on itself.
void ByteSink::run()
{
    std::vector<char> buffer(1 << 16);
    for (;;) {
        const int connection = accept(m_listener, nullptr, nullptr);
        // accept fails once the destructor shuts the listener down, and that ends the loop.
        if (connection < 0)
            return;
        unsigned long long wanted = 0;
        unsigned long long got = 0;
        // The 8-byte length is read in host byte order, as socksThroughputMBs sends it; both ends
        // run on the same machine. MSG_WAITALL waits for all 8 bytes.
        if (recv(connection, &wanted, sizeof wanted, MSG_WAITALL) == sizeof wanted) {
            while (got < wanted) {
                const ssize_t n = recv(connection, buffer.data(), buffer.size(), 0);
                // If the peer closes early, the loop stops short of `wanted`, but the reply byte
                // is still sent.
                if (n <= 0)
                    break;
                got += static_cast<unsigned long long>(n);
            }
            const char done = 1;
            send(connection, &done, 1, MSG_NOSIGNAL);
        }
        close(connection);
    }
}

double socksThroughputMBs(quint16 proxyPort, quint16 sinkPort, qint64 bytes)
{
    SocksClient client;
    if (!client.connectThrough(proxyPort, sinkPort, 10000)) {
        std::fprintf(stderr, "SOCKS connect through %u: %s\n", proxyPort, qPrintable(client.errorString()));
        return -1;
    }
    const int fd = client.descriptor();
    // Clearing O_NONBLOCK makes send block when buffers are full, instead of returning an error
    // that the loop below would count as failure.
    fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    std::vector<char> out(1 << 16, 'x');
    const unsigned long long total = static_cast<unsigned long long>(bytes);
    // The clock starts before the length is sent and stops when the sink's byte returns, so the
    // time covers delivery and not just buffering.
    const auto t0 = Clock::now();
    if (send(fd, &total, sizeof total, MSG_NOSIGNAL) != sizeof total)
        return -1;
    qint64 sent = 0;
    while (sent < bytes) {
        const ssize_t n = send(fd, out.data(), size_t(std::min<qint64>(qint64(out.size()), bytes - sent)), MSG_NOSIGNAL);
        if (n <= 0)
            return -1;
        sent += n;
    }
    char done = 0;
    if (recv(fd, &done, 1, MSG_WAITALL) != 1)
        return -1;
    const double seconds = std::chrono::duration<double>(Clock::now() - t0).count();
    // For example, 268435456 bytes in 2 s gives 256 / 2 = 128 MB/s.
    return double(bytes) / (1024.0 * 1024.0) / seconds;
}

} // namespace TestSupport
