#pragma once

#include <QtGlobal>

namespace Core {

// The tunnel's byte counters as the statistics collector reads them. The program reads the
// tunnel library's counters through the tunnel adapter; `core` only knows this interface.
class ITrafficSource
{
public:
    struct Counts
    {
        quint64 incoming = 0;
        quint64 outgoing = 0;
    };

    virtual ~ITrafficSource();

    virtual void enableCounting() = 0;
    virtual void disableCounting() = 0;
    // Both counts back to 0; counting stays on or off as it was.
    virtual void resetCounters() = 0;
    virtual Counts counts() = 0;

protected:
    ITrafficSource() = default;
    ITrafficSource(const ITrafficSource&) = delete;
    ITrafficSource& operator=(const ITrafficSource&) = delete;
};

} // namespace Core
