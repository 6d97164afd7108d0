/*
 * Keeps one process-wide list of tunnel events behind a mutex: the callbacks append through
 * record(), and each query takes a copy with all() and filters it unlocked, so a callback on
 * another thread waits only for the copy.
 */
#include "support/tunnelevents.h"

#include <QMutex>

namespace TestSupport {

namespace {

QMutex g_mutex;
QList<TunnelEvent> g_events;

} // namespace

char* toString(const TunnelEvent& event)
{
    // Allocated with qstrdup, as QTest's toString() convention expects; kind 'e', value 3 and
    // detail abc print as e3 abc.
    return qstrdup(QByteArray(1, event.kind) + QByteArray::number(event.value)
                   + (event.detail.isEmpty() ? QByteArray() : " " + event.detail));
}

void TunnelEvents::record(const TunnelEvent& event)
{
    QMutexLocker locker(&g_mutex);
    g_events.append(event);
}

QList<TunnelEvent> TunnelEvents::all()
{
    QMutexLocker locker(&g_mutex);
    return g_events;
}

void TunnelEvents::clear()
{
    QMutexLocker locker(&g_mutex);
    g_events.clear();
}

bool TunnelEvents::has(char kind, int value)
{
    for (const TunnelEvent& event : all()) {
        if (event.kind == kind && (value < 0 || event.value == value))
            return true;
    }
    return false;
}

QList<TunnelEvent> TunnelEvents::ofKind(char kind)
{
    QList<TunnelEvent> found;
    for (const TunnelEvent& event : all()) {
        if (event.kind == kind)
            found << event;
    }
    return found;
}

QList<TunnelEvent> TunnelEvents::withoutEnds()
{
    QList<TunnelEvent> found;
    for (const TunnelEvent& event : all()) {
        if (event.kind != 'e')
            found << event;
    }
    return found;
}

QString TunnelEvents::summary()
{
    QString text;
    for (const TunnelEvent& event : all())
        text += QStringLiteral("%1%2 ").arg(event.kind).arg(event.value);
    return text.trimmed();
}

void TunnelEvents::onStatus(hollowway_status status)
{
    record({'s', status});
}

void TunnelEvents::onStarted(unsigned short port)
{
    record({'r', port});
}

void TunnelEvents::onEnded(unsigned long session, hollowway_end_reason reason, const char* detail)
{
    // The reason goes in value, so has('e', reason) and == match ends by reason only.
    record({'e', reason, session, QByteArray(detail)});
}

void TunnelEvents::onStopped(unsigned short code)
{
    record({'x', code});
}

} // namespace TestSupport
