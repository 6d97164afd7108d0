/*
 * Keeps one pair of counts that carry() grows only while counting is on; each enable, disable and
 * reset also bumps its own tally for tests.
 */
#include "support/scriptedtrafficsource.h"

namespace TestSupport {

ScriptedTrafficSource::ScriptedTrafficSource() = default;

ScriptedTrafficSource::~ScriptedTrafficSource() = default;

void ScriptedTrafficSource::carry(quint64 incoming, quint64 outgoing)
{
    // Traffic carried while counting is off is dropped, not held back.
    if (!m_counting)
        return;
    m_counts.incoming += incoming;
    m_counts.outgoing += outgoing;
}

void ScriptedTrafficSource::setCounts(quint64 incoming, quint64 outgoing)
{
    m_counts = {incoming, outgoing};
}

void ScriptedTrafficSource::enableCounting()
{
    ++m_enables;
    m_counting = true;
}

void ScriptedTrafficSource::disableCounting()
{
    ++m_disables;
    m_counting = false;
}

void ScriptedTrafficSource::resetCounters()
{
    ++m_resets;
    // Both counts go to zero; counting stays on or off as it was.
    m_counts = Counts();
}

Core::ITrafficSource::Counts ScriptedTrafficSource::counts()
{
    return m_counts;
}

} // namespace TestSupport
