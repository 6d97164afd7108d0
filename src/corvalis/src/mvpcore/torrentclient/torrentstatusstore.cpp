#include "mvpcore/torrentclient/torrentstatusstore.h"

#include <algorithm>
#include <utility>
#include <vector>

namespace MvpCore {

// The copies of thousands of statuses happen outside the lock, so that a refresh of the
// tables never waits for them; readers keep the previous statuses meanwhile.
bool TorrentStatusStore::apply(const std::vector<lt::torrent_status>& statuses)
{
    bool expired = false;
    {
        QMutexLocker locker(&m_mutex);
        expired = expireRequests();
    }
    if (statuses.empty())
        return expired; // nothing else changed since the last update
    QMap<lt::torrent_handle, lt::torrent_status> stats;
    QMap<lt::torrent_handle, quint64> places;
    quint64 nextPlace = 0;
    QList<lt::torrent_handle> removing;
    quint64 version = 0;
    bool requestsWaiting = false;
    {
        QMutexLocker locker(&m_mutex);
        stats = m_stats;
        places = m_places;
        nextPlace = m_nextPlace;
        removing = m_removing;
        version = m_version;
        requestsWaiting = !m_requests.isEmpty();
    }
    QList<lt::torrent_status> rows;
    if (!requestsWaiting) {
        for (const lt::torrent_status& status : statuses) {
            if (removing.contains(status.handle))
                continue;
            stats.insert(status.handle, status);
            if (!places.contains(status.handle))
                places.insert(status.handle, nextPlace++);
        }
        rows = inPlaceOrder(stats, places);
    }
    QMutexLocker locker(&m_mutex);
    if (requestsWaiting || version != m_version) {
        // A torrent was removed, paused or resumed meanwhile, or a pause or resume waits to
        // be seen done (rare, and over within seconds): the update goes onto what is there
        // now, under the lock.
        for (const lt::torrent_status& status : statuses) {
            if (m_removing.contains(status.handle))
                continue;
            m_stats.insert(status.handle, shown(status));
            if (!m_places.contains(status.handle))
                m_places.insert(status.handle, m_nextPlace++);
        }
        rows = inPlaceOrder(m_stats, m_places);
    } else {
        // The old maps are freed after the lock is released.
        m_stats.swap(stats);
        m_places.swap(places);
        m_nextPlace = nextPlace;
    }
    ++m_version;
    // The rows before last are let go here, on the worker and outside the lock: by now the
    // tables hold the last rows, so this frees them instead of a refresh on the GUI thread.
    const QList<lt::torrent_status> released =
        std::exchange(m_previousRows, std::exchange(m_rows, std::move(rows)));
    locker.unlock();
    return true;
}

void TorrentStatusStore::forget(const lt::torrent_handle& handle)
{
    QMutexLocker locker(&m_mutex);
    m_removing.removeAll(handle);
    m_requests.remove(handle);
    m_places.remove(handle);
    if (m_stats.remove(handle) > 0) {
        m_rows = inPlaceOrder(m_stats, m_places);
        ++m_version;
    }
}

void TorrentStatusStore::remove(const lt::torrent_handle& handle)
{
    QMutexLocker locker(&m_mutex);
    m_stats.remove(handle);
    m_places.remove(handle);
    m_requests.remove(handle);
    m_rows = inPlaceOrder(m_stats, m_places);
    ++m_version;
    m_removing.append(handle);
}

void TorrentStatusStore::request(const lt::torrent_handle& handle, bool paused)
{
    QMutexLocker locker(&m_mutex);
    m_requests.insert(handle, {paused, QDeadlineTimer(requestHoldMs), std::nullopt});
    const auto row = m_stats.find(handle);
    if (row == m_stats.end())
        return;
    *row = shown(*row);
    m_rows = inPlaceOrder(m_stats, m_places);
    ++m_version;
}

lt::torrent_status TorrentStatusStore::shown(const lt::torrent_status& status)
{
    const auto request = m_requests.find(status.handle);
    if (request == m_requests.end())
        return status;
    const bool paused = bool(status.flags & lt::torrent_flags::paused);
    if (paused == request->paused || request->until.hasExpired()) {
        m_requests.erase(request);
        return status;
    }
    request->reportedPaused = paused;
    lt::torrent_status adjusted = status;
    if (request->paused)
        adjusted.flags |= lt::torrent_flags::paused;
    else
        adjusted.flags &= ~lt::torrent_flags::paused;
    return adjusted;
}

bool TorrentStatusStore::expireRequests()
{
    bool changed = false;
    for (auto request = m_requests.begin(); request != m_requests.end();) {
        if (!request->until.hasExpired()) {
            ++request;
            continue;
        }
        const auto row = m_stats.find(request.key());
        if (row != m_stats.end() && request->reportedPaused) {
            if (*request->reportedPaused)
                row->flags |= lt::torrent_flags::paused;
            else
                row->flags &= ~lt::torrent_flags::paused;
            changed = true;
        }
        request = m_requests.erase(request);
    }
    if (changed) {
        m_rows = inPlaceOrder(m_stats, m_places);
        ++m_version;
    }
    return changed;
}

void TorrentStatusStore::updateFigures(lt::span<const std::int64_t> counters, lt::time_point time)
{
    QMutexLocker locker(&m_mutex);
    m_figures.update(counters, time);
}

QList<lt::torrent_status> TorrentStatusStore::inPlaceOrder(const QMap<lt::torrent_handle, lt::torrent_status>& stats,
                                                           const QMap<lt::torrent_handle, quint64>& places)
{
    // The map's own order is that of the handles, which is where the session happened to
    // allocate each torrent: a new torrent could land anywhere among the rows.
    std::vector<std::pair<quint64, const lt::torrent_status*>> placed;
    placed.reserve(std::size_t(stats.size()));
    for (auto row = stats.cbegin(); row != stats.cend(); ++row)
        placed.emplace_back(places.value(row.key()), &row.value());
    std::sort(placed.begin(), placed.end(),
              [](const auto& a, const auto& b) { return a.first < b.first; });
    QList<lt::torrent_status> rows;
    rows.reserve(qsizetype(placed.size()));
    for (const auto& [place, status] : placed)
        rows.append(*status);
    return rows;
}

bool TorrentStatusStore::statusAt(int row, lt::torrent_status* status) const
{
    QMutexLocker locker(&m_mutex);
    if (row < 0 || row >= m_rows.size())
        return false;
    *status = m_rows.at(row);
    return true;
}

QMap<lt::torrent_handle, lt::torrent_status> TorrentStatusStore::stats() const
{
    QMutexLocker locker(&m_mutex);
    return m_stats;
}

QList<lt::torrent_status> TorrentStatusStore::rows() const
{
    QMutexLocker locker(&m_mutex);
    return m_rows;
}

TransferFigures TorrentStatusStore::figures() const
{
    QMutexLocker locker(&m_mutex);
    return m_figures;
}

} // namespace MvpCore
