#pragma once

#include <string>

namespace hollowway {

// Proves that a session reaches a SOCKS5 proxy: connects to the forward's Unix socket,
// offers username/password authentication (and none) and waits for the proxy to choose.
// It sends no credentials and closes once the proxy has chosen. Non-blocking: the session
// thread polls fd().
class proxy_probe
{
public:
    enum class answer { pending, verified, unusable };

    explicit proxy_probe(std::string socket_path) : m_socket_path(std::move(socket_path)) {}
    ~proxy_probe();
    proxy_probe(const proxy_probe&) = delete;
    proxy_probe& operator=(const proxy_probe&) = delete;

    // Connects and sends the greeting; false while the socket does not accept.
    bool begin();
    bool waiting() const { return m_fd >= 0; }
    int fd() const { return m_fd; }
    // Reads what the proxy has answered so far. `unusable` (closed, or not a SOCKS5 choice
    // of a method this library offered) ends the attempt; a later begin() tries again.
    answer read_answer();
    void close();

private:
    std::string m_socket_path;
    int m_fd = -1;
    unsigned char m_answer[2] = {};
    int m_received = 0;
};

} // namespace hollowway
