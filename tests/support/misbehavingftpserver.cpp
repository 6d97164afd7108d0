#include "support/misbehavingftpserver.h"

#include <arpa/inet.h>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <string>
#include <sys/socket.h>
#include <unistd.h>

namespace TestSupport {

namespace {

// A listening socket on 127.0.0.1:port; -1 on failure. `port` receives the bound port.
int listenOn(std::uint16_t& port)
{
    const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return -1;
    const int on = 1;
    setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || listen(fd, 16) != 0
        || getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
        close(fd);
        return -1;
    }
    port = ntohs(address.sin_port);
    return fd;
}

bool sendAll(int fd, const std::string& text)
{
    return send(fd, text.data(), text.size(), MSG_NOSIGNAL) == ssize_t(text.size());
}

} // namespace

MisbehavingFtpServer::~MisbehavingFtpServer()
{
    stop();
}

bool MisbehavingFtpServer::start(std::uint16_t port)
{
    m_port = port;
    m_listener = listenOn(m_port);
    if (m_listener < 0)
        return false;
    if (pipe2(m_stopPipe, O_CLOEXEC) != 0) {
        close(m_listener);
        m_listener = -1;
        return false;
    }
    m_acceptor = std::thread(&MisbehavingFtpServer::acceptLoop, this);
    return true;
}

void MisbehavingFtpServer::stop()
{
    if (m_listener < 0)
        return;
    // Closing the write end wakes every thread that waits on the read end.
    close(m_stopPipe[1]);
    m_stopPipe[1] = -1;
    if (m_acceptor.joinable())
        m_acceptor.join();
    for (std::thread& connection : m_connections)
        connection.join();
    m_connections.clear();
    close(m_stopPipe[0]);
    close(m_listener);
    m_stopPipe[0] = -1;
    m_listener = -1;
}

bool MisbehavingFtpServer::waitReadable(int fd, int timeoutMs) const
{
    pollfd fds[2] = {{fd, POLLIN, 0}, {m_stopPipe[0], POLLIN, 0}};
    const int ready = poll(fds, 2, timeoutMs);
    return ready > 0 && !fds[1].revents && fds[0].revents;
}

void MisbehavingFtpServer::acceptLoop()
{
    while (waitReadable(m_listener, -1)) {
        const int fd = accept4(m_listener, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd >= 0)
            m_connections.emplace_back(&MisbehavingFtpServer::serve, this, fd);
    }
}

void MisbehavingFtpServer::serve(int control)
{
    int passive = -1;
    std::string pending;
    bool open = sendAll(control, "220 ready\r\n");
    while (open && waitReadable(control, -1)) {
        char buffer[512];
        const ssize_t n = read(control, buffer, sizeof buffer);
        if (n <= 0)
            break;
        pending.append(buffer, std::size_t(n));
        std::size_t end;
        while (open && (end = pending.find('\n')) != std::string::npos) {
            std::string line = pending.substr(0, end);
            pending.erase(0, end + 1);
            if (!line.empty() && line.back() == '\r')
                line.pop_back();
            const std::string verb = line.substr(0, line.find(' '));
            if (verb == "USER") {
                open = sendAll(control, "331 password please\r\n");
            } else if (verb == "PASS") {
                open = sendAll(control, "230 logged in\r\n");
            } else if (verb == "PWD") {
                open = sendAll(control, "257 \"/\"\r\n");
            } else if (verb == "CWD") {
                open = sendAll(control, "250 changed\r\n");
            } else if (verb == "TYPE") {
                open = sendAll(control, "200 type set\r\n");
            } else if (verb == "EPSV" || verb == "PASV") {
                if (passive >= 0)
                    close(passive);
                std::uint16_t dataPort = 0;
                passive = listenOn(dataPort);
                open = passive >= 0
                    && sendAll(control, verb == "EPSV"
                                   ? "229 Entering Extended Passive Mode (|||" + std::to_string(dataPort) + "|)\r\n"
                                   : "227 Entering Passive Mode (127,0,0,1," + std::to_string(dataPort / 256) + ","
                                         + std::to_string(dataPort % 256) + ")\r\n");
            } else if (verb == "RETR" && passive >= 0) {
                open = sendAll(control, "150 here it comes\r\n");
                if (open && waitReadable(passive, 10000)) {
                    const int data = accept4(passive, nullptr, nullptr, SOCK_CLOEXEC);
                    if (data >= 0) {
                        ++m_retrievals;
                        stream(data);
                        close(data);
                    }
                }
                close(passive);
                passive = -1;
                open = open && sendAll(control, "426 transfer aborted\r\n");
            } else if (verb == "QUIT") {
                sendAll(control, "221 bye\r\n");
                open = false;
            } else {
                // SIZE among them: the size is never announced.
                open = sendAll(control, "502 not here\r\n");
            }
        }
    }
    if (passive >= 0)
        close(passive);
    close(control);
}

void MisbehavingFtpServer::stream(int data)
{
    static const char chunk[65536] = {};
    for (;;) {
        const bool trickle = m_behaviour == OneByteASecond;
        // Waits for room (or a second) together with the stop request.
        pollfd fds[2] = {{data, POLLOUT, 0}, {m_stopPipe[0], POLLIN, 0}};
        if (trickle) {
            fds[0].events = 0;
            if (poll(fds, 2, 1000) != 0)
                return;
        } else if (poll(fds, 2, -1) <= 0 || fds[1].revents) {
            return;
        }
        const ssize_t sent = send(data, chunk, trickle ? 1 : sizeof chunk, MSG_NOSIGNAL | MSG_DONTWAIT);
        if (sent < 0 && (errno == EAGAIN || errno == EINTR))
            continue;
        if (sent <= 0)
            return;
        m_bytesSent += sent;
    }
}

} // namespace TestSupport
