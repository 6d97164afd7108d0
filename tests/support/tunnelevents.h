#pragma once

#include "hollowway/hollowway.h"

#include <QByteArray>
#include <QList>
#include <QString>

namespace TestSupport {

// One report of the tunnel library: 's' status, 'r' remote-forward started (the port),
// 'e' session end (the reason, with the session's serial and the detail), 'x' remote-forward
// stopped (the code). Equal when kind and value are.
struct TunnelEvent
{
    TunnelEvent(char k = '-', int v = -1, unsigned long s = 0, const QByteArray& d = QByteArray())
        : kind(k), value(v), session(s), detail(d)
    {
    }
    bool operator==(const TunnelEvent& other) const { return kind == other.kind && value == other.value; }

    char kind;
    int value;
    unsigned long session;
    QByteArray detail;
};

// For QCOMPARE's messages: "s4", "e3 SHA256:...".
char* toString(const TunnelEvent& event);

// What the tunnel library's callbacks reported, in order, whichever thread they ran on. The
// callbacks are plain functions, so the record is the process's.
class TunnelEvents
{
public:
    static void record(const TunnelEvent& event);
    static QList<TunnelEvent> all();
    static void clear();
    // Whether an event of `kind` (with `value`, unless -1) came.
    static bool has(char kind, int value = -1);
    static QList<TunnelEvent> ofKind(char kind);
    // All but the session ends, as the library reported before it had them.
    static QList<TunnelEvent> withoutEnds();
    // "s1 r0 e5 x5", for failure messages.
    static QString summary();

    // Callbacks to hand to the library, each recording what it hears.
    static void onStatus(hollowway_status status);
    static void onStarted(unsigned short port);
    static void onEnded(unsigned long session, hollowway_end_reason reason, const char* detail);
    static void onStopped(unsigned short code);
};

} // namespace TestSupport
