/*
 * Plays a SOCKS5 server that answers every CONNECT with success without opening it, then streams
 * one pseudo-random block over and over. serve() takes an accepted descriptor through the
 * greeting, method choice, request and reply, then the stream. receive() and sendAll() loop over
 * partial transfers, and sendAll() also watches stopFd(). socksDownloadMiBs() measures speed
 * through a proxy, splitting the bytes evenly over parallel blocking readers.
 */
#include "support/socksbytesource.h"

#include "support/socksclient.h"

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <fcntl.h>
#include <memory>
#include <poll.h>
#include <random>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

namespace TestSupport {

namespace {

using Clock = std::chrono::steady_clock;

} // namespace

SocksByteSource::SocksByteSource()
    : m_block(1 << 18)
{
    // Incompressible, should anything along the way try.
    std::mt19937 random(4711);
    for (char& byte : m_block)
        byte = char(random());
}

SocksByteSource::~SocksByteSource()
{
    stop();
}

bool SocksByteSource::receive(int fd, void* data, size_t size)
{
    char* bytes = static_cast<char*>(data);
    while (size > 0) {
        if (!waitReadable(fd, -1))
            return false;
        const ssize_t n = recv(fd, bytes, size, 0);
        // Zero means the peer closed before the full size arrived.
        if (n <= 0)
            return false;
        bytes += n;
        size -= size_t(n);
    }
    return true;
}

// Waits for room together with the stop request, so that stop() never hangs on a client
// that stopped reading.
bool SocksByteSource::sendAll(int fd, const void* data, size_t size)
{
    const char* bytes = static_cast<const char*>(data);
    while (size > 0) {
        pollfd room[2] = {{fd, POLLOUT, 0}, {stopFd(), POLLIN, 0}};
        if (poll(room, 2, -1) < 0 && errno != EINTR)
            return false;
        // Any event on the stop descriptor ends the send, whether or not the socket had room.
        if (room[1].revents)
            return false;
        // MSG_NOSIGNAL turns a closed peer into an error instead of SIGPIPE, and MSG_DONTWAIT
        // keeps a send from blocking after poll.
        const ssize_t n = send(fd, bytes, size, MSG_NOSIGNAL | MSG_DONTWAIT);
        if (n < 0 && (errno == EAGAIN || errno == EINTR))
            continue;
        if (n <= 0)
            return false;
        bytes += n;
        size -= size_t(n);
    }
    return true;
}

void SocksByteSource::serve(int fd)
{
    unsigned char head[2];
    unsigned char methods[255];
    unsigned char request[4];
    // The greeting is version 5, a method count of up to 255, and that many methods, which are
    // read and ignored.
    if (receive(fd, head, 2) && head[0] == 5 && receive(fd, methods, head[1])) {
        const unsigned char choice[] = {5, 0};
        // A greeting alone (the tunnel's own check) ends here, when its sender closes.
        if (sendAll(fd, choice, sizeof choice) && receive(fd, request, 4) && request[1] == 1) {
            unsigned char address[256 + 2];
            // Address type 1 carries 4 bytes and type 4 carries 16. Type 3 sends a length byte
            // first: for "a.test" that byte is 6, and the next read takes 6 + 2 port bytes.
            size_t length = request[3] == 1 ? 4 : request[3] == 4 ? 16 : 0;
            if (request[3] == 3 && receive(fd, address, 1))
                length = address[0];
            // Success, with an all-zero IPv4 bound address and port.
            const unsigned char reply[] = {5, 0, 0, 1, 0, 0, 0, 0, 0, 0};
            if (receive(fd, address, length + 2) && sendAll(fd, reply, sizeof reply)) {
                while (sendAll(fd, m_block.data(), m_block.size())) {
                }
            }
        }
    }
    close(fd);
}

double socksDownloadMiBs(quint16 proxyPort, qint64 bytes, int connections)
{
    std::vector<std::unique_ptr<SocksClient>> clients;
    for (int i = 0; i < connections; ++i) {
        clients.push_back(std::make_unique<SocksClient>());
        // Any target: the source streams whatever is asked for.
        if (!clients.back()->connectThrough(proxyPort, 9, 10000)) {
            std::fprintf(stderr, "SOCKS5 through %u: %s\n", proxyPort, qPrintable(clients.back()->errorString()));
            return -1;
        }
        const int fd = clients.back()->descriptor();
        // The reader threads use blocking recv(), so the descriptor must not stay non-blocking.
        fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    }
    // Integer division drops the remainder: 100 bytes over 3 connections reads 33 each, 99 in all,
    // and the rate counts those 99.
    const qint64 share = bytes / connections;
    std::atomic<bool> failed{false};
    // Timing starts after every handshake, so only the streaming is measured.
    const auto t0 = Clock::now();
    std::vector<std::thread> readers;
    for (const auto& client : clients) {
        readers.emplace_back([fd = client->descriptor(), share, &failed] {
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
    if (failed)
        return -1;
    // Mebibytes per second: 268435456 bytes in 2 s gives 128. -1 stands for a failed connection or
    // read.
    return double(share * connections) / (1024.0 * 1024.0) / seconds;
}

} // namespace TestSupport
