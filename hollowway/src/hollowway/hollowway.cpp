// The exported C interface: thin wrappers that convert arguments, call the tunnel object
// and keep the library's last error.
#include "hollowway/hollowway.h"

#include "hollowway/log.h"
#include "hollowway/traffic_stats.h"
#include "hollowway/tunnel.h"
#include "hollowway/tunnel_error.h"

#include <string>
#include <system_error>

namespace {

// Meant for the single calling thread, as the interface says: not locked.
std::error_code g_last_error(0, std::system_category());
// Holds the text whose pointer hollowway_last_error returns; rebuilt on each of its calls.
std::string g_last_error_text;

// Each call replaces the previous code. Entry points that never call this, such as the callback
// setters, the traffic functions and a successful remote-forward start, leave the last error as it
// was.
void set_last_error(const std::error_code& code)
{
    g_last_error = code;
}

std::error_code bad_arguments()
{
    return hollowway::make_error_code(hollowway::tunnel_errc::bad_arguments);
}

// Any state not listed here, including unknown values, reports DISCONNECTED.
hollowway_status to_status(hollowway::tunnel::tunnel_state state)
{
    switch (static_cast<int>(state)) {
    case hollowway::tunnel::connecting: return HOLLOWWAY_STATUS_CONNECTING;
    case 2: return HOLLOWWAY_STATUS_RESERVED;
    case hollowway::tunnel::connected: return HOLLOWWAY_STATUS_CONNECTED;
    default: return HOLLOWWAY_STATUS_DISCONNECTED;
    }
}

// A null callback is still wrapped by hollowway_set_status_callback; this check turns every state
// change into a no-op, which is how passing NULL removes the callback.
void on_state_changed(void (*callback)(hollowway_status), hollowway::tunnel::tunnel_state state)
{
    if (callback)
        callback(to_status(state));
}

// The error code is not passed on: a failed start reaches the caller only as port 0. No null check
// is needed because hollowway_start_remote_forward refuses a null callback before this is wrapped.
void on_remote_forward_started(void (*callback)(unsigned short), unsigned short port,
                               std::error_code code)
{
    callback(code ? 0 : port);
}

// The enum's value becomes the code, so HOLLOWWAY_END_TIMED_OUT arrives as 6.
void on_remote_forward_stoped(void (*callback)(unsigned short), hollowway_end_reason reason)
{
    callback(static_cast<unsigned short>(reason));
}

} // namespace

extern "C" {

int hollowway_set_params(const char* host, unsigned short port, unsigned short max_sessions,
                         const char* user, const char* password)
{
    // Rejected before the tunnel is called. max_sessions may be 0.
    if (!host || !user || !password || port == 0) {
        set_last_error(bad_arguments());
        return 1;
    }
    const std::error_code result =
        hollowway::tunnel::instance().set_params(host, port, max_sessions, user, password);
    set_last_error(result);
    // Any error folds into 1; the reason is kept in g_last_error.
    return result ? 1 : 0;
}

int hollowway_start_local_forward(unsigned short* port)
{
    unsigned short local = 0;
    const std::error_code result = hollowway::tunnel::instance().start_local_forward(local);
    set_last_error(result);
    if (result)
        return 1;
    // On failure *port is left untouched.
    if (port)
        *port = local;
    return 0;
}

void hollowway_stop_local_forward(void)
{
    hollowway::tunnel::instance().stop_local_forward();
    // A stop always clears the last error, whatever the tunnel did.
    set_last_error(std::error_code(0, std::system_category()));
}

int hollowway_start_remote_forward(void (*callback)(unsigned short port))
{
    if (!callback) {
        set_last_error(bad_arguments());
        return 1;
    }
    // Returns 0 without setting the last error. The start's outcome arrives later through the
    // callback, not through this return value.
    hollowway::tunnel::instance().start_remote_forward(
        [callback](unsigned short port, std::error_code code) {
            on_remote_forward_started(callback, port, code);
        });
    return 0;
}

int hollowway_stop_remote_forward(void (*callback)(unsigned short code))
{
    hollowway::tunnel::remote_forward_stopped_handler handler;
    // A null callback is a caller's fault; the session is still ended, nothing is called.
    if (callback)
        handler = [callback](hollowway_end_reason reason) { on_remote_forward_stoped(callback, reason); };
    const bool stopped = hollowway::tunnel::instance().stop_remote_forward(std::move(handler));
    set_last_error(std::error_code(0, std::system_category()));
    // Unlike the other calls, 1 means the tunnel reported a session to stop. The last error is
    // cleared either way.
    return stopped ? 1 : 0;
}

void hollowway_set_status_callback(void (*callback)(hollowway_status status))
{
    hollowway::tunnel::instance().set_state_change_handler(
        [callback](hollowway::tunnel::tunnel_state state) { on_state_changed(callback, state); });
}

void hollowway_set_logger(void (*logger)(const char* line))
{
    utils::log::instance().set_logger(logger);
}

int hollowway_claim_local_port(void)
{
    const std::error_code result = hollowway::tunnel::instance().claim_local_port();
    set_last_error(result);
    return result ? 1 : 0;
}

int hollowway_set_host_key_policy(const char* known_hosts, const char* pinned_key)
{
    if (!known_hosts) {
        set_last_error(bad_arguments());
        return 1;
    }
    const std::error_code result = hollowway::tunnel::instance().set_host_key_policy(
        known_hosts, pinned_key ? pinned_key : "");
    set_last_error(result);
    return result ? 1 : 0;
}

int hollowway_forget_host_key(const char* host, unsigned short port)
{
    if (!host) {
        set_last_error(bad_arguments());
        return 1;
    }
    const std::error_code result = hollowway::tunnel::instance().forget_host_key(host, port);
    set_last_error(result);
    return result ? 1 : 0;
}

void hollowway_set_session_end_callback(
    void (*callback)(unsigned long session, hollowway_end_reason reason, const char* detail))
{
    hollowway::tunnel::session_end_handler handler;
    // With no callback the handler stays empty, which removes the tunnel's handler. The detail
    // pointer points into the tunnel's string and lives only for the call.
    if (callback) {
        handler = [callback](unsigned long session, hollowway_end_reason reason,
                             const std::string& detail) { callback(session, reason, detail.c_str()); };
    }
    hollowway::tunnel::instance().set_session_end_handler(std::move(handler));
}

unsigned long hollowway_session_serial(void)
{
    return hollowway::tunnel::instance().session_serial();
}

const char* hollowway_last_error(void)
{
    // message() is rebuilt on every call, so the returned pointer is valid only until the next
    // call.
    g_last_error_text = g_last_error.message();
    return g_last_error_text.c_str();
}

void hollowway_traffic_stats(unsigned long long* incoming, unsigned long long* outgoing)
{
    network::utils::traffic_stats::instance().read(incoming, outgoing);
}

void hollowway_enable_traffic_stats(void)
{
    network::utils::traffic_stats::instance().set_enabled(1);
}

void hollowway_disable_traffic_stats(void)
{
    network::utils::traffic_stats::instance().set_enabled(0);
}

void hollowway_reset_traffic_stats(void)
{
    network::utils::traffic_stats::instance().reset();
}

} // extern "C"
