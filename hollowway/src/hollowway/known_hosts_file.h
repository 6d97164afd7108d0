#pragma once

#include "hollowway/public_key.h"

#include <optional>
#include <string>

namespace hollowway {

// A known_hosts file of this library's own (never the user's ~/.ssh): the keys that ssh
// records on first contact and checks ever after. Plain host names only: the library asks
// ssh not to hash them.
class known_hosts_file
{
public:
    explicit known_hosts_file(std::string path) : m_path(std::move(path)) {}

    // The name under which ssh looks a server up: "host", or "[host]:port" off port 22.
    static std::string host_name(const std::string& host, unsigned short port);

    const std::string& path() const { return m_path; }
    // The key of the first plain line that names `name`.
    std::optional<public_key> find(const std::string& name) const;
    // Creates the file empty, mode 0600, so that ssh appends to a private file.
    bool create_if_missing();
    // Makes the file hold exactly one line: `name` and `key`.
    bool write_only(const std::string& name, const public_key& key);
    // Drops every plain line that names `name`; every other line stays byte for byte.
    bool forget(const std::string& name);
    const std::string& error() const { return m_error; }

private:
    // Writes a sibling file (0600) and renames it over the file, so that a reader (ssh)
    // sees either the old or the new contents, never a half-written file.
    bool replace_contents(const std::string& contents);
    bool fail(const std::string& what);

    std::string m_path;
    std::string m_error;
};

} // namespace hollowway
