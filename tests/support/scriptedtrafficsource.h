#pragma once

#include "core/itrafficsource.h"

namespace TestSupport {

// Traffic counters the test sets itself; counting and resets behave as the tunnel
// library's do, and every call is counted.
class ScriptedTrafficSource : public Core::ITrafficSource
{
public:
    ScriptedTrafficSource();
    ~ScriptedTrafficSource() override;

    // Adds to the counts while counting is on, as traffic through the tunnel would.
    void carry(quint64 incoming, quint64 outgoing);
    // Sets the counts whatever the counting state, as a reset elsewhere would.
    void setCounts(quint64 incoming, quint64 outgoing);

    void enableCounting() override;
    void disableCounting() override;
    void resetCounters() override;
    Counts counts() override;

    bool isCounting() const { return m_counting; }
    int enableCount() const { return m_enables; }
    int disableCount() const { return m_disables; }
    int resetCount() const { return m_resets; }

private:
    Counts m_counts;
    bool m_counting = true; // the library counts from its start
    int m_enables = 0;
    int m_disables = 0;
    int m_resets = 0;
};

} // namespace TestSupport
