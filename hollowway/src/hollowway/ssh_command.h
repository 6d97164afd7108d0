#pragma once

#include <string>
#include <vector>

namespace hollowway {

// The SSH client's command line for one session. Nothing of the user's own SSH set-up takes
// part: no configuration file, no keys, no agent, no known_hosts of theirs; the password is
// the only authentication, and the host key is checked against this library's own file.
class ssh_command
{
public:
    std::string program = "/usr/bin/ssh";
    std::string host;
    unsigned short port = 22;
    std::string user;
    // The Unix socket that ssh serves the forward on.
    std::string forward_socket;
    std::string known_hosts;
    // Only the keys in known_hosts are accepted; otherwise an unknown server's key is
    // recorded there on first contact.
    bool strict_host_keys = false;
    // The cipher order chosen for this processor (preferred_ciphers).
    std::string ciphers;

    std::vector<std::string> arguments() const;

    // Fastest first on a processor with or without AES instructions; only ciphers the
    // Debian 12 client offers, and never the CBC or 3DES ones.
    static std::string preferred_ciphers(bool aes_instructions);
    // A file path as ssh's option parser reads it back unchanged: quoted against blanks,
    // '%' doubled against token expansion. Paths with '"', '\\', '$' or control characters
    // cannot be passed and are refused before they get here.
    static std::string quoted_path(const std::string& path);
    static bool passable_path(const std::string& path);
};

} // namespace hollowway
