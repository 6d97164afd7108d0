#pragma once

#include "hollowway/hollowway.h"

#include <cstddef>
#include <string>

namespace hollowway {

// Why a session ended, from what the SSH client printed on its terminal and what the session
// itself knows. Reads the output line by line as it comes; keeps a few flags and the last
// diagnostic line, never the output itself.
class end_classifier
{
public:
    // What the session knows besides the client's words.
    struct session_facts
    {
        bool ssh_missing = false;         // the client could not be run
        std::string missing_detail;       // why not
        std::string setup_error;          // the session could not be set up; why
        bool password_rejected = false;   // the password prompt came a second time
        bool host_key_questioned = false; // the client asked whether to trust a key
        bool stop_requested = false;      // the host asked, before the session ended by itself
        bool verified = false;            // the server's proxy answered: the session was up
        bool proxy_unanswered = false;    // the forward was served, the proxy never answered
    };

    struct verdict
    {
        hollowway_end_reason reason = HOLLOWWAY_END_FAILED;
        std::string detail;
    };

    static constexpr std::size_t max_detail = 200;

    // A line holding `secret` (the password) is never kept as the detail.
    explicit end_classifier(std::string secret) : m_secret(std::move(secret)) {}
    // The password's copy goes with the session.
    ~end_classifier();
    end_classifier(const end_classifier&) = delete;
    end_classifier& operator=(const end_classifier&) = delete;

    void feed(const char* data, std::size_t size);
    verdict classify(const session_facts& facts) const;

    // "Warning: Permanently added ..." came: the server's key was recorded on first contact.
    bool key_recorded() const { return m_key_recorded; }
    // The fingerprint the client printed for a changed key, or empty.
    const std::string& changed_key_fingerprint() const { return m_fingerprint; }

private:
    void take_line();

    std::string m_secret;
    std::string m_line;
    std::string m_last_line;
    std::string m_fingerprint;
    bool m_key_changed = false;
    bool m_key_unknown = false;
    bool m_key_recorded = false;
    bool m_permission_denied = false;
    bool m_refused = false;
    bool m_timed_out = false;
    bool m_unreachable = false;
};

} // namespace hollowway
