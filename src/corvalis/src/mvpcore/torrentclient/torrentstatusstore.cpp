#include "mvpcore/torrentclient/torrentstatusstore.h"

#include <utility>

namespace MvpCore {

// The copies of thousands of statuses happen outside the lock, so that a refresh of the
// tables never waits for them; readers keep the previous statuses meanwhile.
void TorrentStatusStore::apply(const std::vector<lt::torrent_status>& statuses)
{
    if (statuses.empty())
        return; // nothing changed since the last update
    QMap<lt::torrent_handle, lt::torrent_status> stats;
    QList<lt::torrent_handle> removing;
    quint64 version = 0;
    {
        QMutexLocker locker(&m_mutex);
        stats = m_stats;
        removing = m_removing;
        version = m_version;
    }
    for (const lt::torrent_status& status : statuses) {
        if (!removing.contains(status.handle))
            stats.insert(status.handle, status);
    }
    QList<lt::torrent_status> rows = stats.values();
    QMutexLocker locker(&m_mutex);
    if (version != m_version) {
        // A torrent was removed meanwhile: apply the update to what is there now.
        for (const lt::torrent_status& status : statuses) {
            if (!m_removing.contains(status.handle))
                m_stats.insert(status.handle, status);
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
    if (m_stats.remove(handle) > 0) {
        m_rows = m_stats.values();
        ++m_version;
    }
}

void TorrentStatusStore::remove(const lt::torrent_handle& handle)
{
    QMutexLocker locker(&m_mutex);
    m_stats.remove(handle);
    m_rows = m_stats.values();
    ++m_version;
    m_removing.append(handle);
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
