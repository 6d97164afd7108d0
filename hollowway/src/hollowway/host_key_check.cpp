/*
 * Decides which known_hosts file a session's SSH client checks, and writes the log lines about the
 * server's key. With a pinned key, prepare writes a one-line private file holding only that key,
 * and the destructor removes it. Without a pin, prepare notes whether the policy's file already
 * names the server and creates that file with mode 0600 if it is missing. The expected order is
 * construction, prepare, then the log calls once the session's outcome is known.
 */
#include "hollowway/host_key_check.h"

#include "hollowway/known_hosts_file.h"
#include "hollowway/log.h"
#include "hollowway/session_log.h"

#include <unistd.h>

namespace hollowway {

host_key_check::host_key_check(const std::string& host, unsigned short port, std::string known_hosts,
                               std::optional<public_key> pinned_key, std::string pinned_file)
    : m_name(known_hosts_file::host_name(host, port)),
      m_known_hosts(std::move(known_hosts)),
      m_pinned(std::move(pinned_key)),
      m_pinned_file(std::move(pinned_file))
{
}

host_key_check::~host_key_check()
{
    if (m_pinned_file_written)
        unlink(m_pinned_file.c_str());
}

bool host_key_check::prepare()
{
    if (m_pinned) {
        known_hosts_file pinned(m_pinned_file);
        // Without this file a strict client would have nothing to check against, so the failure
        // fails prepare.
        m_pinned_file_written = pinned.write_only(m_name, *m_pinned);
        if (!m_pinned_file_written)
            m_error = pinned.error();
        return m_pinned_file_written;
    }
    known_hosts_file recorded(m_known_hosts);
    m_known_before = recorded.find(m_name).has_value();
    // ssh would create it with the umask's mode; a list of servers is nobody else's business.
    if (!recorded.create_if_missing())
        utils::write_log(recorded.error().c_str());
    return true;
}

std::string host_key_check::trust() const
{
    if (m_pinned)
        return "only the published " + m_pinned->label() + " key " + m_pinned->fingerprint();
    return (m_known_before ? "the key recorded in " : "first-use trust, recorded in ") + m_known_hosts;
}

void host_key_check::log_first_contact() const
{
    if (!m_pinned && !m_known_before)
        session_log::first_contact(m_name, known_hosts_file(m_known_hosts).find(m_name), m_known_hosts);
}

void host_key_check::log_changed(const std::string& shown) const
{
    // A pin is the expected key. Otherwise the file is read again now, so the key shown is the one
    // it holds at the moment of the change.
    const std::optional<public_key> expected = m_pinned ? m_pinned : known_hosts_file(m_known_hosts).find(m_name);
    session_log::key_changed(m_name, shown, expected, m_pinned.has_value());
}

} // namespace hollowway
