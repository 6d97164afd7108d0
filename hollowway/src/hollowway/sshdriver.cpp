#include "hollowway/sshdriver.h"

#include "hollowway/client_launch.h"
#include "hollowway/end_classifier.h"
#include "hollowway/host_key_check.h"
#include "hollowway/local_relay.h"
#include "hollowway/log.h"
#include "hollowway/private_folder.h"
#include "hollowway/prompt_matcher.h"
#include "hollowway/proxy_probe.h"
#include "hollowway/pseudo_terminal.h"
#include "hollowway/session_log.h"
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
#include <sys/wait.h>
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
    std::string forward_socket;
    std::unique_ptr<host_key_check> host_keys;
    std::vector<std::string> args;

    pseudo_terminal terminal;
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

void close_fd(int& fd)
{
    if (fd >= 0)
        close(fd);
    fd = -1;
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
    write_all(s.terminal.master(), s.request.password.data(), s.request.password.size());
    write_all(s.terminal.master(), "\n", 1);
    s.password_time = clock::now();
    s.next_probe = s.password_time;
}

// Scans one chunk of terminal output; a positive result is the code that ends the session.
// `eof` tells the caller that the master gave nothing although it polled readable.
int handleoutput(session& s, bool& eof)
{
    char buffer[chunk_size];
    const ssize_t n = read(s.terminal.master(), buffer, sizeof buffer);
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

// Runs the client on the terminal. False when it could not be run; then `ssh_missing` says
// whether the program was the cause.
bool launch(session& s)
{
    const client_launch launched = launch_client(s.args, s.terminal);
    if (launched.child <= 0) {
        s.ssh_missing = launched.program_missing;
        (launched.program_missing ? s.missing_detail : s.setup_error) = launched.failure;
        return false;
    }
    std::lock_guard<std::mutex> guard(g_session_mutex);
    s.child = launched.child;
    s.watch = platform::watch_child(launched.child);
    return true;
}

void on_verified(session& s)
{
    s.verified = true;
    s.probe->close();
    s.host_keys->log_first_contact();
    // Open before telling the host: it may point a client at the port the moment it hears.
    local_relay::instance().open(s.forward_socket);
    session_log::connected(s.request.serial, s.request.host);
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
        if (code == 0 && s.terminal.master() >= 0 && !master_dead) {
            master_index = int(count);
            fds[count++] = {s.terminal.master(), POLLIN, 0};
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
                // Hanging up the terminal ends the client; the worker keeps waiting for it.
                s.terminal.hang_up();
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

void report_end(session& s, int status, bool ran)
{
    s.terminal.drain([&s](const char* data, std::size_t size) { s.output.feed(data, size); });
    s.terminal.hang_up();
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

    if (verdict.reason == HOLLOWWAY_END_HOST_KEY_CHANGED)
        s.host_keys->log_changed(verdict.detail);
    session_log::ended(s.request.serial, verdict.reason, describe_status(status, ran), verdict.detail);

    unlink(s.forward_socket.c_str());
    s.host_keys.reset();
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
    s.terminal.hold_slave();

    bool ran = false;
    int status = 0;
    if (s.termination.load() == 0) {
        if (s.host_keys->prepare()) {
            const session_request& r = s.request;
            const std::string ciphers = ssh_command::preferred_ciphers(platform::processor_has_aes());
            s.args = ssh_command{s.program, r.host, r.port, r.user, s.forward_socket, s.host_keys->known_hosts(),
                                 s.host_keys->strict(), ciphers}
                         .arguments();
            session_log::started(r.serial, r.user, r.host, r.port, s.host_keys->trust(), ciphers);
            ran = launch(s);
            if (ran)
                status = watch_session(s);
        } else {
            s.setup_error = s.host_keys->error();
        }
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
    const session_request& r = s->request;
    s->forward_socket = private_folder::instance().file("forward-" + std::to_string(r.serial));
    s->probe = std::make_unique<proxy_probe>(s->forward_socket);
    s->host_keys = std::make_unique<host_key_check>(
        r.host, r.port, r.known_hosts.empty() ? default_known_hosts() : r.known_hosts, r.pinned_key,
        private_folder::instance().file("pinned-" + std::to_string(r.serial)));

    if (!s->terminal.open())
        return -1;
    if (pipe2(s->wake, O_CLOEXEC | O_NONBLOCK) != 0) {
        perror("Failed to start an SSH session");
        return -1;
    }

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
        s->terminal.hang_up();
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
