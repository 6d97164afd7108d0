#pragma once

#include "hollowway/public_key.h"

#include <optional>
#include <string>

namespace hollowway {

// One session's host-key checking: the known_hosts file its SSH client checks (a pinned
// key's own file, or the policy's file with first-use trust), and what the library log says
// about the server's key. Used by the session's thread only.
class host_key_check
{
public:
    // `known_hosts`: the policy's file (first-use trust); `pinned_file`: where a pinned key's
    // file goes, private to the session.
    host_key_check(const std::string& host, unsigned short port, std::string known_hosts,
                   std::optional<public_key> pinned_key, std::string pinned_file);
    // Removes the pinned key's file.
    ~host_key_check();
    host_key_check(const host_key_check&) = delete;
    host_key_check& operator=(const host_key_check&) = delete;

    // Writes the pinned key's file, or makes sure the policy's file exists (mode 0600);
    // false with error() when the client would have nothing sound to check against.
    bool prepare();
    const std::string& error() const { return m_error; }

    const std::string& known_hosts() const { return m_pinned ? m_pinned_file : m_known_hosts; }
    // Only the file's keys count; unknown ones are not recorded.
    bool strict() const { return m_pinned.has_value(); }
    // How the key is checked, for the log.
    std::string trust() const;
    // Once the session is up: the key recorded on first contact, if this was one.
    void log_first_contact() const;
    // `shown`: the fingerprint of the key the server showed instead.
    void log_changed(const std::string& shown) const;

private:
    std::string m_name; // as known_hosts names the server
    std::string m_known_hosts;
    std::optional<public_key> m_pinned;
    std::string m_pinned_file;
    bool m_known_before = false;
    bool m_pinned_file_written = false;
    std::string m_error;
};

} // namespace hollowway
