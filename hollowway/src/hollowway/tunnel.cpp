/*
 * Holds the one tunnel's parameters, host-key policy, state and host handlers, and turns host
 * calls into SSH driver sessions. set_params and set_host_key_policy fill the fields that
 * start_local_forward copies into a session_request. The session thread then reports through
 * plinkConnecting, plinkConnected and plinkDisconnected, which move the state and call the
 * handlers. m_serial counts started sessions, and m_connected_session ties the connected state to
 * one of them.
 */
#include "hollowway/tunnel.h"

#include "hollowway/known_hosts_file.h"
#include "hollowway/local_relay.h"
#include "hollowway/log.h"
#include "hollowway/private_folder.h"
#include "hollowway/ssh_command.h"
#include "hollowway/sshdriver.h"
#include "hollowway/tunnel_error.h"

namespace hollowway {

using guard = std::lock_guard<std::recursive_mutex>;

namespace {

// The host becomes an ssh argument: a leading dash would read as an option, and blanks or
// control characters are never part of a host name or address.
bool acceptable_host(const std::string& host)
{
    // "-v" would pass the character scan below, since '-' is allowed inside a name, so a leading
    // dash is refused here first.
    if (host.empty() || host.front() == '-')
        return false;
    for (const char c : host) {
        // "fe80::1%eth0" and "my_host.example" pass; "a b" fails at the blank and "a;b" at the
        // semicolon.
        const bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')
            || c == '.' || c == '-' || c == ':' || c == '_' || c == '%';
        if (!ok)
            return false;
    }
    return true;
}

} // namespace

tunnel& tunnel::instance()
{
    // Never destroyed: a session thread may still report while the host process exits.
    static tunnel* const object = new tunnel;
    return *object;
}

std::error_code tunnel::set_params(const std::string& host, unsigned short port,
                                   unsigned short /*max_sessions*/, const std::string& user,
                                   const std::string& password)
{
    guard g(m_lock);
    // The check comes before any assignment, so invalid input leaves every stored field unchanged.
    if (port == 0 || !acceptable_host(host))
        return make_error_code(tunnel_errc::bad_parameter_values);
    m_host = host;
    m_port = port;
    m_user = user;
    m_password = password;
    // Once a forward has been started, new parameters start a session at once. If the old session
    // still runs, start_local_forward returns already_started and that error is returned here.
    if (m_local_forward_started) {
        unsigned short ignored = 0;
        return start_local_forward(ignored);
    }
    return {};
}

std::error_code tunnel::start_local_forward(unsigned short& port)
{
    guard g(m_lock);
    const std::error_code claimed = claim_local_port();
    if (claimed)
        return claimed;
    // One session at a time: the caller stops the running one first (its end may still be
    // on its way; the new session then waits for it).
    if (ssh_session_running())
        return make_error_code(tunnel_errc::already_started);
    // The request carries m_serial + 1, but m_serial rises only after runSshProgram succeeds: with
    // serial 4 the request gets 5, and the serial becomes 5 only on success.
    session_request request{m_serial + 1, m_host, m_port, m_user, m_password, m_known_hosts,
                            m_pinned_key};
    // No terminal or no thread: no session will report, so the caller must hear it now.
    if (runSshProgram(std::move(request)) != 0)
        return make_error_code(tunnel_errc::failed_to_open_port);
    ++m_serial;
    // The caller always gets the fixed local_port 26268. The started flag makes later set_params
    // calls restart the session with the new values.
    port = local_port;
    m_local_forward_started = true;
    return {};
}

std::error_code tunnel::claim_local_port()
{
    local_relay& relay = local_relay::instance();
    if (relay.claim())
        return {};
    utils::write_log(("Cannot claim 127.0.0.1:26268: " + relay.error()).c_str());
    return make_error_code(tunnel_errc::local_port_in_use);
}

std::error_code tunnel::set_host_key_policy(const std::string& known_hosts,
                                            const std::string& pinned_key)
{
    // Both inputs are checked before the lock is taken, so a bad path or an unparsable key leaves
    // the current policy in place.
    if (!ssh_command::passable_path(known_hosts))
        return make_error_code(tunnel_errc::bad_arguments);
    std::optional<public_key> pinned;
    // An empty pinned_key leaves pinned empty, which clears any earlier pin when it replaces
    // m_pinned_key.
    if (!pinned_key.empty()) {
        pinned = public_key::parse(pinned_key);
        if (!pinned)
            return make_error_code(tunnel_errc::bad_arguments);
    }
    guard g(m_lock);
    m_known_hosts = known_hosts;
    m_pinned_key = std::move(pinned);
    return {};
}

std::error_code tunnel::forget_host_key(const std::string& host, unsigned short port)
{
    if (port == 0 || !acceptable_host(host))
        return make_error_code(tunnel_errc::bad_arguments);
    // Only the path is read under the lock; the file is rewritten outside it, so the tunnel lock
    // is not held during file I/O.
    std::string path;
    {
        guard g(m_lock);
        path = m_known_hosts;
    }
    // With no path set, the default file in the private folder is used, but only once that folder
    // is ready.
    if (path.empty()) {
        if (!private_folder::instance().ready())
            return make_error_code(tunnel_errc::known_hosts_unwritable);
        path = default_known_hosts();
    }
    known_hosts_file file(path);
    const std::string name = known_hosts_file::host_name(host, port);
    if (!file.forget(name)) {
        utils::write_log(file.error().c_str());
        return make_error_code(tunnel_errc::known_hosts_unwritable);
    }
    utils::write_log(("Host key of " + name + " forgotten in " + path).c_str());
    return {};
}

void tunnel::set_session_end_handler(session_end_handler handler)
{
    guard g(m_lock);
    m_session_end_handler = std::move(handler);
}

unsigned long tunnel::session_serial()
{
    guard g(m_lock);
    return m_serial;
}

// m_state is left alone; it changes only when the session thread reports the end through
// plinkDisconnected.
void tunnel::stop_local_forward()
{
    stop_ssh_session();
    m_local_forward_started = false;
}

void tunnel::set_state_change_handler(state_change_handler handler)
{
    guard g(m_lock);
    m_state_change_handler = std::move(handler);
}

void tunnel::start_remote_forward(remote_forward_started_handler handler)
{
    guard g(m_lock);
    m_remote_forward_started_handler = std::move(handler);
    // The handler hears listen_port at once only if the connected session is the newest. An older
    // connected session that is still ending does not count.
    if (m_state == connected && m_connected_session == m_serial)
        on_already_connected();
}

bool tunnel::stop_remote_forward(remote_forward_stopped_handler handler)
{
    {
        guard g(m_lock);
        m_remote_forward_stopped_handler = std::move(handler);
    }
    // The stopped handler is stored before the session is told to stop, so the later
    // plinkDisconnected finds it. The result is always true.
    stop_ssh_session();
    return true;
}

void tunnel::on_already_connected()
{
    guard g(m_lock);
    if (m_remote_forward_started_handler)
        m_remote_forward_started_handler(listen_port, std::error_code());
}

void tunnel::change_state(tunnel_state s)
{
    guard g(m_lock);
    // Repeated states are dropped, so the handler sees each change once. It is called while the
    // recursive lock is still held.
    if (s == m_state)
        return;
    const state_change_handler handler = m_state_change_handler;
    m_state = s;
    if (handler)
        handler(s);
}

void tunnel::plinkConnecting()
{
    change_state(connecting);
}

void tunnel::plinkConnected(unsigned long session)
{
    {
        // The session is recorded before the state becomes connected, so start_remote_forward
        // never sees connected paired with a stale session.
        guard g(m_lock);
        m_connected_session = session;
    }
    change_state(connected);
    remote_forward_started_handler started;
    {
        guard g(m_lock);
        // The handler is copied under the lock and called after release, so a blocking handler
        // does not hold the tunnel lock.
        started = m_remote_forward_started_handler;
    }
    if (started)
        started(listen_port, std::error_code());
}

void tunnel::plinkDisconnected(unsigned long session, hollowway_end_reason reason,
                               const std::string& detail)
{
    // The state goes to disconnected first. Then the start handler, the end handler with serial,
    // reason and detail, and the stopped handler with the reason are called in that order.
    change_state(disconnected);
    remote_forward_started_handler started;
    session_end_handler ended;
    remote_forward_stopped_handler stopped;
    {
        guard g(m_lock);
        started = m_remote_forward_started_handler;
        ended = m_session_end_handler;
        stopped = m_remote_forward_stopped_handler;
    }
    // Port 0 to the start handler tells the host that the session is over.
    if (started)
        started(0, std::error_code());
    if (ended)
        ended(session, reason, detail);
    if (stopped)
        stopped(reason);
}

} // namespace hollowway
