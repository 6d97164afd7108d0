#include "support/socksbytesource.h"

#include <arpa/inet.h>
#include <chrono>
#include <cstdio>
#include <netinet/in.h>
#include <random>
#include <sys/socket.h>
#include <unistd.h>

namespace TestSupport {

namespace {

using Clock = std::chrono::steady_clock;

bool readExactly(int fd, void* data, size_t size)
{
    return recv(fd, data, size, MSG_WAITALL) == ssize_t(size);
}

bool sendAll(int fd, const void* data, size_t size)
{
    const char* bytes = static_cast<const char*>(data);
    while (size > 0) {
        const ssize_t n = send(fd, bytes, size, MSG_NOSIGNAL);
        if (n <= 0)
            return false;
        bytes += n;
        size -= size_t(n);
    }
    return true;
}

int connectLoopback(quint16 port)
{
    const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (fd < 0 || connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
        if (fd >= 0)
            close(fd);
        return -1;
    }
    return fd;
}

// Greeting without authentication and a CONNECT to an IPv4 address; the reply read.
bool socksConnect(int fd)
{
    const unsigned char greeting[] = {5, 1, 0};
    unsigned char choice[2];
    const unsigned char request[] = {5, 1, 0, 1, 127, 0, 0, 1, 0, 9};
    unsigned char reply[10];
    return sendAll(fd, greeting, sizeof greeting) && readExactly(fd, choice, sizeof choice) && choice[1] == 0
        && sendAll(fd, request, sizeof request) && readExactly(fd, reply, sizeof reply) && reply[1] == 0;
}

} // namespace

SocksByteSource::~SocksByteSource()
{
    stop();
}

bool SocksByteSource::start(quint16 port)
{
    // Incompressible, should anything along the way try.
    m_block.resize(1 << 18);
    std::mt19937 random(4711);
    for (char& byte : m_block)
        byte = char(random());
    m_listener = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    const int on = 1;
    setsockopt(m_listener, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (bind(m_listener, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0
        || listen(m_listener, 64) != 0) {
        close(m_listener);
        m_listener = -1;
        return false;
    }
    m_stopping = false;
    m_acceptor = std::thread([this] { acceptLoop(); });
    return true;
}

void SocksByteSource::stop()
{
    if (m_listener < 0)
        return;
    m_stopping = true;
    shutdown(m_listener, SHUT_RDWR);
    m_acceptor.join();
    close(m_listener);
    m_listener = -1;
    std::lock_guard<std::mutex> guard(m_mutex);
    for (std::thread& connection : m_connections)
        connection.join();
    m_connections.clear();
}

void SocksByteSource::acceptLoop()
{
    for (;;) {
        const int fd = accept4(m_listener, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd < 0 || m_stopping) {
            if (fd >= 0)
                close(fd);
            return;
        }
        std::lock_guard<std::mutex> guard(m_mutex);
        m_connections.emplace_back([this, fd] { serve(fd); });
    }
}

void SocksByteSource::serve(int fd)
{
    unsigned char head[2];
    unsigned char methods[255];
    unsigned char request[4];
    if (readExactly(fd, head, 2) && head[0] == 5 && readExactly(fd, methods, head[1])) {
        const unsigned char choice[] = {5, 0};
        // A greeting alone (the tunnel's own check) ends here, when its sender closes.
        if (sendAll(fd, choice, sizeof choice) && readExactly(fd, request, 4) && request[1] == 1) {
            unsigned char address[256 + 2];
            size_t length = request[3] == 1 ? 4 : request[3] == 4 ? 16 : 0;
            if (request[3] == 3 && readExactly(fd, address, 1))
                length = address[0];
            const unsigned char reply[] = {5, 0, 0, 1, 0, 0, 0, 0, 0, 0};
            if (readExactly(fd, address, length + 2) && sendAll(fd, reply, sizeof reply)) {
                while (!m_stopping && sendAll(fd, m_block.data(), m_block.size())) {
                }
            }
        }
    }
    close(fd);
}

double socksDownloadMiBs(quint16 proxyPort, qint64 bytes, int connections)
{
    std::vector<int> fds;
    for (int i = 0; i < connections; ++i) {
        const int fd = connectLoopback(proxyPort);
        if (fd < 0 || !socksConnect(fd)) {
            std::fprintf(stderr, "SOCKS5 through %u failed\n", proxyPort);
            if (fd >= 0)
                close(fd);
            for (const int open : fds)
                close(open);
            return -1;
        }
        fds.push_back(fd);
    }
    const qint64 share = bytes / connections;
    std::atomic<bool> failed{false};
    const auto t0 = Clock::now();
    std::vector<std::thread> readers;
    for (const int fd : fds) {
        readers.emplace_back([fd, share, &failed] {
            std::vector<char> buffer(1 << 18);
            for (qint64 got = 0; got < share;) {
                const ssize_t n = recv(fd, buffer.data(), size_t(std::min<qint64>(qint64(buffer.size()), share - got)), 0);
                if (n <= 0) {
                    failed = true;
                    return;
                }
                got += n;
            }
        });
    }
    for (std::thread& reader : readers)
        reader.join();
    const double seconds = std::chrono::duration<double>(Clock::now() - t0).count();
    for (const int fd : fds)
        close(fd);
    if (failed)
        return -1;
    return double(share * connections) / (1024.0 * 1024.0) / seconds;
}

} // namespace TestSupport
