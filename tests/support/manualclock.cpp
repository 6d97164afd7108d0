/*
 * Time here moves only when the test calls advance() or fireNext(). Each Timer computes its due
 * time from the clock's now when started. The clock holds guarded pointers to every timer it made,
 * so deleted timers drop out on their own. earliest(), the active timer with the smallest due
 * time, drives advance(), fireNext() and nextDueInMs().
 */
#include "support/manualclock.h"

namespace TestSupport {

class ManualClock::Timer : public Core::ClockTimer
{
public:
    Timer(ManualClock* clock, QObject* parent)
        : Core::ClockTimer(parent)
        , m_clock(clock)
    {
    }

    void start(int intervalMs) override
    {
        m_interval = intervalMs;
        m_due = m_clock->nowMs() + intervalMs;
        m_active = true;
    }
    void stop() override { m_active = false; }
    bool isActive() const override { return m_active; }
    int intervalMs() const override { return m_interval; }

    qint64 due() const { return m_due; }
    void fire()
    {
        // Made inactive before emitting, so a slot may restart it and get a fresh due time.
        m_active = false;
        emit timeout();
    }

private:
    ManualClock* m_clock;
    int m_interval = 0;
    qint64 m_due = 0;
    bool m_active = false;
};

ManualClock::ManualClock(QObject* parent)
    : Core::Clock(parent)
{
}

ManualClock::~ManualClock() = default;

Core::ClockTimer* ManualClock::createTimer(QObject* parent)
{
    auto* timer = new Timer(this, parent);
    m_timers << timer;
    return timer;
}

ManualClock::Timer* ManualClock::earliest() const
{
    Timer* found = nullptr;
    for (const QPointer<Timer>& timer : m_timers) {
        // Strict less-than: on equal due times the timer created first wins.
        if (timer && timer->isActive() && (!found || timer->due() < found->due()))
            found = timer;
    }
    return found;
}

void ManualClock::advance(qint64 ms)
{
    const qint64 end = m_now + ms;
    // Re-scanned after each firing, since slots may start or stop timers. Example: now 1000000,
    // timers due in 100 and 300, advance(500) fires them at 1000100 and 1000300, then ends at
    // 1000500.
    while (Timer* timer = earliest()) {
        if (timer->due() > end)
            break;
        // Never moves time backwards, even for a timer already overdue.
        m_now = qMax(m_now, timer->due());
        timer->fire();
    }
    m_now = end;
}

bool ManualClock::fireNext()
{
    Timer* timer = earliest();
    if (!timer)
        return false;
    m_now = qMax(m_now, timer->due());
    timer->fire();
    return true;
}

qint64 ManualClock::nextDueInMs() const
{
    const Timer* timer = earliest();
    return timer ? qMax<qint64>(0, timer->due() - m_now) : -1;
}

QList<int> ManualClock::runningIntervals() const
{
    QList<int> intervals;
    for (const QPointer<Timer>& timer : m_timers) {
        if (timer && timer->isActive())
            intervals << timer->intervalMs();
    }
    return intervals;
}

} // namespace TestSupport
