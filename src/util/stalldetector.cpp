/*
 * Watches its thread's event loop for stalls. An application-wide event filter timestamps each
 * delivery's start and ends the previous one, and the dispatcher's aboutToBlock also ends it.
 * Together they keep the longest delivery since the last beat. A precise timer beats twice per
 * threshold, and a beat arriving more than the threshold late reports the stall with that longest
 * event, then resets it. start() does nothing while the timer runs, and stop() does nothing while
 * it is stopped.
 */
#include "util/stalldetector.h"

#include <QAbstractEventDispatcher>
#include <QCoreApplication>
#include <QDebug>
#include <QEvent>
#include <QMetaEnum>

namespace Util {

namespace {

constexpr int beatsPerThreshold = 2;

} // namespace

StallDetector::StallDetector(int thresholdMs, QObject* parent)
    : QObject(parent), m_thresholdMs(thresholdMs)
{
    m_heartbeat.setTimerType(Qt::PreciseTimer);
    // Two beats per threshold: a 500 ms threshold beats every 250 ms, and qMax keeps a threshold
    // of 0 or 1 from giving a zero interval.
    m_heartbeat.setInterval(qMax(1, thresholdMs / beatsPerThreshold));
    connect(&m_heartbeat, &QTimer::timeout, this, &StallDetector::beat);
}

StallDetector::~StallDetector()
{
    stop();
}

void StallDetector::start()
{
    QCoreApplication* application = QCoreApplication::instance();
    if (!application || m_heartbeat.isActive())
        return;
    m_clock.start();
    // Zero makes the first lateness measure from the clock's start, which was just reset.
    m_lastBeatNs = 0;
    m_current = Delivery();
    m_longest = Delivery();
    m_longestNs = 0;
    // Filters on the application see every event of its thread before its receiver does.
    application->installEventFilter(this);
    if (QAbstractEventDispatcher* dispatcher = QAbstractEventDispatcher::instance(thread())) {
        // The loop is about to wait for new events, so any delivery has finished; without this the
        // idle wait would be charged to the last event.
        m_aboutToBlock = connect(dispatcher, &QAbstractEventDispatcher::aboutToBlock, this,
                                 [this] { endDelivery(m_clock.nsecsElapsed()); });
    }
    m_heartbeat.start();
}

void StallDetector::stop()
{
    if (!m_heartbeat.isActive())
        return;
    m_heartbeat.stop();
    disconnect(m_aboutToBlock);
    if (QCoreApplication* application = QCoreApplication::instance())
        application->removeEventFilter(this);
}

bool StallDetector::eventFilter(QObject* watched, QEvent* event)
{
    const qint64 now = m_clock.nsecsElapsed();
    // A nested delivery also ends the outer one here, so time is charged to the most recently
    // started event.
    endDelivery(now);
    // Class names are static texts: they stay readable after a receiver that the event
    // deletes has gone.
    m_current.startNs = now;
    m_current.receiverClass = watched->metaObject()->className();
    m_current.parentClass = watched->parent() ? watched->parent()->metaObject()->className() : nullptr;
    m_current.receiverName = watched->objectName();
    m_current.type = int(event->type());
    // The filter only observes; the base class answers false, so every event still reaches its
    // receiver.
    return QObject::eventFilter(watched, event);
}

void StallDetector::endDelivery(qint64 nowNs)
{
    // A negative start marks that no delivery is open, so a second end is ignored.
    if (m_current.startNs < 0)
        return;
    const qint64 took = nowNs - m_current.startNs;
    if (took > m_longestNs) {
        m_longestNs = took;
        m_longest = m_current;
    }
    m_current.startNs = -1;
}

void StallDetector::beat()
{
    const qint64 now = m_clock.nsecsElapsed();
    // Lateness is the gap since the previous beat minus the interval. With a 250 ms interval and a
    // 900 ms gap it is 650 ms, above a 500 ms threshold.
    const qint64 lateMs = (now - m_lastBeatNs) / 1000000 - m_heartbeat.interval();
    m_lastBeatNs = now;
    // This beat is a delivery itself: whatever ran before it has ended.
    if (lateMs > m_thresholdMs) {
        // An event is named only when it took at least half the threshold; otherwise the time is
        // not blamed on one event.
        const QString running = m_longestNs / 1000000 >= m_thresholdMs / beatsPerThreshold
            ? QStringLiteral("%1 for %2 ms").arg(describe(m_longest)).arg(m_longestNs / 1000000)
            : QStringLiteral("no single event (a wait outside the event loop, or many short ones)");
        qWarning().noquote() << QStringLiteral("Event loop stalled for %1 ms; the longest event: %2")
                                    .arg(lateMs)
                                    .arg(running);
        emit stalled(int(lateMs), running);
    }
    // Reset on every beat, so each report covers only the time since the previous beat.
    m_longest = Delivery();
    m_longestNs = 0;
}

QString StallDetector::describe(const Delivery& delivery)
{
    const char* type = QMetaEnum::fromType<QEvent::Type>().valueToKey(delivery.type);
    // A type number without a known name, such as a user event, prints as "event N".
    QString text = type ? QString::fromLatin1(type) : QStringLiteral("event %1").arg(delivery.type);
    text += QStringLiteral(" to ") + QString::fromLatin1(delivery.receiverClass);
    if (!delivery.receiverName.isEmpty())
        text += QStringLiteral(" \"%1\"").arg(delivery.receiverName);
    if (delivery.parentClass)
        text += QStringLiteral(" (child of %1)").arg(QString::fromLatin1(delivery.parentClass));
    return text;
}

} // namespace Util
