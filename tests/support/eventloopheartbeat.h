#pragma once

#include <QList>
#include <QString>

#include <atomic>
#include <mutex>
#include <thread>

namespace TestSupport {

// Measures how late a program's GUI thread answers, from outside the program: every
// `intervalMs` it sends the program's top-level window the window manager's ping
// (_NET_WM_PING, which Qt answers from the GUI thread's event loop) over an X connection of
// its own, and records the moment each ping went out and how long its answer took. A loop
// held for a second answers the pings of that second together, the first after a second.
// The program needs no change and no build of its own: the release program is measured.
class EventLoopHeartbeat
{
public:
    struct Beat
    {
        qint64 sentMs = 0;       // milliseconds since the epoch
        qint64 roundTripUs = -1; // -1: no answer yet
    };

    EventLoopHeartbeat() = default;
    ~EventLoopHeartbeat();
    EventLoopHeartbeat(const EventLoopHeartbeat&) = delete;
    EventLoopHeartbeat& operator=(const EventLoopHeartbeat&) = delete;

    // Pings `window` on the display of $DISPLAY; false (see errorString()) without one.
    bool start(quint32 window, int intervalMs = 10);
    void stop();
    QString errorString() const { return m_error; }

    // Every ping so far, in order. Pings that were never answered stay at -1.
    QList<Beat> beats() const;

private:
    void run(int intervalMs);

    QString m_error;
    void* m_connection = nullptr; // xcb_connection_t
    quint32 m_window = 0;
    quint32 m_root = 0;
    quint32 m_protocols = 0;
    quint32 m_ping = 0;
    std::atomic<bool> m_running{false};
    std::thread m_thread;
    mutable std::mutex m_mutex;
    QList<Beat> m_beats;
};

} // namespace TestSupport
