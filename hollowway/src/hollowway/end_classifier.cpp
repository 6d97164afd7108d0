/*
 * Turns what the SSH client prints on its terminal into a reason for the session's end. feed cuts
 * the byte stream into lines at each CR or LF, and take_line trims each line, sets flags that stay
 * set once raised, and keeps the latest line that may be shown as detail. classify reads only that
 * state and the caller's session_facts, and picks the first reason that applies in a fixed order.
 * Text after the last CR or LF is not looked at until another line end arrives.
 */
#include "hollowway/end_classifier.h"

#include <algorithm>

namespace hollowway {

namespace {

// A line longer than this is not a diagnostic of the client's; what is past it is dropped.
constexpr std::size_t max_line = 512;

// rfind starting at position 0 can only match at the very start, so "xssh: ..." does not pass for
// "ssh: ...".
bool starts_with(const std::string& text, const char* prefix)
{
    return text.rfind(prefix, 0) == 0;
}

bool contains(const std::string& text, const char* part)
{
    return text.find(part) != std::string::npos;
}

} // namespace

end_classifier::~end_classifier()
{
    // Overwrites the stored password's characters before the string is destroyed.
    std::fill(m_secret.begin(), m_secret.end(), '\0');
}

void end_classifier::feed(const char* data, std::size_t size)
{
    // "\r\n" ends one line and then an empty one, which take_line drops. Control bytes and DEL are
    // skipped, and bytes past 512 are dropped, but the line still ends at the next CR or LF.
    for (std::size_t i = 0; i < size; ++i) {
        const unsigned char c = static_cast<unsigned char>(data[i]);
        if (c == '\n' || c == '\r') {
            take_line();
        } else if (c >= 0x20 && c != 0x7f && m_line.size() < max_line) {
            m_line += char(c);
        }
    }
}

void end_classifier::take_line()
{
    // The swap leaves m_line empty for the next line, whichever return below is taken.
    std::string line;
    line.swap(m_line);
    // An empty or all-blank line sets nothing and does not replace the last kept line.
    const std::size_t start = line.find_first_not_of(' ');
    if (start == std::string::npos)
        return;
    line.erase(0, start);
    while (!line.empty() && line.back() == ' ')
        line.pop_back();

    // At most one of these flags is set per line. Only the first "SHA256:" line after the change
    // banner is kept, without a final period: "SHA256:abc." becomes "SHA256:abc".
    if (contains(line, "REMOTE HOST IDENTIFICATION HAS CHANGED"))
        m_key_changed = true;
    else if (m_key_changed && m_fingerprint.empty() && starts_with(line, "SHA256:"))
        m_fingerprint = line.back() == '.' ? line.substr(0, line.size() - 1) : line;
    else if (contains(line, " host key is known for ") && contains(line, "strict checking"))
        m_key_unknown = true;
    else if (contains(line, "Permission denied"))
        m_permission_denied = true;
    else if (starts_with(line, "Warning: Permanently added"))
        m_key_recorded = true;

    // "channel 3: open failed: connect failed: Connection refused" is the server's proxy
    // refusing one connection, not the server refusing the session: only the client's own
    // connect counts.
    if (starts_with(line, "ssh: connect to host ")) {
        // These flags are sticky: a later line without the phrase does not clear an earlier hit.
        m_refused = m_refused || contains(line, "Connection refused");
        m_timed_out = m_timed_out || contains(line, "timed out");
        m_unreachable = m_unreachable || contains(line, "No route to host")
            || contains(line, "Network is unreachable") || contains(line, "Host is unreachable");
    }
    if (starts_with(line, "ssh: Could not resolve hostname"))
        m_unreachable = true;
    if (contains(line, "timed out during banner exchange") || starts_with(line, "Timeout, server "))
        m_timed_out = true;

    // The prompt and the first-contact notice say nothing about an end; and the password,
    // should the terminal ever echo it, goes nowhere.
    if (contains(line, "assword:") || starts_with(line, "Warning: Permanently added")
        || (!m_secret.empty() && contains(line, m_secret.c_str())))
        return;
    // Every other non-blank line replaces the detail, cut to 200 characters, so the detail is the
    // latest such line, not the first.
    m_last_line = line.substr(0, max_detail);
}

// The first test that holds wins. A client that printed both "Permission denied" and "Connection
// refused" ends as AUTH_REFUSED, and a verified session that saw a refusal ends as
// CONNECTION_LOST.
end_classifier::verdict end_classifier::classify(const session_facts& facts) const
{
    if (facts.ssh_missing)
        return {HOLLOWWAY_END_SSH_MISSING, facts.missing_detail.substr(0, max_detail)};
    if (!facts.setup_error.empty())
        return {HOLLOWWAY_END_FAILED, facts.setup_error.substr(0, max_detail)};
    if (m_key_changed)
        return {HOLLOWWAY_END_HOST_KEY_CHANGED, m_fingerprint.empty() ? m_last_line : m_fingerprint};
    if (m_key_unknown || facts.host_key_questioned)
        return {HOLLOWWAY_END_HOST_KEY_UNKNOWN, m_last_line};
    if (facts.password_rejected || m_permission_denied)
        return {HOLLOWWAY_END_AUTH_REFUSED, m_last_line};
    // A stop hides the transport reasons below it but not the key and login reasons above it.
    if (facts.stop_requested)
        return {HOLLOWWAY_END_STOPPED, std::string()};
    if (facts.proxy_unanswered)
        return {HOLLOWWAY_END_PROXY_UNANSWERED, m_last_line};
    if (m_timed_out)
        return {HOLLOWWAY_END_TIMED_OUT, m_last_line};
    if (facts.verified)
        return {HOLLOWWAY_END_CONNECTION_LOST, m_last_line};
    if (m_refused)
        return {HOLLOWWAY_END_CONNECTION_REFUSED, m_last_line};
    if (m_unreachable)
        return {HOLLOWWAY_END_UNREACHABLE, m_last_line};
    return {HOLLOWWAY_END_FAILED, m_last_line};
}

} // namespace hollowway
