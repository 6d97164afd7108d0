/*
 * Serves each control connection in serve(). It reads command lines, answers QUIT and RETR itself
 * and hands every other verb to reply(). For EPSV or PASV, reply() opens a passive listener; RETR
 * accepts one data connection on it and passes that to stream(). stream() sends until the client
 * fails or stopFd() turns readable. The counters are atomics, so a test can read them while
 * connections are being served.
 */
#include "support/misbehavingftpserver.h"

#include <cerrno>
#include <poll.h>
#include <string>
#include <sys/socket.h>
#include <unistd.h>

namespace TestSupport {

namespace {

bool sendAll(int fd, const std::string& text)
{
    // MSG_NOSIGNAL turns a closed peer into an error instead of SIGPIPE; a partial send counts as
    // failure.
    return send(fd, text.data(), text.size(), MSG_NOSIGNAL) == ssize_t(text.size());
}

} // namespace

MisbehavingFtpServer::~MisbehavingFtpServer()
{
    stop();
}

void MisbehavingFtpServer::serve(int control)
{
    ++m_openConnections;
    int passive = -1;
    std::string pending;
    // A Silent server sends no greeting and, below, answers nothing.
    bool open = m_behaviour == Silent || sendAll(control, "220 ready\r\n");
    while (open && waitReadable(control, -1)) {
        char buffer[512];
        const ssize_t n = read(control, buffer, sizeof buffer);
        if (n <= 0)
            break;
        if (m_behaviour == Silent)
            continue; // whatever the client says goes unanswered
        pending.append(buffer, std::size_t(n));
        std::size_t end;
        // One command per newline; a partial line waits in `pending` for the rest.
        while (open && (end = pending.find('\n')) != std::string::npos) {
            const std::string line = pending.substr(0, end);
            pending.erase(0, end + 1);
            // The verb ends at the first space or CR: "RETR a.bin\r" gives "RETR".
            const std::string verb = line.substr(0, line.find_first_of(" \r"));
            if (verb == "QUIT") {
                sendAll(control, "221 bye\r\n");
                open = false;
            } else if (verb == "RETR" && passive >= 0) {
                open = sendAll(control, "150 here it comes\r\n");
                // Waits at most 10 s for the client to open the data connection.
                if (open && waitReadable(passive, 10000)) {
                    const int data = accept4(passive, nullptr, nullptr, SOCK_CLOEXEC);
                    if (data >= 0) {
                        ++m_retrievals;
                        stream(data);
                        close(data);
                    }
                }
                // The listener serves one download, so a further RETR needs another EPSV or PASV.
                close(passive);
                passive = -1;
                // stream() returns only when the client gave up or the server stops, so the
                // transfer is always reported aborted.
                open = open && sendAll(control, "426 transfer aborted\r\n");
            } else {
                open = sendAll(control, reply(verb, passive));
            }
        }
    }
    // A listener left when the client quit between PASV and RETR.
    if (passive >= 0)
        close(passive);
    close(control);
    --m_openConnections;
}

std::string MisbehavingFtpServer::reply(const std::string& verb, int& passive)
{
    if (verb == "USER")
        return "331 password please\r\n";
    if (verb == "PASS")
        return "230 logged in\r\n";
    if (verb == "PWD")
        return "257 \"/\"\r\n";
    if (verb == "CWD")
        return "250 changed\r\n";
    if (verb == "TYPE")
        return "200 type set\r\n";
    if (verb == "EPSV" || verb == "PASV") {
        if (passive >= 0)
            close(passive);
        std::uint16_t port = 0;
        passive = listenOn(port);
        if (passive < 0)
            return "425 no data connection\r\n";
        if (verb == "EPSV")
            return "229 Entering Extended Passive Mode (|||" + std::to_string(port) + "|)\r\n";
        // PASV gives the port as high and low byte: port 50000 becomes 195,80 (195 × 256 + 80).
        return "227 Entering Passive Mode (127,0,0,1," + std::to_string(port / 256) + ","
            + std::to_string(port % 256) + ")\r\n";
    }
    // SIZE among them: the size is never announced.
    return "502 not here\r\n";
}

void MisbehavingFtpServer::stream(int data)
{
    // Zero bytes; the content never matters, only its amount.
    static const char chunk[65536] = {};
    for (;;) {
        const bool trickle = m_behaviour == OneByteASecond;
        // Waits for room (or a second) together with the stop request.
        pollfd fds[2] = {{data, POLLOUT, 0}, {stopFd(), POLLIN, 0}};
        if (trickle) {
            // With no events on the data socket, poll waits only for stop or for one second; a
            // nonzero result means stop, or an error or hang-up on the data socket.
            fds[0].events = 0;
            if (poll(fds, 2, 1000) != 0)
                return;
        } else if (poll(fds, 2, -1) <= 0 || fds[1].revents) {
            return;
        }
        const ssize_t sent =
            send(data, chunk, trickle ? 1 : sizeof chunk, MSG_NOSIGNAL | MSG_DONTWAIT);
        if (sent < 0 && (errno == EAGAIN || errno == EINTR))
            continue;
        if (sent <= 0)
            return;
        m_bytesSent += sent;
    }
}

} // namespace TestSupport
