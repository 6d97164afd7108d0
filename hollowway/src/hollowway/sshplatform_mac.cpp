#include "hollowway/sshplatform.h"

#include <csignal>
#include <cstddef>
#include <sys/event.h>
#include <sys/sysctl.h>
#include <unistd.h>

namespace hollowway::platform {

std::vector<std::string> extra_ssh_options()
{
    return {"-o", "AskPassGUI=no"};
}

int watch_child(pid_t child)
{
    // A kqueue watching the child's exit polls readable like a Linux pidfd.
    const int queue = kqueue();
    if (queue < 0)
        return -1;
    struct kevent change;
    EV_SET(&change, child, EVFILT_PROC, EV_ADD | EV_ONESHOT, NOTE_EXIT, 0, nullptr);
    if (kevent(queue, &change, 1, nullptr, 0, nullptr) < 0) {
        close(queue);
        return -1;
    }
    return queue;
}

bool signal_child(int /*watch*/, pid_t child, int signal_number)
{
    // Safe against a recycled pid: the driver signals only before it collects the child.
    return kill(child, signal_number) == 0;
}

bool processor_has_aes()
{
    int present = 0;
    std::size_t size = sizeof present;
    for (const char* name : {"hw.optional.aes", "hw.optional.arm.FEAT_AES"}) {
        if (sysctlbyname(name, &present, &size, nullptr, 0) == 0 && present != 0)
            return true;
        size = sizeof present;
    }
    return false;
}

} // namespace hollowway::platform
