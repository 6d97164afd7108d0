#include "mvpcore/reconnectbackoff.h"

#include <algorithm>
#include <cmath>

namespace MvpCore {

int ReconnectBackoff::delayMs(int failures, double random)
{
    // The cap is reached after seven doublings; the shift never grows beyond that.
    const int doublings = std::clamp(failures - 1, 0, 16);
    const int full = std::min(maxDelayMs, firstDelayMs << doublings);
    const double share = std::clamp(random, 0.0, 1.0) * jitterShare;
    return int(std::lround(full * (1.0 - share)));
}

} // namespace MvpCore
