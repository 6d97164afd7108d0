#pragma once

namespace Core {
class ServerTableModel;
}

namespace MvpCore {

// The servers in the order of their last measured latency, fastest first; servers that did
// not answer are left out. Equal latencies keep the table's order.
class ServerRanking
{
public:
    // The fastest server; -1 when none answered.
    static int fastest(const Core::ServerTableModel& table);
    // The server after `current` in that order, the fastest again after the slowest; -1 when
    // no other server answered.
    static int nextFastest(const Core::ServerTableModel& table, int current);
};

} // namespace MvpCore
