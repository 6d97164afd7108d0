/*
 * Echoes the bytes each connection sends back to it until the peer closes, a read or send fails,
 * or the server's stop descriptor becomes readable.
 */
#include "support/echoserver.h"

#include <cerrno>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace TestSupport {

EchoServer::~EchoServer()
{
    stop();
}

void EchoServer::serve(int fd)
{
    const int stopFd = this->stopFd();
    char buffer[65536];
    for (;;) {
        // Watches the client and the stop request together; any event on the stop descriptor ends
        // the connection, even with data pending.
        pollfd fds[2] = {{fd, POLLIN, 0}, {stopFd, POLLIN, 0}};
        if (poll(fds, 2, -1) < 0 && errno != EINTR)
            break;
        if (fds[1].revents)
            break;
        const ssize_t n = read(fd, buffer, sizeof buffer);
        // 0 means the peer closed its side.
        if (n <= 0)
            break;
        ssize_t sent = 0;
        while (sent < n) {
            // Waits for room together with the stop request, so that stop() never hangs
            // on a peer that stopped reading.
            pollfd room[2] = {{fd, POLLOUT, 0}, {stopFd, POLLIN, 0}};
            if (poll(room, 2, -1) < 0 && errno != EINTR)
                break;
            if (room[1].revents) {
                close(fd);
                return;
            }
            // MSG_NOSIGNAL keeps a closed peer from raising SIGPIPE; MSG_DONTWAIT keeps a send
            // from blocking past the next stop check, and a would-block result loops back to poll.
            const ssize_t m = send(fd, buffer + sent, static_cast<size_t>(n - sent),
                                   MSG_NOSIGNAL | MSG_DONTWAIT);
            if (m < 0 && (errno == EAGAIN || errno == EINTR))
                continue;
            if (m <= 0) {
                close(fd);
                return;
            }
            sent += m;
        }
    }
    close(fd);
}

} // namespace TestSupport
