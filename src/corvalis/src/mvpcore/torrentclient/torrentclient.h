#pragma once

#include "mvpcore/torrentclient/itorrentclientquestions.h"
#include "mvpcore/torrentclient/itorrentproxyprovider.h"
#include "mvpcore/torrentclient/swarmaddressjudge.h"
#include "mvpcore/torrentclient/torrentstatusstore.h"

#include <libtorrent/fwd.hpp>
#include <libtorrent/torrent_handle.hpp>
#include <libtorrent/torrent_status.hpp>

#include <QHash>
#include <QList>
#include <QMap>
#include <QMutex>
#include <QRecursiveMutex>
#include <QString>
#include <QStringList>
#include <QThread>

#include <atomic>
#include <memory>

namespace MvpCore {

// The engine of the built-in client: one torrent session whose every connection goes
// through the SOCKS5 proxy of the provider, the torrents of earlier runs restored from their
// .torrent copies in the torrents folder, and the latest status of every torrent for the
// table models.
//
// start() makes the session on the object's own worker thread; ready() tells when it is
// there and the saved torrents are being restored. Until then the object takes no torrent
// and every operation does nothing.
//
// The session is made paused and sends nothing until its owner calls resume(): torrents
// restored or added meanwhile wait, and so does the metadata of a magnet link. While paused
// it is also pointed at no proxy, so not even the library's own connections to the proxy
// leave the machine.
//
// The thread's worker drains the session's notices; every other operation runs on the
// thread that created the object. Rows are positions in getStatsValues(), valid only
// against the same copy.
class TorrentClient : public QThread
{
    Q_OBJECT

public:
    // Neither interface is owned; both must outlive the object. Without `questions` every
    // removal is refused and a duplicate link is only logged.
    TorrentClient(ITorrentProxyProvider* proxyProvider, ITorrentClientQuestions* questions,
                  QObject* parent = nullptr);
    // Ends the worker at once, then shuts the session down.
    ~TorrentClient() override;

    // True when the file is a torrent that is not in the session yet.
    bool isNewTorrentFile(const QString& path) const;
    // Copies the file into the torrents folder (an existing copy of that name is kept and
    // used) and adds it, downloading into savePath.
    void openTorrentFile(const QString& filePath, const QString& savePath);
    // Adds the link, or the copy "<info-hash>.torrent" when the torrents folder has one.
    void addMagnetUri(const QString& uri, const QString& savePath);
    // 40 lower-case hex digits, or empty when the link has no usable info-hash.
    static QString magnetUriToHash(const QString& uri);
    // Asks the user, then removes the torrent and its .torrent copy; the data stays.
    void removeTorrent(int row);
    // Pauses a running torrent, resumes a paused one.
    void startStopTorrent(int rowIndex);
    // Pause and resume the whole session. A pause closes every connection and sends no
    // goodbye to the trackers; resume() does nothing without a usable proxy.
    void stop();
    void resume();
    // Points the session at another proxy (another server, fresh credentials), taking
    // effect for the connections that follow; the owner does it while the session is
    // paused. An unusable endpoint pauses the session. proxy() is the endpoint set, also
    // while the paused session points nowhere.
    void setProxy(const TorrentProxyEndpoint& proxy);
    TorrentProxyEndpoint proxy() const { return m_proxy; }
    // Asks the session for fresh statuses and figures; they arrive on the worker.
    void updateStatistics();

    QMap<lt::torrent_handle, lt::torrent_status> getStats() const;
    // The statuses in row order; an implicitly shared copy, cheap to take.
    QList<lt::torrent_status> getStatsValues() const;
    // The folder "Corvalis" in the home folder, created on demand; empty when it cannot be.
    QString torrentsDirPath() const;
    // The trackers of the torrent (40 hex digits of its info-hash) that are never contacted
    // because they cannot be reached through the proxy, in the torrent's order.
    QStringList unusableTrackers(const QString& infoHash) const;

    // Session-wide figures, payload and protocol, as of the last statistics update.
    int downloadRate() const;
    int uploadRate() const;
    qint64 totalDownload() const;
    qint64 totalUpload() const;

    // Guards the statuses and the figures; a holder takes no other lock of this object.
    QRecursiveMutex& mutex() const { return m_statuses.mutex(); }
    // True from ready() on.
    bool hasSession() const { return m_session != nullptr; }
    // True while the whole session is paused (from its start until resume(), after stop(),
    // or without a usable proxy).
    bool isPaused() const;

signals:
    // The session is made and the saved torrents are on their way into it; emitted once, on
    // the thread the object lives on.
    void ready();
    // A torrent finished; emitted on the worker thread.
    void torrentMessage(const QString& msg);
    // The statuses or the figures changed: a torrent was taken or removed by the session,
    // or a statistics update arrived. Emitted on the worker thread, once per batch of the
    // session's notices, so the tables follow the engine without waiting for a timer.
    void statusesChanged();
    // The address at which the swarm sees this machine changed in the engine's view: the
    // first report the engine heard (a tracker's or one peer's), later the outcome of its
    // vote over all of them. Emitted on the worker thread.
    void swarmAddressReported(const QString& address, MvpCore::SwarmAddressJudge::Source source);

protected:
    void run() override;

private:
    // Copies the .torrent file into `dir` and returns the copy's file name; empty on failure.
    static QString copyIntoTorrentsFolder(const QString& dir, const QString& filePath);
    struct PendingMagnet
    {
        QString infoHash;
        QString savePath;
    };

    static std::shared_ptr<lt::session> makeSession();
    void adoptSession(std::shared_ptr<lt::session> session);
    void loadTorrents();
    void setDamagedCopyAside(const QString& dir, const QString& fileName, const QString& reason);
    // Logs the text and shows it to the user (ITorrentClientQuestions::warnTorrentRefused).
    void reportRefusal(const QString& text);
    void handleRefusedAdd(const lt::add_torrent_alert& alert);
    static QString ownCopy(const QString& dir, const QString& torrentName, const QString& infoHash);
    void addTorrentFile(const QString& path, const QString& savePath);
    void rememberCopy(const QString& infoHash, const QString& fileName, const QString& savePath);
    void rememberUnusableTrackers(const QString& infoHash, const QStringList& urls);
    void storeSavePaths();
    lt::torrent_handle findTorrent(const QString& infoHash) const;

    // True when the notice changed the statuses or the figures.
    bool handleAlert(lt::session& session, lt::alert* alert);
    // The changes of the engine's external address, each with where it came from; the first
    // one is told once the alert after it shows whose it was (settleFirstSwarmAddress(): none
    // came for a while).
    void reportSwarmAddresses(const std::vector<lt::alert*>& alerts);
    void settleFirstSwarmAddress();
    void emitSwarmAddress(const QString& address, SwarmAddressJudge::Source source);
    void saveOnePendingMagnet();
    void dropPendingMagnet(const QString& infoHash);

    ITorrentProxyProvider* m_proxyProvider;
    ITorrentClientQuestions* m_questions;
    TorrentStatusStore m_statuses;
    // Set on the object's thread when the worker hands the session over; the worker keeps
    // its own reference, and the address to wake it with.
    std::shared_ptr<lt::session> m_session;
    std::atomic<lt::session*> m_wakeableSession{nullptr};
    std::atomic<bool> m_running{true};
    // Worker only: the engine has taken an external address already, so a change is a vote;
    // the first one, while it waits to be told whose it was.
    bool m_swarmAddressKnown = false;
    QString m_firstSwarmAddress;
    TorrentProxyEndpoint m_proxy;

    // GUI thread only: file key of a copy -> save path, as in app.conf.
    QMap<QString, QString> m_savePaths;
    // A write of m_savePaths is due from the event loop.
    bool m_savePathsStorePending = false;

    // What is known of each torrent besides its status: touched by the worker (a magnet's
    // metadata) and the GUI thread (additions, removals, the tables).
    mutable QMutex m_torrentsMutex;
    QHash<QString, QString> m_torrentFiles;          // info-hash -> file name of its copy
    QHash<QString, QStringList> m_unusableTrackers; // info-hash -> trackers left out
    QList<PendingMagnet> m_pendingMagnets;           // magnet links whose metadata has no copy yet
};

} // namespace MvpCore
