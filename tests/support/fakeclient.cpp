// Stands in for an external client's executable: appends its pid to the file named by
// CORVALIS_FAKECLIENT_PIDFILE and waits for SIGINT or SIGTERM (each ignored when
// CORVALIS_FAKECLIENT_IGNORE_INT or CORVALIS_FAKECLIENT_IGNORE_TERM is set). With
// CORVALIS_FAKECLIENT_SETTINGS naming its settings file, it reads that file as it starts and
// writes what it read back over it as it ends, as a client that keeps its settings in memory
// does. With CORVALIS_FAKECLIENT_DAEMONIZE set it goes into the background as a daemon does:
// the process started ends at once, a child of its own goes on. Ends by itself after two
// minutes, so a failed test leaves nothing behind.
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>

namespace {

volatile std::sig_atomic_t g_stop = 0;

void stop(int)
{
    g_stop = 1;
}

std::string readAll(const char* path)
{
    std::string content;
    if (std::FILE* file = std::fopen(path, "rb")) {
        char buffer[4096];
        std::size_t got = 0;
        while ((got = std::fread(buffer, 1, sizeof buffer, file)) > 0)
            content.append(buffer, got);
        std::fclose(file);
    }
    return content;
}

} // namespace

int main()
{
    std::signal(SIGINT, std::getenv("CORVALIS_FAKECLIENT_IGNORE_INT") ? SIG_IGN : stop);
    std::signal(SIGTERM, std::getenv("CORVALIS_FAKECLIENT_IGNORE_TERM") ? SIG_IGN : stop);
    const char* settings = std::getenv("CORVALIS_FAKECLIENT_SETTINGS");
    const std::string inMemory = settings ? readAll(settings) : std::string();
    if (std::getenv("CORVALIS_FAKECLIENT_DAEMONIZE")) {
        const pid_t child = fork();
        if (child != 0)
            return child > 0 ? 0 : 1;
        setsid();
    }
    if (const char* pidFile = std::getenv("CORVALIS_FAKECLIENT_PIDFILE")) {
        if (std::FILE* file = std::fopen(pidFile, "a")) {
            std::fprintf(file, "%d\n", int(getpid()));
            std::fclose(file);
        }
    }
    alarm(120);
    while (!g_stop)
        pause();
    if (settings) {
        if (std::FILE* file = std::fopen(settings, "wb")) {
            std::fwrite(inMemory.data(), 1, inMemory.size(), file);
            std::fclose(file);
        }
    }
    return 0;
}
