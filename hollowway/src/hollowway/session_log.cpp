/*
 * Builds one line of text for each session event and hands it to utils::write_log. reason_text
 * gives the words for an end reason, and connected takes the local and server ports from tunnel's
 * constants. No function here takes a password. Each call writes its line at once and keeps no
 * state between calls.
 */
#include "hollowway/session_log.h"

#include "hollowway/log.h"
#include "hollowway/tunnel.h"

namespace hollowway::session_log {

namespace {

const char* reason_text(hollowway_end_reason reason)
{
    // Any value not listed, HOLLOWWAY_END_FAILED among them, reaches the return below and reads
    // "failed".
    switch (reason) {
    case HOLLOWWAY_END_STOPPED: return "stopped";
    case HOLLOWWAY_END_AUTH_REFUSED: return "authentication refused";
    case HOLLOWWAY_END_HOST_KEY_UNKNOWN: return "host key unknown";
    case HOLLOWWAY_END_HOST_KEY_CHANGED: return "host key changed";
    case HOLLOWWAY_END_LOCAL_PORT_IN_USE: return "local port in use";
    case HOLLOWWAY_END_CONNECTION_REFUSED: return "connection refused";
    case HOLLOWWAY_END_TIMED_OUT: return "timed out";
    case HOLLOWWAY_END_UNREACHABLE: return "server unreachable";
    case HOLLOWWAY_END_CONNECTION_LOST: return "connection lost";
    case HOLLOWWAY_END_SSH_MISSING: return "SSH client missing";
    case HOLLOWWAY_END_PROXY_UNANSWERED: return "server's proxy unanswered";
    case HOLLOWWAY_END_FAILED: break;
    }
    return "failed";
}

void write(const std::string& line)
{
    // The c_str pointer stays valid only while the line lives, for the length of this call.
    utils::write_log(line.c_str());
}

} // namespace

void started(unsigned long session, const std::string& user, const std::string& host, unsigned short port,
             const std::string& trust, const std::string& ciphers)
{
    // Session 3, user "u", host "h", port 22 gives "SSH session 3 started: u@h port 22; host key:
    // …; ciphers …".
    write("SSH session " + std::to_string(session) + " started: " + user + "@" + host + " port "
          + std::to_string(port) + "; host key: " + trust + "; ciphers " + ciphers);
}

void connected(unsigned long session, const std::string& host)
{
    // The address is always the loopback one. An IPv6 host appears without brackets.
    write("Tunnel connected: 127.0.0.1:" + std::to_string(tunnel::local_port) + " reaches the proxy at " + host
          + ":" + std::to_string(tunnel::server_socks_port) + " (session " + std::to_string(session) + ")");
}

void first_contact(const std::string& name, const std::optional<public_key>& key, const std::string& known_hosts)
{
    // With no key the line reads "its key is recorded in …"; with one it reads, for example, "its
    // ED25519 key SHA256:… is recorded in …".
    write("First contact with " + name + ": its "
          + (key ? key->label() + " key " + key->fingerprint() : std::string("key")) + " is recorded in "
          + known_hosts);
}

void key_changed(const std::string& name, const std::string& shown, const std::optional<public_key>& expected,
                 bool pinned)
{
    std::string line = "Host key of " + name + " changed: the server showed " + shown;
    // Without an expected key the line ends after the shown fingerprint. pinned picks wording for
    // a key the service publishes over one recorded in known_hosts.
    if (expected)
        line += std::string(pinned ? ", the service publishes " : ", recorded was ") + expected->fingerprint();
    write(line);
}

void ended(unsigned long session, hollowway_end_reason reason, const std::string& status, const std::string& detail)
{
    // An empty detail drops the colon part: "SSH session 4 ended: timed out (exit status 255)".
    write("SSH session " + std::to_string(session) + " ended: " + reason_text(reason) + " (" + status + ")"
          + (detail.empty() ? std::string() : ": " + detail));
}

} // namespace hollowway::session_log
