#pragma once

#include <mutex>
#include <string>

namespace hollowway {

// A folder of this process's own (mode 0700): the SSH client's forward socket, the
// first-use known_hosts and a pinned key's known_hosts live there, out of every other
// user's reach. Made on first use under $XDG_RUNTIME_DIR where set, else the temporary
// folder; emptied and removed when the process exits normally.
class private_folder
{
public:
    static private_folder& instance();

    // Makes the folder if it does not exist (any more); false with error() when it cannot.
    bool ready();
    // The path of `name` inside the folder; valid once ready().
    std::string file(const std::string& name);
    std::string error();

private:
    private_folder() = default;
    static void remove_at_exit();

    std::mutex m_lock;
    std::string m_path;
    std::string m_error;
    bool m_removal_registered = false;
};

} // namespace hollowway
