#pragma once

#include <cstddef>
#include <functional>
#include <string>

namespace hollowway {

// The SSH client's terminal: the client reads the password from it and prints its prompts
// and diagnostics on it; the session thread reads the master side. Used by one session
// thread (and, between fork and exec, by the client).
class pseudo_terminal
{
public:
    using sink = std::function<void(const char* data, std::size_t size)>;

    pseudo_terminal() = default;
    ~pseudo_terminal();
    pseudo_terminal(const pseudo_terminal&) = delete;
    pseudo_terminal& operator=(const pseudo_terminal&) = delete;

    // A non-blocking master and an unlocked slave, the host's window size passed on where it
    // has a terminal; false (the reason on standard error) when the system gives none.
    bool open();
    // The session thread keeps the slave open too, so that the master reads what the client
    // wrote even after the client has gone.
    void hold_slave();
    int master() const { return m_master; }

    // In the child, between fork and exec (async-signal-safe calls only): makes the terminal
    // the controlling one and the client's standard input, output and error.
    void attach_in_child() const;
    // Closes every side: the client's terminal hangs up.
    void hang_up();
    // Passes what is still on its way through the terminal to `take`: after the client has
    // ended, the kernel may still be delivering its last words, which say why it ended.
    void drain(const sink& take);

private:
    int m_master = -1;
    int m_slave = -1;
    int m_tty = -1;
    std::string m_slave_path;
};

} // namespace hollowway
