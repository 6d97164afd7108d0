#include "mvpcore/torrentclient/torrentstatusstore.h"

#include <utility>

namespace MvpCore {

// The copies of thousands of statuses happen outside the lock, so that a refresh of the
// tables never waits for them; readers keep the previous statuses meanwhile.
void TorrentStatusStore::apply(const std::vector<lt::torrent_status>& statuses)
{
    {
        QMutexLocker locker(&m_mutex);
        expireRequests();
    }
    if (statuses.empty())
        return; // nothing changed since the last update
    QMap<lt::torrent_handle, lt::torrent_status> stats;
    QList<lt::torrent_handle> removing;
    quint64 version = 0;
    bool requestsWaiting = false;
    {
        QMutexLocker locker(&m_mutex);
        stats = m_stats;
        removing = m_removing;
        version = m_version;
        requestsWaiting = !m_requests.isEmpty();
    }
    QList<lt::torrent_status> rows;
    if (!requestsWaiting) {
        for (const lt::torrent_status& status : statuses) {
            if (!removing.contains(status.handle))
                stats.insert(status.handle, status);
        }
        rows = stats.values();
    }
    QMutexLocker locker(&m_mutex);
    if (requestsWaiting || version != m_version) {
        // A torrent was removed, paused or resumed meanwhile, or a pause or resume waits to
        // be seen done (rare, and over within seconds): the update goes onto what is there
        // now, under the lock.
        for (const lt::torrent_status& status : statuses) {
            if (!m_removing.contains(status.handle))
                m_stats.insert(status.handle, shown(status));
        }
        rows = m_stats.values();
    } else {
        m_stats.swap(stats); // the old map is freed after the lock is released
    }
    ++m_version;
    // The rows before last are let go here, on the worker and outside the lock: by now the
    // tables hold the last rows, so this frees them instead of a refresh on the GUI thread.
    const QList<lt::torrent_status> released =
        std::exchange(m_previousRows, std::exchange(m_rows, std::move(rows)));
    locker.unlock();
}

void TorrentStatusStore::forget(const lt::torrent_handle& handle)
{
    QMutexLocker locker(&m_mutex);
    m_removing.removeAll(handle);
    m_requests.remove(handle);
    if (m_stats.remove(handle) > 0) {
        m_rows = m_stats.values();
        ++m_version;
    }
}

void TorrentStatusStore::remove(const lt::torrent_handle& handle)
{
    QMutexLocker locker(&m_mutex);
    m_stats.remove(handle);
    m_requests.remove(handle);
    m_rows = m_stats.values();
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
    m_rows = m_stats.values();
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

void TorrentStatusStore::expireRequests()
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
        m_rows = m_stats.values();
        ++m_version;
    }
}

void TorrentStatusStore::updateFigures(lt::span<const std::int64_t> counters, lt::time_point time)
{
    QMutexLocker locker(&m_mutex);
    m_figures.update(counters, time);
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
