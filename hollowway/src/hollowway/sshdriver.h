#pragma once

#include "hollowway/public_key.h"

#include <optional>
#include <string>

// The SSH process driver: one `ssh` session at a time on a pseudo-terminal, its password
// typed at the prompt, its forward proven to reach the server's SOCKS proxy before the
// session counts as connected, its end classified and reported to hollowway::tunnel.
namespace hollowway {

// What one session needs, copied from the tunnel under its lock when the session starts.
struct session_request
{
    unsigned long serial = 0;
    std::string host;
    unsigned short port = 0;
    std::string user;
    std::string password;
    // Where first-use trust records and checks keys; empty for this process's own file.
    std::string known_hosts;
    // When set, the only key accepted.
    std::optional<public_key> pinned_key;
};

// Starts a session; the caller holds the tunnel lock. A session asked to stop may still be
// ending: the new one waits for its end (and its report) before its client runs, so that
// never two clients run at once. 0 on success, -1 when no terminal, private folder or
// thread could be had (then nothing is reported).
int runSshProgram(session_request request);
// Ends the newest session: termination code 1 and SIGQUIT to its child, if the child has
// not been collected yet. Takes no tunnel lock.
void stop_ssh_session();
// Whether a session runs that nobody has asked to end and that has not ended by itself.
bool ssh_session_running();
// The SSH client that sessions run; the library's own tests point it elsewhere.
void set_ssh_program(const std::string& path);
// Where the default known_hosts of first-use trust lives: this process's private folder.
std::string default_known_hosts();

} // namespace hollowway
