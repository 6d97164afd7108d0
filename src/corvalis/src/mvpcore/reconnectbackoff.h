#pragma once

namespace MvpCore {

// How long a lost connection waits before the next attempt: 1, 2, 4 ... seconds after the
// first, second, third ... failure in a row, never more than a minute, each shortened by up
// to a fifth at random, so that the programs that lost one server do not all come back to it
// at the same moment.
class ReconnectBackoff
{
public:
    static constexpr int firstDelayMs = 1000;
    static constexpr int maxDelayMs = 60000;
    static constexpr double jitterShare = 0.2;

    // `failures`: the failures in a row so far, from 1; `random`: a number in [0, 1).
    static int delayMs(int failures, double random);
};

} // namespace MvpCore
