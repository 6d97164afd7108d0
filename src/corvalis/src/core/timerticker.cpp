/*
 * Emits Ticker's ticked() from a repeating QTimer whose interval is set once at construction;
 * start and stop only drive that timer.
 */
#include "core/timerticker.h"

namespace Core {

TimerTicker::TimerTicker(int intervalMs, QObject* parent)
    : Ticker(parent)
{
    m_timer.setInterval(intervalMs);
    connect(&m_timer, &QTimer::timeout, this, &Ticker::ticked);
}

TimerTicker::~TimerTicker() = default;

void TimerTicker::start()
{
    m_timer.start();
}

void TimerTicker::stop()
{
    m_timer.stop();
}

bool TimerTicker::isActive() const
{
    return m_timer.isActive();
}

} // namespace Core
