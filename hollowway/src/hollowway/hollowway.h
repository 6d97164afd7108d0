#ifndef HOLLOWWAY_HOLLOWWAY_H
#define HOLLOWWAY_HOLLOWWAY_H

/* libhollowway: one SSH session that carries the connections made to 127.0.0.1:26268 to the
 * SOCKS proxy on port 1080 of a tunnel server. Functions return 0 on success and 1 on
 * failure unless noted; hollowway_last_error() tells why. Callbacks run on the library's
 * session thread. */

#if defined(HOLLOWWAY_BUILDING)
#define HOLLOWWAY_EXPORT __attribute__((visibility("default")))
#else
#define HOLLOWWAY_EXPORT
#endif

#ifdef __cplusplus
extern "C" {
#endif

typedef enum hollowway_status {
    HOLLOWWAY_STATUS_DISCONNECTED = 1,
    HOLLOWWAY_STATUS_CONNECTING = 2,
    HOLLOWWAY_STATUS_RESERVED = 3,
    HOLLOWWAY_STATUS_CONNECTED = 4
} hollowway_status;

/* Why a session ended. Only the transient reasons (refused, timed out, unreachable, lost,
 * proxy unanswered, failed) are worth a retry; the others need the user or the service. */
typedef enum hollowway_end_reason {
    HOLLOWWAY_END_STOPPED = 0,            /* the host asked: a stop, or new parameters */
    HOLLOWWAY_END_AUTH_REFUSED = 1,       /* the server refused the login and password */
    HOLLOWWAY_END_HOST_KEY_UNKNOWN = 2,   /* strict checking found no key for the server */
    HOLLOWWAY_END_HOST_KEY_CHANGED = 3,   /* the server showed a key other than the one known */
    HOLLOWWAY_END_LOCAL_PORT_IN_USE = 4,  /* the local port could not be claimed (never an end:
                                             a start that cannot claim it fails at once) */
    HOLLOWWAY_END_CONNECTION_REFUSED = 5, /* nothing accepts at the server's SSH port */
    HOLLOWWAY_END_TIMED_OUT = 6,          /* no answer in time, at connect or while up */
    HOLLOWWAY_END_UNREACHABLE = 7,        /* no route to the server, or its name unknown */
    HOLLOWWAY_END_CONNECTION_LOST = 8,    /* a connected session ended without being asked */
    HOLLOWWAY_END_SSH_MISSING = 9,        /* the SSH client could not be run */
    HOLLOWWAY_END_PROXY_UNANSWERED = 10,  /* the session came up, the server's proxy did not */
    HOLLOWWAY_END_FAILED = 11             /* any other failure before the session was up */
} hollowway_end_reason;

/* A session starts with hollowway_start_local_forward, and with every hollowway_set_params
 * after that. A start fails with "Tunnel already started" while a session runs that nobody
 * has asked to stop, and with "Local port in use" when the port cannot be claimed; a
 * session that is still ending after a stop is waited for: the new session's SSH client
 * runs once the old one's end has been reported. The status is CONNECTED, and the
 * remote-forward callback hears 45679, once the server's proxy has answered through the
 * tunnel. */
HOLLOWWAY_EXPORT int hollowway_set_params(const char* host, unsigned short port,
                                          unsigned short max_sessions, const char* user,
                                          const char* password);
HOLLOWWAY_EXPORT int hollowway_start_local_forward(unsigned short* port);
HOLLOWWAY_EXPORT void hollowway_stop_local_forward(void);
HOLLOWWAY_EXPORT int hollowway_start_remote_forward(void (*callback)(unsigned short port));
/* Asks the newest session to end. The callback is called at the end of every session from
 * then on, with the session's hollowway_end_reason as its code. */
HOLLOWWAY_EXPORT int hollowway_stop_remote_forward(void (*callback)(unsigned short code));
HOLLOWWAY_EXPORT void hollowway_set_status_callback(void (*callback)(hollowway_status status));
HOLLOWWAY_EXPORT void hollowway_set_logger(void (*logger)(const char* line));
/* Claims 127.0.0.1:26268 for the rest of the process's life. The library listens there
 * itself and relays each connection into the SSH session while a session is connected (its
 * server's proxy has answered); otherwise it refuses new connections at once, and it closes
 * the open ones when the session ends. 0 on success, also when claimed already; 1 when the
 * port cannot be bound (last error "Local port in use"). A start claims it implicitly. */
HOLLOWWAY_EXPORT int hollowway_claim_local_port(void);

/* Host-key checking for the sessions that follow. `known_hosts`: an absolute path, the
 * program's own file, where a server's key is recorded on first contact and checked ever
 * after. `pinned_key`: NULL or empty for that first-use trust; otherwise the key that the
 * service publishes for the server ("ssh-ed25519 AAAA..."), and then only that key is
 * accepted, whatever `known_hosts` holds. 1 ("Bad arguments") for a null or relative path, a
 * path that the SSH client could not be given (holding '"', '\\', '$' or a control
 * character) or a malformed key, with the policy unchanged. Without a call, keys are trusted
 * on first use and recorded for this process only. */
HOLLOWWAY_EXPORT int hollowway_set_host_key_policy(const char* known_hosts, const char* pinned_key);

/* Forgets the recorded key of host:port in the known_hosts file of the policy, so that the
 * next session records the key it meets: the user's deliberate trust of a changed key. Every
 * other line stays as it is; the file is replaced at once (mode 0600). 0 also when nothing
 * was recorded; 1 ("Bad arguments") for a null or malformed host or port 0, 1 ("Cannot
 * rewrite the known hosts file") when the file cannot be read or replaced. */
HOLLOWWAY_EXPORT int hollowway_forget_host_key(const char* host, unsigned short port);

/* Called once at the end of every session, on the session thread, after the status and
 * remote-forward callbacks and before the stop callback (whose code is the same reason).
 * `session` is the serial hollowway_session_serial() gave for it. `detail` is never null and
 * valid during the call only: for HOLLOWWAY_END_HOST_KEY_CHANGED the fingerprint of the key
 * the server showed ("SHA256:..."); otherwise the SSH client's last diagnostic line (for
 * HOLLOWWAY_END_HOST_KEY_UNKNOWN the client names no key), or empty, as always for
 * HOLLOWWAY_END_STOPPED. NULL removes the callback. */
HOLLOWWAY_EXPORT void hollowway_set_session_end_callback(
    void (*callback)(unsigned long session, hollowway_end_reason reason, const char* detail));

/* The serial of the session that the last successful start began, counting from 1; 0
 * before any. */
HOLLOWWAY_EXPORT unsigned long hollowway_session_serial(void);

/* Valid until the next call. */
HOLLOWWAY_EXPORT const char* hollowway_last_error(void);

HOLLOWWAY_EXPORT void hollowway_traffic_stats(unsigned long long* incoming,
                                              unsigned long long* outgoing);
HOLLOWWAY_EXPORT void hollowway_enable_traffic_stats(void);
HOLLOWWAY_EXPORT void hollowway_disable_traffic_stats(void);
HOLLOWWAY_EXPORT void hollowway_reset_traffic_stats(void);

#ifdef __cplusplus
}
#endif

#endif /* HOLLOWWAY_HOLLOWWAY_H */
