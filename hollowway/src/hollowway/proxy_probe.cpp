/*
 * Checks that a SOCKS5 proxy answers on a Unix socket. begin() connects without blocking and sends
 * a greeting offering no authentication and username/password; read_answer() gathers the two-byte
 * method choice across calls and closes once it has it or the peer fails. m_received carries
 * progress between calls and close() resets it, so each begin() starts afresh.
 */
#include "hollowway/proxy_probe.h"

#include <cerrno>
#include <cstring>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace hollowway {

namespace {

constexpr unsigned char socks_version = 5;
constexpr unsigned char method_none = 0x00;
constexpr unsigned char method_password = 0x02;

} // namespace

proxy_probe::~proxy_probe()
{
    close();
}

bool proxy_probe::begin()
{
    close();
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    if (m_socket_path.size() >= sizeof address.sun_path)
        return false;
    std::memcpy(address.sun_path, m_socket_path.c_str(), m_socket_path.size() + 1);
    m_fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (m_fd < 0)
        return false;
    if (connect(m_fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
        close();
        return false;
    }
    const unsigned char greeting[] = {socks_version, 2, method_none, method_password};
    // A short send ends the attempt; the four bytes go out in one call or not at all.
    if (send(m_fd, greeting, sizeof greeting, MSG_NOSIGNAL) != ssize_t(sizeof greeting)) {
        close();
        return false;
    }
    return true;
}

proxy_probe::answer proxy_probe::read_answer()
{
    if (m_fd < 0)
        return answer::unusable;
    // Asks only for the missing bytes: after one byte, m_received is 1, pending is returned, and
    // the next call reads just the second.
    while (m_received < 2) {
        const ssize_t n = recv(m_fd, m_answer + m_received, std::size_t(2 - m_received), 0);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK))
            return answer::pending;
        if (n <= 0) {
            close();
            return answer::unusable;
        }
        m_received += int(n);
    }
    // Any other version or method, including 0xFF for no acceptable method, makes the proxy
    // unusable.
    const bool chosen = m_answer[0] == socks_version
        && (m_answer[1] == method_none || m_answer[1] == method_password);
    close();
    return chosen ? answer::verified : answer::unusable;
}

void proxy_probe::close()
{
    if (m_fd >= 0)
        ::close(m_fd);
    m_fd = -1;
    m_received = 0;
}

} // namespace hollowway
