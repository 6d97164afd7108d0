#pragma once

#include "mvpcore/torrentclient/transferfigures.h"

#include <libtorrent/torrent_handle.hpp>
#include <libtorrent/torrent_status.hpp>

#include <QDeadlineTimer>
#include <QList>
#include <QMap>
#include <QRecursiveMutex>

#include <optional>
#include <vector>

namespace MvpCore {

// The latest status of every torrent and the session's transfer figures, shared between
// the worker, which applies the session's updates, and the GUI thread, which reads them.
// Statuses never leave on an update; only a removal takes one out.
class TorrentStatusStore
{
public:
    QRecursiveMutex& mutex() const { return m_mutex; }

    // Worker: the statuses of a state update (only the changed ones), or of a torrent the
    // session has just taken. False when nothing changed.
    bool apply(const std::vector<lt::torrent_status>& statuses);
    // Worker: the session confirmed the removal.
    void forget(const lt::torrent_handle& handle);
    void updateFigures(lt::span<const std::int64_t> counters, lt::time_point time);

    // Takes the torrent out at once; updates already on their way do not bring it back.
    void remove(const lt::torrent_handle& handle);
    // The user paused (or resumed) the torrent: its row shows that at once, and updates that
    // still tell of the state before are taken as showing the request, until one shows it
    // done or requestHoldMs have passed (the queue may keep a resumed torrent paused).
    void request(const lt::torrent_handle& handle, bool paused);

    static constexpr int requestHoldMs = 3000;
    // The status at `row`; false for a row past the torrents.
    bool statusAt(int row, lt::torrent_status* status) const;

    QMap<lt::torrent_handle, lt::torrent_status> stats() const;
    // The rows, in the order the torrents came in: a torrent keeps its place whatever the
    // session reports. An implicitly shared copy.
    QList<lt::torrent_status> rows() const;
    TransferFigures figures() const;

private:
    // The status as the row shows it: a pending request overrides the pause the update
    // tells of. Under the mutex.
    lt::torrent_status shown(const lt::torrent_status& status);
    // Requests past their hold give way to what the engine last told; true when a row
    // changed. Under the mutex.
    bool expireRequests();
    // The statuses in the order of their places.
    static QList<lt::torrent_status> inPlaceOrder(const QMap<lt::torrent_handle, lt::torrent_status>& stats,
                                                  const QMap<lt::torrent_handle, quint64>& places);

    mutable QRecursiveMutex m_mutex;
    QMap<lt::torrent_handle, lt::torrent_status> m_stats;
    // Each torrent's place among the rows: how many came before it. Changes with m_stats.
    QMap<lt::torrent_handle, quint64> m_places;
    quint64 m_nextPlace = 0;
    QList<lt::torrent_status> m_rows;         // m_stats' values in place order, rebuilt when m_stats changes
    QList<lt::torrent_status> m_previousRows; // freed on the worker, see apply()
    quint64 m_version = 0;                    // counts the changes of m_stats
    QList<lt::torrent_handle> m_removing;     // removed, not yet confirmed by the session
    struct Request
    {
        bool paused = false;
        QDeadlineTimer until;
        std::optional<bool> reportedPaused; // what the last update overridden told
    };
    QMap<lt::torrent_handle, Request> m_requests; // pauses and resumes not yet seen done
    TransferFigures m_figures;
};

} // namespace MvpCore
