/*
 * Opens a private XCB connection in start(), interns the WM_PROTOCOLS and _NET_WM_PING atoms, and
 * runs a thread that sends the window a ping at each interval and matches the answers that come
 * back. Each ping carries its index in the list of beats in place of a timestamp, so an answer
 * names the beat it belongs to. The thread and beats() share m_beats under m_mutex. stop() clears
 * m_running and joins the thread before it disconnects, so the thread never uses a closed
 * connection; start() and the destructor both call it.
 */
#include "support/eventloopheartbeat.h"

#include <QDateTime>
#include <QElapsedTimer>

#include <xcb/xcb.h>

#include <cstdlib>
#include <cstring>
#include <poll.h>

namespace TestSupport {

namespace {

xcb_connection_t* xcb(void* connection)
{
    return static_cast<xcb_connection_t*>(connection);
}

quint32 internAtom(xcb_connection_t* connection, const char* name)
{
    xcb_intern_atom_reply_t* reply =
        xcb_intern_atom_reply(connection, xcb_intern_atom(connection, 0, quint16(std::strlen(name)), name), nullptr);
    // 0 when the server gives no reply; the reply is allocated by XCB and freed here.
    const quint32 atom = reply ? reply->atom : 0;
    std::free(reply);
    return atom;
}

} // namespace

EventLoopHeartbeat::~EventLoopHeartbeat()
{
    stop();
}

bool EventLoopHeartbeat::start(quint32 window, int intervalMs)
{
    stop();
    int screenNumber = 0;
    xcb_connection_t* connection = xcb_connect(nullptr, &screenNumber);
    if (!connection || xcb_connection_has_error(connection)) {
        if (connection)
            xcb_disconnect(connection);
        m_error = QStringLiteral("no X display");
        return false;
    }
    xcb_screen_iterator_t screens = xcb_setup_roots_iterator(xcb_get_setup(connection));
    // Walks to the screen that xcb_connect() chose, to watch that screen's root.
    for (int i = 0; i < screenNumber && screens.rem; ++i)
        xcb_screen_next(&screens);
    m_connection = connection;
    m_window = window;
    m_root = screens.data->root;
    m_protocols = internAtom(connection, "WM_PROTOCOLS");
    m_ping = internAtom(connection, "_NET_WM_PING");
    // Qt sends its answers to the root window, to whoever watches the root's own changes.
    const quint32 mask = XCB_EVENT_MASK_STRUCTURE_NOTIFY;
    xcb_change_window_attributes(connection, m_root, XCB_CW_EVENT_MASK, &mask);
    xcb_flush(connection);
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        // Earlier beats are dropped, so indices restart at 0 together with sentNs in run().
        m_beats.clear();
    }
    m_running = true;
    m_thread = std::thread([this, intervalMs] { run(intervalMs); });
    return true;
}

void EventLoopHeartbeat::stop()
{
    m_running = false;
    if (m_thread.joinable())
        m_thread.join();
    if (m_connection)
        xcb_disconnect(xcb(m_connection));
    m_connection = nullptr;
}

QList<EventLoopHeartbeat::Beat> EventLoopHeartbeat::beats() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_beats;
}

void EventLoopHeartbeat::run(int intervalMs)
{
    xcb_connection_t* connection = xcb(m_connection);
    QElapsedTimer clock;
    clock.start();
    std::vector<qint64> sentNs; // by sequence number, which the ping carries as its time
    // 0, so the first ping goes out on the first pass.
    qint64 nextNs = 0;
    while (m_running) {
        const qint64 now = clock.nsecsElapsed();
        if (now >= nextNs) {
            xcb_client_message_event_t ping{};
            ping.response_type = XCB_CLIENT_MESSAGE;
            ping.format = 32;
            ping.window = m_window;
            ping.type = m_protocols;
            ping.data.data32[0] = m_ping;
            // Index of this ping, equal to its position in both sentNs and m_beats.
            ping.data.data32[1] = quint32(sentNs.size());
            ping.data.data32[2] = m_window;
            xcb_send_event(connection, 0, m_window, XCB_EVENT_MASK_NO_EVENT, reinterpret_cast<const char*>(&ping));
            xcb_flush(connection);
            sentNs.push_back(now);
            {
                std::lock_guard<std::mutex> lock(m_mutex);
                m_beats.append({QDateTime::currentMSecsSinceEpoch(), -1});
            }
            // Advances from the schedule, not from now: after a stall the missed pings go out back
            // to back, since the wait below is then 0.
            nextNs += qint64(intervalMs) * 1000000;
        }
        pollfd fd{xcb_get_file_descriptor(connection), POLLIN, 0};
        const qint64 waitMs = std::max<qint64>(0, (nextNs - clock.nsecsElapsed()) / 1000000);
        // Sleeps until the next ping is due or an event arrives, for at most one interval; with
        // intervalMs 10 and 4 ms left, it sleeps 4 ms.
        poll(&fd, 1, int(std::min<qint64>(waitMs, intervalMs)));
        while (xcb_generic_event_t* event = xcb_poll_for_event(connection)) {
            // The high bit marks an event delivered by SendEvent, as the answer is, so it is
            // masked off.
            if ((event->response_type & 0x7f) == XCB_CLIENT_MESSAGE) {
                const auto* answer = reinterpret_cast<const xcb_client_message_event_t*>(event);
                const quint32 sequence = answer->data.data32[1];
                if (answer->type == m_protocols && answer->data.data32[0] == m_ping
                    && answer->data.data32[2] == m_window && sequence < sentNs.size()) {
                    // Measured on the monotonic clock, in microseconds, while sentMs is wall-clock
                    // time.
                    const qint64 roundTripUs = (clock.nsecsElapsed() - sentNs[sequence]) / 1000;
                    std::lock_guard<std::mutex> lock(m_mutex);
                    // The first answer for a beat sets its round trip; later duplicates are
                    // ignored.
                    if (m_beats[sequence].roundTripUs < 0)
                        m_beats[sequence].roundTripUs = roundTripUs;
                }
            }
            std::free(event);
        }
        // A broken connection ends the thread; the beats recorded so far stay readable.
        if (xcb_connection_has_error(connection))
            break;
    }
}

} // namespace TestSupport
