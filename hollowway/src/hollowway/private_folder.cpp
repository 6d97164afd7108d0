#include "hollowway/private_folder.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>
#include <vector>

namespace hollowway {

namespace {

// The folder's path goes into ssh arguments that ssh parses itself (a forward's
// "path:host:port", %-tokens, ${VARIABLES}), and it must leave room for a socket name in
// a Unix socket address: plain characters and a short path only.
bool usable_parent(const char* parent)
{
    if (!parent || parent[0] != '/')
        return false;
    const std::size_t length = std::strlen(parent);
    constexpr std::size_t room_for_names = 48;
    if (length + room_for_names >= sizeof(sockaddr_un::sun_path))
        return false;
    for (const char* c = parent; *c; ++c) {
        const bool plain = (*c >= 'a' && *c <= 'z') || (*c >= 'A' && *c <= 'Z')
            || (*c >= '0' && *c <= '9') || *c == '/' || *c == '.' || *c == '_' || *c == '-';
        if (!plain)
            return false;
    }
    struct stat info{};
    return stat(parent, &info) == 0 && S_ISDIR(info.st_mode);
}

// Whether the folder is still there, and still this process's alone.
bool still_private(const std::string& path)
{
    struct stat info{};
    return lstat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode) && info.st_uid == geteuid()
        && (info.st_mode & 0777) == 0700;
}

} // namespace

private_folder& private_folder::instance()
{
    // Never destroyed: session threads may still use it while the process exits.
    static private_folder* const folder = new private_folder;
    return *folder;
}

bool private_folder::ready()
{
    std::lock_guard<std::mutex> guard(m_lock);
    if (!m_path.empty() && still_private(m_path))
        return true;
    // Made anew when it went with its parent (a runtime folder cleared under the process).
    m_path.clear();
    std::vector<const char*> parents = {std::getenv("XDG_RUNTIME_DIR"), std::getenv("TMPDIR"), "/tmp"};
    for (const char* parent : parents) {
        if (!usable_parent(parent))
            continue;
        std::string pattern = std::string(parent) + "/hollowway-XXXXXX";
        if (mkdtemp(pattern.data())) {
            m_path = pattern;
            if (!m_removal_registered)
                m_removal_registered = std::atexit(remove_at_exit) == 0;
            return true;
        }
        m_error = "Cannot make a private folder in " + std::string(parent) + ": " + std::strerror(errno);
    }
    if (m_error.empty())
        m_error = "No folder for the tunnel's private files";
    return false;
}

std::string private_folder::file(const std::string& name)
{
    std::lock_guard<std::mutex> guard(m_lock);
    return m_path + "/" + name;
}

std::string private_folder::error()
{
    std::lock_guard<std::mutex> guard(m_lock);
    return m_error;
}

void private_folder::remove_at_exit()
{
    private_folder& folder = instance();
    std::lock_guard<std::mutex> guard(folder.m_lock);
    DIR* listing = opendir(folder.m_path.c_str());
    if (!listing)
        return;
    while (const dirent* entry = readdir(listing)) {
        const std::string name = entry->d_name;
        if (name != "." && name != "..")
            unlink((folder.m_path + "/" + name).c_str());
    }
    closedir(listing);
    rmdir(folder.m_path.c_str());
}

} // namespace hollowway
