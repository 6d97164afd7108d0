#include "hollowway/client_launch.h"

#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

namespace hollowway {

client_launch launch_client(std::vector<std::string> args, const pseudo_terminal& terminal)
{
    client_launch result;
    if (args.empty() || access(args.front().c_str(), X_OK) != 0) {
        result.program_missing = true;
        result.failure = (args.empty() ? std::string() : args.front()) + ": " + std::strerror(errno);
        return result;
    }
    std::vector<char*> argv;
    for (std::string& arg : args)
        argv.push_back(arg.data());
    argv.push_back(nullptr);
    // Tells the parent why exec failed; closed by a successful exec.
    int exec_failure[2];
    if (pipe2(exec_failure, O_CLOEXEC) != 0) {
        result.failure = std::string("Cannot start the SSH client: ") + std::strerror(errno);
        return result;
    }
    const pid_t child = fork();
    if (child < 0) {
        result.failure = std::string("Cannot start the SSH client: ") + std::strerror(errno);
        close(exec_failure[0]);
        close(exec_failure[1]);
        return result;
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
        // The client's own diagnostics go to the terminal too, where the driver reads why a
        // session ended.
        terminal.attach_in_child();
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
    if (n == sizeof error) {
        int status = 0;
        waitpid(child, &status, 0);
        result.program_missing = true;
        result.failure = args.front() + ": " + std::strerror(error);
        return result;
    }
    result.child = child;
    return result;
}

} // namespace hollowway
