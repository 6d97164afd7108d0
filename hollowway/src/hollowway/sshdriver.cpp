#include "hollowway/sshdriver.h"

#include "hollowway/end_classifier.h"
#include "hollowway/known_hosts_file.h"
#include "hollowway/local_relay.h"
#include "hollowway/log.h"
#include "hollowway/private_folder.h"
#include "hollowway/prompt_matcher.h"
#include "hollowway/proxy_probe.h"
#include "hollowway/ssh_command.h"
#include "hollowway/sshplatform.h"
#include "hollowway/tunnel.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <memory>
#include <mutex>
#include <poll.h>
#include <string>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <termios.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace hollowway {

namespace {

constexpr int code_stopped = 1;
constexpr int code_password_rejected = 5;
constexpr int code_host_key_question = 6;
constexpr int code_forward_not_served = 7;
constexpr int code_proxy_unanswered = 8;

constexpr std::size_t chunk_size = 40;
// After the password: how long the forward may take to be served, and how often to look
// (often at first, where a local server answers, then less so).
constexpr auto forward_wait = std::chrono::seconds(20);
constexpr auto forward_quick_phase = std::chrono::seconds(2);
constexpr auto forward_quick_check = std::chrono::milliseconds(2);
constexpr auto forward_check = std::chrono::milliseconds(20);
// Once the forward is served: how long the server's proxy has to answer, and the pause
// before asking again after a refused attempt.
constexpr auto proxy_wait = std::chrono::seconds(10);
constexpr auto proxy_retry = std::chrono::milliseconds(200);
// An ending child that ignores its hang-up and SIGQUIT this long is killed.
constexpr auto kill_after = std::chrono::seconds(5);

using clock = std::chrono::steady_clock;

struct session
{
    explicit session(session_request r)
        : request(std::move(r)), output(request.password)
    {
    }

    session_request request;
    std::string program;
    std::string host_name; // as known_hosts names the server
    std::string forward_socket;
    std::string pinned_file;
    std::string known_hosts;
    bool key_known_before = false;
    std::vector<std::string> args;

    int master = -1;
    std::string slave_path;
    int slave = -1;
    int tty = -1;
    pid_t child = -1;
    int watch = -1;
    // A stop request writes here, so that the worker notices it even while it waits.
    int wake[2] = {-1, -1};
    // Written by the host's thread (stop) and by the worker, read by the worker.
    std::atomic<int> termination{0};

    bool password_sent = false;
    bool verified = false;
    clock::time_point password_time;
    clock::time_point next_probe;
    clock::time_point proxy_deadline; // zero until the forward first accepted
    prompt_matcher password_prompt{"assword:"};
    prompt_matcher host_key_question{"The authenticity of host "};
    end_classifier output;
    std::unique_ptr<proxy_probe> probe;
    std::string setup_error;
    bool ssh_missing = false;
    std::string missing_detail;

    // The session this one waits for; released once it has finished.
    std::shared_ptr<session> previous;
    // Guarded by g_session_mutex: the child has been collected / the end has been reported.
    bool reaped = false;
    bool finished = false;
};

std::mutex g_session_mutex;
std::condition_variable g_session_finished;
std::shared_ptr<session> g_session;
std::string g_ssh_program = "/usr/bin/ssh";

// For the SIGWINCH handler, which may only touch lock-free state.
std::atomic<int> g_winch_tty{-1};
std::atomic<int> g_winch_master{-1};

void window_resize_handler(int)
{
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

void set_cloexec(int fd)
{
    const int flags = fcntl(fd, F_GETFD);
    if (flags >= 0)
        fcntl(fd, F_SETFD, flags | FD_CLOEXEC);
}

// Hanging up the terminal ends the client; the worker keeps waiting for the child.
void close_terminal(session& s)
{
    if (g_winch_master.load() == s.master) {
        g_winch_master.store(-1);
        g_winch_tty.store(-1);
    }
    close_fd(s.master);
    close_fd(s.slave);
    close_fd(s.tty);
}

void wake_worker(session& s)
{
    if (s.wake[1] >= 0) {
        const char byte = 1;
        [[maybe_unused]] const ssize_t ignored = write(s.wake[1], &byte, 1);
    }
}

void end_session(session& s, int code)
{
    int expected = 0;
    s.termination.compare_exchange_strong(expected, code);
    std::lock_guard<std::mutex> guard(g_session_mutex);
    if (!s.reaped && s.child > 0)
        platform::signal_child(s.watch, s.child, SIGQUIT);
    wake_worker(s);
}

void kill_child(session& s)
{
    std::lock_guard<std::mutex> guard(g_session_mutex);
    if (!s.reaped && s.child > 0)
        platform::signal_child(s.watch, s.child, SIGKILL);
}

bool write_all(int fd, const char* data, std::size_t size)
{
    while (size > 0) {
        const ssize_t n = write(fd, data, size);
        if (n < 0 && (errno == EINTR))
            continue;
        if (n < 0 && errno == EAGAIN) {
            pollfd out{fd, POLLOUT, 0};
            if (poll(&out, 1, 1000) <= 0)
                return false;
            continue;
        }
        if (n <= 0)
            return false;
        data += n;
        size -= static_cast<std::size_t>(n);
    }
    return true;
}

void write_pass(session& s)
{
    write_all(s.master, s.request.password.data(), s.request.password.size());
    write_all(s.master, "\n", 1);
    s.password_time = clock::now();
    s.next_probe = s.password_time;
}

// Scans one chunk of terminal output; a positive result is the code that ends the session.
// `eof` tells the caller that the master gave nothing although it polled readable.
int handleoutput(session& s, bool& eof)
{
    char buffer[chunk_size];
    const ssize_t n = read(s.master, buffer, sizeof buffer);
    eof = n == 0 || (n < 0 && errno != EAGAIN && errno != EINTR);
    if (n <= 0)
        return 0;
    const std::size_t size = static_cast<std::size_t>(n);
    s.output.feed(buffer, size);
    if (s.password_prompt.feed(buffer, size)) {
        if (s.password_sent)
            return code_password_rejected;
        write_pass(s);
        s.password_prompt.reset();
        s.password_sent = true;
    }
    if (s.host_key_question.feed(buffer, size))
        return code_host_key_question;
    return 0;
}

// Collects the child if it has ended; under the session mutex, so that a stop request never
// signals a pid that has been collected (and may be recycled).
bool try_reap(session& s, int& status)
{
    std::lock_guard<std::mutex> guard(g_session_mutex);
    if (s.reaped)
        return true;
    const pid_t result = waitpid(s.child, &status, WNOHANG);
    if (result == s.child && (WIFEXITED(status) || WIFSIGNALED(status))) {
        s.reaped = true;
        close_fd(s.watch);
    } else if (result < 0 && errno == ECHILD) {
        // Someone else collected it: it is gone all the same.
        s.reaped = true;
        status = 0;
        close_fd(s.watch);
    }
    return s.reaped;
}

const char* reason_text(hollowway_end_reason reason)
{
    switch (reason) {
    case HOLLOWWAY_END_STOPPED: return "stopped";
    case HOLLOWWAY_END_AUTH_REFUSED: return "authentication refused";
    case HOLLOWWAY_END_HOST_KEY_UNKNOWN: return "host key unknown";
    case HOLLOWWAY_END_HOST_KEY_CHANGED: return "host key changed";
    case HOLLOWWAY_END_LOCAL_PORT_IN_USE: return "local port in use";
    case HOLLOWWAY_END_CONNECTION_REFUSED: return "connection refused";
    case HOLLOWWAY_END_TIMED_OUT: return "timed out";
    case HOLLOWWAY_END_UNREACHABLE: return "server unreachable";
    case HOLLOWWAY_END_CONNECTION_LOST: return "connection lost";
    case HOLLOWWAY_END_SSH_MISSING: return "SSH client missing";
    case HOLLOWWAY_END_PROXY_UNANSWERED: return "server's proxy unanswered";
    case HOLLOWWAY_END_FAILED: break;
    }
    return "failed";
}

std::string describe_status(int status, bool ran)
{
    if (!ran)
        return "client not run";
    if (WIFEXITED(status))
        return "exit status " + std::to_string(WEXITSTATUS(status));
    if (WIFSIGNALED(status))
        return "signal " + std::to_string(WTERMSIG(status));
    return "status unknown";
}

// The known_hosts file that this session's client checks, and whether it knew the server.
bool prepare_host_keys(session& s)
{
    const session_request& r = s.request;
    s.host_name = known_hosts_file::host_name(r.host, r.port);
    if (r.pinned_key) {
        s.pinned_file = private_folder::instance().file("pinned-" + std::to_string(r.serial));
        known_hosts_file pinned(s.pinned_file);
        if (!pinned.write_only(s.host_name, *r.pinned_key)) {
            s.setup_error = pinned.error();
            return false;
        }
        s.known_hosts = s.pinned_file;
        s.key_known_before = true;
        return true;
    }
    s.known_hosts = r.known_hosts.empty() ? default_known_hosts() : r.known_hosts;
    known_hosts_file recorded(s.known_hosts);
    s.key_known_before = recorded.find(s.host_name).has_value();
    // ssh would create it with the umask's mode; a server list is nobody else's business.
    if (!recorded.create_if_missing())
        utils::write_log(recorded.error().c_str());
    return true;
}

void log_start(const session& s)
{
    const session_request& r = s.request;
    std::string trust = r.pinned_key
        ? "only the published " + r.pinned_key->label() + " key " + r.pinned_key->fingerprint()
        : std::string(s.key_known_before ? "the key recorded in " : "first-use trust, recorded in ")
            + s.known_hosts;
    utils::write_log(("SSH session " + std::to_string(r.serial) + " started: " + r.user + "@"
                      + r.host + " port " + std::to_string(r.port) + "; host key: " + trust
                      + "; ciphers " + ssh_command::preferred_ciphers(platform::processor_has_aes()))
                         .c_str());
}

// Forks and execs the client on the terminal. False when it could not be run; then
// `ssh_missing` says whether the program was the cause.
bool launch(session& s)
{
    if (access(s.args.front().c_str(), X_OK) != 0) {
        s.ssh_missing = true;
        s.missing_detail = s.args.front() + ": " + std::strerror(errno);
        return false;
    }
    std::vector<char*> argv;
    for (std::string& arg : s.args)
        argv.push_back(arg.data());
    argv.push_back(nullptr);
    // Tells the parent why exec failed; closed by a successful exec.
    int exec_failure[2];
    if (pipe2(exec_failure, O_CLOEXEC) != 0) {
        s.setup_error = std::string("Cannot start the SSH client: ") + std::strerror(errno);
        return false;
    }
    const pid_t child = fork();
    if (child < 0) {
        s.setup_error = std::string("Cannot start the SSH client: ") + std::strerror(errno);
        close(exec_failure[0]);
        close(exec_failure[1]);
        return false;
    }
    if (child == 0) {
        // Only async-signal-safe calls from here to exec: the host runs many threads.
        sigset_t none;
        sigemptyset(&none);
        sigprocmask(SIG_SETMASK, &none, nullptr);
        // An ignored signal stays ignored across exec: a host started in the background
        // (SIGQUIT and SIGINT ignored) would leave a client that a stop cannot end.
        struct sigaction standard{};
        standard.sa_handler = SIG_DFL;
        sigemptyset(&standard.sa_mask);
        for (const int number : {SIGHUP, SIGINT, SIGQUIT, SIGTERM, SIGPIPE, SIGCHLD})
            sigaction(number, &standard, nullptr);
        setsid();
        // The terminal becomes the controlling one, and the client's own diagnostics go to
        // it too, where the driver reads why a session ended.
        const int terminal = open(s.slave_path.c_str(), O_RDWR);
        if (terminal >= 0) {
            dup2(terminal, STDIN_FILENO);
            dup2(terminal, STDOUT_FILENO);
            dup2(terminal, STDERR_FILENO);
            if (terminal > STDERR_FILENO)
                close(terminal);
        }
        close(s.master);
        execv(argv[0], argv.data());
        const int error = errno;
        [[maybe_unused]] const ssize_t ignored = write(exec_failure[1], &error, sizeof error);
        _exit(127);
    }
    close(exec_failure[1]);
    int error = 0;
    ssize_t n = 0;
    do {
        n = read(exec_failure[0], &error, sizeof error);
    } while (n < 0 && errno == EINTR);
    close(exec_failure[0]);
    {
        std::lock_guard<std::mutex> guard(g_session_mutex);
        s.child = child;
        s.watch = platform::watch_child(child);
    }
    if (n == sizeof error) {
        s.ssh_missing = true;
        s.missing_detail = s.args.front() + ": " + std::strerror(error);
        int status = 0;
        waitpid(child, &status, 0);
        std::lock_guard<std::mutex> guard(g_session_mutex);
        s.reaped = true;
        close_fd(s.watch);
        return false;
    }
    return true;
}

void on_verified(session& s)
{
    s.verified = true;
    s.probe->close();
    if (!s.request.pinned_key && !s.key_known_before) {
        const std::optional<public_key> key = known_hosts_file(s.known_hosts).find(s.host_name);
        utils::write_log(("First contact with " + s.host_name + ": its "
                          + (key ? key->label() + " key " + key->fingerprint() : std::string("key"))
                          + " is recorded in " + s.known_hosts)
                             .c_str());
    }
    // Open before telling the host: it may point a client at the port the moment it hears.
    local_relay::instance().open(s.forward_socket);
    utils::write_log(("Tunnel connected: 127.0.0.1:26268 reaches the proxy at " + s.request.host
                      + ":" + std::to_string(tunnel::server_socks_port) + " (session "
                      + std::to_string(s.request.serial) + ")")
                         .c_str());
    tunnel::instance().plinkConnected(s.request.serial);
}

// After the password: waits for the forward to be served, then for the server's proxy to
// choose an authentication method through it.
void drive_probe(session& s, bool readable)
{
    const clock::time_point now = clock::now();
    if (s.probe->waiting() && readable) {
        const proxy_probe::answer answer = s.probe->read_answer();
        if (answer == proxy_probe::answer::verified) {
            on_verified(s);
            return;
        }
        if (answer == proxy_probe::answer::unusable)
            s.next_probe = now + proxy_retry;
    }
    if (!s.probe->waiting() && now >= s.next_probe) {
        if (s.probe->begin()) {
            if (s.proxy_deadline == clock::time_point{})
                s.proxy_deadline = now + proxy_wait;
        } else {
            s.next_probe = now + (now - s.password_time < forward_quick_phase ? forward_quick_check : forward_check);
        }
    }
    if (s.proxy_deadline != clock::time_point{}) {
        if (now >= s.proxy_deadline)
            end_session(s, code_proxy_unanswered);
    } else if (now - s.password_time > forward_wait) {
        end_session(s, code_forward_not_served);
    }
}

int milliseconds_until(clock::time_point when)
{
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(when - clock::now()).count();
    return int(std::clamp<long long>(left, 0, 1000));
}

// Runs the child until it has been collected; the status it ended with.
int watch_session(session& s)
{
    int status = 0;
    bool master_dead = false;
    clock::time_point ending_since{};
    bool killed = false;
    // A stop that came while the client was being started found no child to signal.
    if (s.termination.load() != 0)
        end_session(s, code_stopped);
    for (;;) {
        const int code = s.termination.load();
        const bool probing = code == 0 && s.password_sent && !s.verified;
        pollfd fds[4];
        nfds_t count = 0;
        fds[count++] = {s.wake[0], POLLIN, 0};
        int master_index = -1;
        if (code == 0 && s.master >= 0 && !master_dead) {
            master_index = int(count);
            fds[count++] = {s.master, POLLIN, 0};
        }
        if (s.watch >= 0)
            fds[count++] = {s.watch, POLLIN, 0};
        int probe_index = -1;
        if (probing && s.probe->waiting()) {
            probe_index = int(count);
            fds[count++] = {s.probe->fd(), POLLIN, 0};
        }

        int timeout = s.watch < 0 || code != 0 ? 200 : -1;
        if (probing) {
            const clock::time_point next =
                s.probe->waiting() ? s.proxy_deadline : std::min(s.next_probe, s.password_time + forward_wait);
            timeout = milliseconds_until(next);
        }

        const int ready = poll(fds, count, timeout);
        if (ready < 0 && errno != EINTR)
            usleep(10000);
        if (ready > 0 && fds[0].revents) {
            char drain[16];
            while (read(s.wake[0], drain, sizeof drain) > 0) {
            }
        }

        if (ready > 0 && master_index >= 0 && fds[master_index].revents) {
            bool eof = false;
            const int result = handleoutput(s, eof);
            if (result > 0) {
                close_terminal(s);
                end_session(s, result);
            } else if (eof && (fds[master_index].revents & (POLLHUP | POLLERR | POLLNVAL))) {
                master_dead = true;
            }
        }

        if (s.termination.load() == 0 && s.password_sent && !s.verified)
            drive_probe(s, ready > 0 && probe_index >= 0 && fds[probe_index].revents);

        if (try_reap(s, status))
            return status;

        if (s.termination.load() != 0) {
            if (ending_since == clock::time_point{}) {
                ending_since = clock::now();
            } else if (!killed && clock::now() - ending_since > kill_after) {
                kill_child(s);
                killed = true;
            }
        }
    }
}

// What the client printed just before it ended may still be on its way through the
// terminal (the kernel passes it on asynchronously): its last words are the ones that say
// why. With the last slave descriptor closed, the master reads what is left and then fails.
void drain_output(session& s)
{
    if (s.master < 0)
        return;
    close_fd(s.slave);
    const clock::time_point give_up = clock::now() + std::chrono::seconds(1);
    char buffer[512];
    for (;;) {
        pollfd in{s.master, POLLIN, 0};
        if (poll(&in, 1, milliseconds_until(give_up)) <= 0)
            return;
        const ssize_t n = read(s.master, buffer, sizeof buffer);
        if (n > 0)
            s.output.feed(buffer, std::size_t(n));
        else if (n == 0 || (errno != EAGAIN && errno != EINTR))
            return;
    }
}

void report_end(session& s, int status, bool ran)
{
    drain_output(s);
    close_terminal(s);
    s.probe->close();
    if (s.verified)
        local_relay::instance().close();

    end_classifier::session_facts facts;
    const int code = s.termination.load();
    facts.ssh_missing = s.ssh_missing;
    facts.missing_detail = s.missing_detail;
    facts.password_rejected = code == code_password_rejected;
    facts.host_key_questioned = code == code_host_key_question;
    facts.stop_requested = code == code_stopped;
    facts.verified = s.verified;
    facts.proxy_unanswered = code == code_proxy_unanswered;
    facts.setup_error = s.setup_error;
    const end_classifier::verdict verdict = s.output.classify(facts);

    const std::string serial = std::to_string(s.request.serial);
    if (verdict.reason == HOLLOWWAY_END_HOST_KEY_CHANGED) {
        const std::optional<public_key> expected = s.request.pinned_key
            ? s.request.pinned_key
            : known_hosts_file(s.known_hosts).find(s.host_name);
        utils::write_log(("Host key of " + s.host_name + " changed: the server showed " + verdict.detail
                          + (expected ? ", " + std::string(s.request.pinned_key ? "the service publishes " : "recorded was ")
                                   + expected->fingerprint()
                                      : std::string()))
                             .c_str());
    }
    utils::write_log(("SSH session " + serial + " ended: " + reason_text(verdict.reason) + " ("
                      + describe_status(status, ran) + ")"
                      + (verdict.detail.empty() ? std::string() : ": " + verdict.detail))
                         .c_str());

    unlink(s.forward_socket.c_str());
    if (!s.pinned_file.empty())
        unlink(s.pinned_file.c_str());
    std::fill(s.request.password.begin(), s.request.password.end(), '\0');
    {
        std::lock_guard<std::mutex> guard(g_session_mutex);
        close_fd(s.wake[0]);
        close_fd(s.wake[1]);
    }
    tunnel::instance().plinkDisconnected(s.request.serial, verdict.reason, verdict.detail);
    {
        std::lock_guard<std::mutex> guard(g_session_mutex);
        s.finished = true;
    }
    g_session_finished.notify_all();
}

void processSshProgram(std::shared_ptr<session> shared)
{
    session& s = *shared;
    {
        // A stopped session's client must be gone, and its end reported, before the next
        // one's starts: one client at a time, and the host hears the ends in order.
        std::unique_lock<std::mutex> guard(g_session_mutex);
        g_session_finished.wait(guard, [&] { return !s.previous || s.previous->finished; });
        s.previous.reset();
    }
    s.slave = open(s.slave_path.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);

    bool ran = false;
    int status = 0;
    if (s.termination.load() == 0 && prepare_host_keys(s)) {
        s.args = ssh_command{s.program,
                             s.request.host,
                             s.request.port,
                             s.request.user,
                             s.forward_socket,
                             s.known_hosts,
                             s.request.pinned_key.has_value(),
                             ssh_command::preferred_ciphers(platform::processor_has_aes())}
                     .arguments();
        log_start(s);
        ran = launch(s);
        if (ran)
            status = watch_session(s);
    }
    report_end(s, status, ran);
}

} // namespace

int runSshProgram(session_request request)
{
    if (!private_folder::instance().ready()) {
        utils::write_log(private_folder::instance().error().c_str());
        return -1;
    }
    auto s = std::make_shared<session>(std::move(request));
    s->forward_socket = private_folder::instance().file("forward-" + std::to_string(s->request.serial));
    s->probe = std::make_unique<proxy_probe>(s->forward_socket);

    s->master = posix_openpt(O_RDWR | O_NOCTTY);
    if (s->master < 0) {
        perror("Failed to get a pseudo terminal");
        return -1;
    }
    set_cloexec(s->master);
    fcntl(s->master, F_SETFL, O_NONBLOCK);
    if (grantpt(s->master) != 0) {
        perror("Failed to change pseudo terminal's permission");
        close_fd(s->master);
        return -1;
    }
    if (unlockpt(s->master) != 0) {
        perror("Failed to unlock pseudo terminal");
        close_fd(s->master);
        return -1;
    }

    s->tty = open("/dev/tty", O_RDONLY | O_NOCTTY | O_CLOEXEC);
    winsize size{};
    if (s->tty >= 0 && ioctl(s->tty, TIOCGWINSZ, &size) == 0) {
        g_winch_tty.store(s->tty);
        g_winch_master.store(s->master);
        struct sigaction action{};
        action.sa_handler = window_resize_handler;
        sigemptyset(&action.sa_mask);
        action.sa_flags = SA_RESTART;
        sigaction(SIGWINCH, &action, nullptr);
        ioctl(s->master, TIOCSWINSZ, &size);
    } else {
        close_fd(s->tty);
    }

    const char* slave = ptsname(s->master);
    if (!slave || pipe2(s->wake, O_CLOEXEC | O_NONBLOCK) != 0) {
        perror("Failed to get a pseudo terminal");
        close_terminal(*s);
        close_fd(s->wake[0]);
        close_fd(s->wake[1]);
        return -1;
    }
    s->slave_path = slave;

    std::shared_ptr<session> previous;
    {
        std::lock_guard<std::mutex> guard(g_session_mutex);
        s->program = g_ssh_program;
        previous = g_session;
        if (previous && !previous->finished)
            s->previous = previous;
        g_session = s;
    }
    try {
        std::thread(processSshProgram, s).detach();
    } catch (const std::system_error& e) {
        std::fprintf(stderr, "Failed to start the SSH session thread: %s\n", e.what());
        {
            std::lock_guard<std::mutex> guard(g_session_mutex);
            g_session = previous;
        }
        close_terminal(*s);
        close_fd(s->wake[0]);
        close_fd(s->wake[1]);
        return -1;
    }
    return 0;
}

void stop_ssh_session()
{
    std::shared_ptr<session> s;
    {
        std::lock_guard<std::mutex> guard(g_session_mutex);
        s = g_session;
    }
    if (s)
        end_session(*s, code_stopped);
}

bool ssh_session_running()
{
    std::lock_guard<std::mutex> guard(g_session_mutex);
    return g_session && !g_session->finished && !g_session->reaped && g_session->termination.load() == 0;
}

void set_ssh_program(const std::string& path)
{
    std::lock_guard<std::mutex> guard(g_session_mutex);
    g_ssh_program = path;
}

std::string default_known_hosts()
{
    return private_folder::instance().file("known_hosts");
}

} // namespace hollowway
