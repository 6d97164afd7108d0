/*
 * Turns the session's cumulative received and sent byte counters into totals and per-second rates,
 * looking up both counters by metric name once, at construction. Each update() divides the growth
 * since the previous reading by the time between them; the first reading sets only the totals.
 */
#include "mvpcore/torrentclient/transferfigures.h"

#include <libtorrent/session_stats.hpp>

#include <algorithm>
#include <chrono>
#include <limits>

namespace MvpCore {

namespace {

qint64 counter(lt::span<const std::int64_t> counters, int index)
{
    // A negative index, from a metric the lookup did not find, or one past the span reads as zero.
    return index >= 0 && index < counters.size() ? qint64(counters[index]) : 0;
}

int rate(qint64 bytes, double seconds)
{
    if (seconds <= 0 || bytes <= 0)
        return 0;
    // Clamped to int's range; e.g. 3,000,000 bytes over 2 s gives 1,500,000, while a drop in the
    // counter or no elapsed time gives 0.
    return int(std::min<double>(double(bytes) / seconds, std::numeric_limits<int>::max()));
}

} // namespace

TransferFigures::TransferFigures()
    : m_receivedIndex(lt::find_metric_idx("net.recv_bytes")),
      m_sentIndex(lt::find_metric_idx("net.sent_bytes"))
{
}

void TransferFigures::update(lt::span<const std::int64_t> counters, lt::time_point time)
{
    const qint64 received = counter(counters, m_receivedIndex);
    const qint64 sent = counter(counters, m_sentIndex);
    if (m_hasReading) {
        const double seconds = std::chrono::duration<double>(time - m_lastTime).count();
        m_downloadRate = rate(received - m_totalDownload, seconds);
        m_uploadRate = rate(sent - m_totalUpload, seconds);
    }
    m_hasReading = true;
    m_lastTime = time;
    m_totalDownload = received;
    m_totalUpload = sent;
}

} // namespace MvpCore
