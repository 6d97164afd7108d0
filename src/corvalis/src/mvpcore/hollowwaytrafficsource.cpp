#include "mvpcore/hollowwaytrafficsource.h"

#include "mvpcore/hollowwayadapter.h"

namespace MvpCore {

// The adapter is looked up at each call rather than kept: the main model frees the
// singleton when it goes, and a kept pointer would outlive it.

HollowwayTrafficSource::HollowwayTrafficSource() = default;

HollowwayTrafficSource::~HollowwayTrafficSource() = default;

void HollowwayTrafficSource::enableCounting()
{
    HollowwayAdapter::instance()->startStatisticsGathering();
}

void HollowwayTrafficSource::disableCounting()
{
    HollowwayAdapter::instance()->stopStatisticsGathering();
}

void HollowwayTrafficSource::resetCounters()
{
    HollowwayAdapter::instance()->resetStatistics();
}

Core::ITrafficSource::Counts HollowwayTrafficSource::counts()
{
    unsigned long long incoming = 0;
    unsigned long long outgoing = 0;
    HollowwayAdapter::instance()->requestStatistics(&incoming, &outgoing);
    return {incoming, outgoing};
}

} // namespace MvpCore
