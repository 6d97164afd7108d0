#include "hollowway/sshplatform.h"

#include <csignal>
#include <string>
#include <sys/auxv.h>
#include <sys/syscall.h>
#include <unistd.h>

#if defined(__aarch64__)
#include <asm/hwcap.h>
#endif

namespace hollowway::platform {

std::vector<std::string> extra_ssh_options()
{
    // The graphical password dialog option exists on macOS only; Linux clients reject it.
    return {};
}

int watch_child(pid_t child)
{
    // A pidfd needs no process-wide SIGCHLD handler, so the host's own child handling
    // (QProcess and others) is left alone.
    return static_cast<int>(syscall(SYS_pidfd_open, child, 0));
}

bool signal_child(int watch, pid_t child, int signal_number)
{
    if (watch >= 0)
        return syscall(SYS_pidfd_send_signal, watch, signal_number, nullptr, 0) == 0;
    return kill(child, signal_number) == 0;
}

bool processor_has_aes()
{
#if defined(__x86_64__) || defined(__i386__)
    return __builtin_cpu_supports("aes");
#elif defined(__aarch64__)
    return (getauxval(AT_HWCAP) & HWCAP_AES) != 0;
#else
    return false;
#endif
}

} // namespace hollowway::platform
