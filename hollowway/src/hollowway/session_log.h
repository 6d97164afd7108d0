#pragma once

#include "hollowway/hollowway.h"
#include "hollowway/public_key.h"

#include <optional>
#include <string>

// The library log's lines about sessions: what a user's support request needs to see (which
// server, which key, why it ended), never a password.
namespace hollowway::session_log {

void started(unsigned long session, const std::string& user, const std::string& host, unsigned short port,
             const std::string& trust, const std::string& ciphers);
void connected(unsigned long session, const std::string& host);
// `name` as known_hosts names the server.
void first_contact(const std::string& name, const std::optional<public_key>& key, const std::string& known_hosts);
void key_changed(const std::string& name, const std::string& shown, const std::optional<public_key>& expected,
                 bool pinned);
// `status`: how the client ended ("exit status 255"), or that it never ran.
void ended(unsigned long session, hollowway_end_reason reason, const std::string& status, const std::string& detail);

} // namespace hollowway::session_log
