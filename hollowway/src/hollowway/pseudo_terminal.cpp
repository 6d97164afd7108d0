/*
 * Gives a child process a pseudo-terminal and keeps its window size in step with the controlling
 * terminal. open() makes the master non-blocking and close-on-exec and records the slave's path;
 * attach_in_child() opens that path as the child's standard streams; hold_slave() keeps a parent
 * copy of the slave open; drain() closes it and reads leftover output for up to one second. A
 * SIGWINCH handler copies the size from /dev/tty to the master through two atomics, which
 * hang_up() clears before closing.
 */
#include "hollowway/pseudo_terminal.h"

#include <atomic>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

namespace hollowway {

namespace {

// For the SIGWINCH handler, which may only touch lock-free state.
std::atomic<int> g_winch_tty{-1};
std::atomic<int> g_winch_master{-1};

void window_resize_handler(int)
{
    // Restored at the end because ioctl may change errno under the interrupted code.
    const int saved = errno;
    const int tty = g_winch_tty.load();
    const int master = g_winch_master.load();
    winsize size{};
    if (tty >= 0 && master >= 0 && ioctl(tty, TIOCGWINSZ, &size) == 0)
        ioctl(master, TIOCSWINSZ, &size);
    errno = saved;
}

void close_fd(int& fd)
{
    if (fd >= 0)
        close(fd);
    fd = -1;
}

} // namespace

pseudo_terminal::~pseudo_terminal()
{
    hang_up();
}

bool pseudo_terminal::open()
{
    m_master = posix_openpt(O_RDWR | O_NOCTTY);
    if (m_master < 0) {
        perror("Failed to get a pseudo terminal");
        return false;
    }
    // Other children of the host must not inherit the client's terminal.
    fcntl(m_master, F_SETFD, fcntl(m_master, F_GETFD) | FD_CLOEXEC);
    // Non-blocking, so a read finding no data returns EAGAIN instead of blocking.
    fcntl(m_master, F_SETFL, O_NONBLOCK);
    if (grantpt(m_master) != 0) {
        perror("Failed to change pseudo terminal's permission");
        hang_up();
        return false;
    }
    if (unlockpt(m_master) != 0) {
        perror("Failed to unlock pseudo terminal");
        hang_up();
        return false;
    }
    const char* slave = ptsname(m_master);
    if (!slave) {
        perror("Failed to get a pseudo terminal");
        hang_up();
        return false;
    }
    m_slave_path = slave;

    // Fails without a controlling terminal; then no handler is installed and no size is set.
    m_tty = ::open("/dev/tty", O_RDONLY | O_NOCTTY | O_CLOEXEC);
    winsize size{};
    if (m_tty >= 0 && ioctl(m_tty, TIOCGWINSZ, &size) == 0) {
        g_winch_tty.store(m_tty);
        g_winch_master.store(m_master);
        struct sigaction action{};
        action.sa_handler = window_resize_handler;
        sigemptyset(&action.sa_mask);
        // Calls interrupted by a resize restart instead of failing with EINTR.
        action.sa_flags = SA_RESTART;
        sigaction(SIGWINCH, &action, nullptr);
        // Copies the size once now; the handler copies later changes.
        ioctl(m_master, TIOCSWINSZ, &size);
    } else {
        close_fd(m_tty);
    }
    return true;
}

void pseudo_terminal::hold_slave()
{
    m_slave = ::open(m_slave_path.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
}

void pseudo_terminal::attach_in_child() const
{
    // Opened without O_NOCTTY, so in a session leader with no controlling terminal the slave can
    // become one.
    const int terminal = ::open(m_slave_path.c_str(), O_RDWR);
    if (terminal < 0)
        return;
    dup2(terminal, STDIN_FILENO);
    dup2(terminal, STDOUT_FILENO);
    dup2(terminal, STDERR_FILENO);
    if (terminal > STDERR_FILENO)
        close(terminal);
    // The child drops its inherited master, leaving only the parent's.
    close(m_master);
}

void pseudo_terminal::hang_up()
{
    // Clears the handler's state only when it still points at this master.
    if (m_master >= 0 && g_winch_master.load() == m_master) {
        g_winch_master.store(-1);
        g_winch_tty.store(-1);
    }
    close_fd(m_master);
    close_fd(m_slave);
    close_fd(m_tty);
}

void pseudo_terminal::drain(const sink& take)
{
    if (m_master < 0)
        return;
    // With the last slave descriptor closed, the master reads what is left and then fails.
    close_fd(m_slave);
    using clock = std::chrono::steady_clock;
    const clock::time_point give_up = clock::now() + std::chrono::seconds(1);
    char buffer[512];
    for (;;) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(give_up - clock::now()).count();
        pollfd in{m_master, POLLIN, 0};
        // The poll timeout shrinks to the time left; a timeout or poll error ends the drain.
        if (left <= 0 || poll(&in, 1, int(left)) <= 0)
            return;
        const ssize_t n = read(m_master, buffer, sizeof buffer);
        if (n > 0)
            take(buffer, std::size_t(n));
        else if (n == 0 || (errno != EAGAIN && errno != EINTR))
            return;
    }
}

} // namespace hollowway
