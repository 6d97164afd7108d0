#pragma once

#include "core/itrafficsource.h"

namespace MvpCore {

// The tunnel library's traffic counters, read through the tunnel adapter, the program's only
// gateway to the library.
class HollowwayTrafficSource : public Core::ITrafficSource
{
public:
    HollowwayTrafficSource();
    ~HollowwayTrafficSource() override;

    void enableCounting() override;
    void disableCounting() override;
    void resetCounters() override;
    Counts counts() override;
};

} // namespace MvpCore
