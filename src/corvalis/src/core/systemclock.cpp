/*
 * Implements Clock with a QElapsedTimer started at construction, so nowMs() counts from the
 * clock's creation, and hands out QTimer-backed ClockTimers.
 */
#include "core/systemclock.h"

#include "core/clocktimer.h"

#include <QTimer>

namespace Core {

namespace {

class QtClockTimer : public ClockTimer
{
public:
    explicit QtClockTimer(QObject* parent)
        : ClockTimer(parent)
    {
        // Each start() gives at most one timeout; starting again restarts the count.
        m_timer.setSingleShot(true);
        connect(&m_timer, &QTimer::timeout, this, &ClockTimer::timeout);
    }

    void start(int intervalMs) override { m_timer.start(intervalMs); }
    void stop() override { m_timer.stop(); }
    bool isActive() const override { return m_timer.isActive(); }
    int intervalMs() const override { return m_timer.interval(); }

private:
    QTimer m_timer;
};

} // namespace

SystemClock::SystemClock(QObject* parent)
    : Clock(parent)
{
    m_elapsed.start();
}

SystemClock::~SystemClock() = default;

qint64 SystemClock::nowMs() const
{
    return m_elapsed.elapsed();
}

ClockTimer* SystemClock::createTimer(QObject* parent)
{
    return new QtClockTimer(parent);
}

} // namespace Core
