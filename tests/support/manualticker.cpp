/*
 * Counts starts and stops for the test to check; tick() stops emitting as soon as a slot stops the
 * ticker.
 */
#include "support/manualticker.h"

namespace TestSupport {

ManualTicker::ManualTicker(QObject* parent)
    : Core::Ticker(parent)
{
}

ManualTicker::~ManualTicker() = default;

void ManualTicker::start()
{
    ++m_starts;
    m_active = true;
}

void ManualTicker::stop()
{
    ++m_stops;
    m_active = false;
}

void ManualTicker::tick(int count)
{
    for (int i = 0; i < count && m_active; ++i)
        emit ticked();
}

} // namespace TestSupport
