/*
 * Keeps two process-wide byte totals. The add methods grow them under the recursive lock while
 * counting is on; read copies them out and reset zeroes both.
 */
#include "hollowway/traffic_stats.h"

namespace network::utils {

traffic_stats& traffic_stats::instance()
{
    // Never destroyed: the relay thread may still count while the host process exits.
    static traffic_stats* const stats = new traffic_stats;
    return *stats;
}

void traffic_stats::add_incoming_traffic(int bytes)
{
    // Any value other than 1 turns counting off, so set_enabled(0) and set_enabled(2) both stop
    // the totals from growing.
    if (m_enabled != 1)
        return;
    std::lock_guard<std::recursive_mutex> guard(m_lock);
    // The int is widened through int64 before it turns unsigned, so -5 adds 2^64-5, which wraps
    // round to a decrease of 5.
    m_incoming += static_cast<std::uint64_t>(static_cast<std::int64_t>(bytes));
}

void traffic_stats::add_outgoing_traffic(int bytes)
{
    if (m_enabled != 1)
        return;
    std::lock_guard<std::recursive_mutex> guard(m_lock);
    m_outgoing += static_cast<std::uint64_t>(static_cast<std::int64_t>(bytes));
}

void traffic_stats::read(unsigned long long* incoming, unsigned long long* outgoing)
{
    // Either pointer may be null to skip that total. Each total is copied under its own lock.
    if (incoming) {
        std::lock_guard<std::recursive_mutex> guard(m_lock);
        *incoming = m_incoming;
    }
    if (outgoing) {
        std::lock_guard<std::recursive_mutex> guard(m_lock);
        *outgoing = m_outgoing;
    }
}

void traffic_stats::reset()
{
    std::lock_guard<std::recursive_mutex> guard(m_lock);
    m_incoming = 0;
    m_outgoing = 0;
}

} // namespace network::utils
