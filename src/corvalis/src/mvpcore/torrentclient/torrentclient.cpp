#include "mvpcore/torrentclient/torrentclient.h"

#include "core/applicationsettings.h"
#include "core/global.h"
#include "mvpcore/torrentclient/loggedurl.h"
#include "mvpcore/torrentclient/magnethash.h"
#include "mvpcore/torrentclient/torrentfilenames.h"
#include "mvpcore/torrentclient/torrentmetadata.h"
#include "mvpcore/torrentclient/torrentsessionsettings.h"
#include "mvpcore/torrentclient/trackerfilter.h"

#include <libtorrent/add_torrent_params.hpp>
#include <libtorrent/alert_types.hpp>
#include <libtorrent/error_code.hpp>
#include <libtorrent/magnet_uri.hpp>
#include <libtorrent/session.hpp>
#include <libtorrent/torrent_info.hpp>

#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QUrl>

#include <exception>
#include <utility>
#include <vector>

namespace MvpCore {

namespace {

constexpr int alertWaitMicroseconds = 1'000'000;

// What the tables show: no piece maps, which would only cost copies.
constexpr lt::status_flags_t shownStatus =
    lt::torrent_handle::query_name | lt::torrent_handle::query_save_path | lt::torrent_handle::query_torrent_file;

// Torrents start at once, managed by the session's queue; the library would otherwise add
// them paused and start them at its next queue tick.
void startAtOnce(lt::add_torrent_params& params)
{
    params.flags &= ~lt::torrent_flags::paused;
    params.flags |= lt::torrent_flags::auto_managed;
}

// `unusableTrackers` gets the trackers that cannot be reached through the proxy.
lt::add_torrent_params paramsFor(std::shared_ptr<lt::torrent_info> info, const QString& savePath,
                                 QStringList* unusableTrackers)
{
    *unusableTrackers = TrackerFilter::filter(*info);
    lt::add_torrent_params params;
    params.ti = std::move(info);
    params.save_path = savePath.toStdString();
    startAtOnce(params);
    return params;
}

} // namespace

TorrentClient::TorrentClient(ITorrentProxyProvider* proxyProvider, ITorrentClientQuestions* questions,
                             QObject* parent)
    : QThread(parent), m_proxyProvider(proxyProvider), m_questions(questions)
{
    m_proxy = m_proxyProvider ? m_proxyProvider->torrentProxyEndpoint() : TorrentProxyEndpoint();
    // Without a proxy there is nowhere to send anything: the session stays paused.
    if (!m_proxy.isUsable())
        qWarning("Built-in client: no proxy to connect through; torrents stay paused");
}

TorrentClient::~TorrentClient()
{
    m_running = false;
    // Any notice ends the worker's wait at once instead of after up to a second. The session
    // lives at least as long as this object: the worker, the handover or m_session holds it.
    if (lt::session* session = m_wakeableSession.load())
        session->post_session_stats();
    wait();
    // Folders of torrents added in the last moment are not lost with the program.
    if (m_savePathsStorePending)
        storeSavePaths();
    m_session.reset();
}

std::shared_ptr<lt::session> TorrentClient::makeSession()
{
    try {
        // Paused from its first moment, and pointed nowhere: its owner resumes it once the
        // way out is verified.
        return std::make_shared<lt::session>(
            lt::session_params(TorrentSessionSettings::build(TorrentProxyEndpoint())), lt::session::paused);
    } catch (const std::exception& e) {
        qWarning("Error: %s", e.what());
        return nullptr;
    }
}

// The object's thread from here: app.conf and the torrents' records belong to it.
void TorrentClient::adoptSession(std::shared_ptr<lt::session> session)
{
    m_session = std::move(session);
    loadTorrents();
    emit ready();
}

// The session's making (its threads, sockets and buffers) is the slow part of a start: it
// happens here, so that the thread the object lives on never waits for it.
void TorrentClient::run()
{
    const std::shared_ptr<lt::session> session = makeSession();
    if (!session)
        return;
    m_wakeableSession = session.get();
    QMetaObject::invokeMethod(this, [this, session] { adoptSession(session); }, Qt::QueuedConnection);
    std::vector<lt::alert*> alerts;
    while (m_running) {
        if (!session->wait_for_alert(lt::microseconds(alertWaitMicroseconds))) {
            settleFirstSwarmAddress();
            continue;
        }
        // The library frees the previous batch at the next fetch.
        session->pop_alerts(&alerts);
        bool changed = false;
        for (lt::alert* alert : alerts)
            changed = handleAlert(*session, alert) || changed;
        if (changed)
            emit statusesChanged();
        reportSwarmAddresses(alerts);
    }
}

QString TorrentClient::torrentsDirPath() const
{
    const QString path = QStandardPaths::writableLocation(QStandardPaths::HomeLocation)
        + QDir::separator() + Core::Global().appName();
    if (!QFileInfo(path).isDir() && !QDir().mkpath(path))
        return QString();
    return QFileInfo(path).isDir() ? path : QString();
}

void TorrentClient::loadTorrents()
{
    const QString dir = torrentsDirPath();
    if (dir.isEmpty())
        return;
    Core::ApplicationSettings* settings = Core::ApplicationSettings::instance();
    const Core::ApplicationSettings::TorrentsParams stored = settings->torrentsParams();
    m_savePaths = stored.torrentSavePaths;
    const QStringList files = QDir(dir).entryList({QStringLiteral("*.torrent")}, QDir::Files);
    for (const QString& fileName : files) {
        QString reason;
        std::shared_ptr<lt::torrent_info> info = TorrentMetadata::load(dir + QDir::separator() + fileName, &reason);
        if (!info) {
            setDamagedCopyAside(dir, fileName, reason);
            continue;
        }
        const QString key = TorrentFileNames::fileKey(fileName);
        if (!m_savePaths.contains(key))
            m_savePaths.insert(key, stored.savePath);
        const QString hash = TorrentMetadata::hashText(info->info_hashes());
        QStringList unusable;
        m_session->async_add_torrent(paramsFor(std::move(info), m_savePaths.value(key), &unusable));
        QMutexLocker locker(&m_torrentsMutex);
        m_torrentFiles.insert(hash, fileName);
        m_unusableTrackers.insert(hash, unusable);
    }
    storeSavePaths();
}

// A copy that no longer reads is never deleted: it is renamed, so that it is not tried at
// every start, and the user learns which torrent is missing and where its file went.
void TorrentClient::setDamagedCopyAside(const QString& dir, const QString& fileName, const QString& reason)
{
    const QString asideName = TorrentFileNames::freeFileName(fileName + QStringLiteral(".damaged"), [&](const QString& name) {
        return QFileInfo::exists(dir + QDir::separator() + name);
    });
    const bool renamed = QFile::rename(dir + QDir::separator() + fileName, dir + QDir::separator() + asideName);
    const QString text = renamed
        ? tr("The saved torrent \"%1\" is damaged (%2) and was not restored. The file is kept as \"%3\" in %4.")
              .arg(fileName, reason, asideName, dir)
        : tr("The saved torrent \"%1\" in %2 is damaged (%3) and was not restored.").arg(fileName, dir, reason);
    reportRefusal(text);
}

// Logged at once, shown from the event loop: refusals come from the worker, and from the
// constructor before anyone listens.
void TorrentClient::reportRefusal(const QString& text)
{
    qWarning().noquote() << "Error:" << LoggedUrl::scrubbed(text);
    QMetaObject::invokeMethod(this, [this, text] {
        if (m_questions)
            m_questions->warnTorrentRefused(text);
    }, Qt::QueuedConnection);
}

bool TorrentClient::isNewTorrentFile(const QString& path) const
{
    const std::shared_ptr<lt::torrent_info> info = TorrentMetadata::load(path);
    return info && m_session && !findTorrent(TorrentMetadata::hashText(info->info_hashes())).is_valid();
}

void TorrentClient::openTorrentFile(const QString& filePath, const QString& savePath)
{
    const QString dir = torrentsDirPath();
    if (dir.isEmpty() || !m_session)
        return;
    const QString fileName = copyIntoTorrentsFolder(dir, filePath);
    if (fileName.isEmpty())
        return;
    const QString copyPath = dir + QDir::separator() + fileName;
    std::shared_ptr<lt::torrent_info> info = TorrentMetadata::load(copyPath);
    if (!info)
        return;
    const QString hash = TorrentMetadata::hashText(info->info_hashes());
    if (findTorrent(hash).is_valid()) {
        qDebug("/!\\ Torrent is already in download list");
        return;
    }
    const QString name = QString::fromStdString(info->name());
    QStringList unusable;
    lt::error_code error;
    m_session->add_torrent(paramsFor(std::move(info), savePath, &unusable), error);
    if (error) {
        reportRefusal(tr("The torrent \"%1\" could not be added: %2.").arg(name, QString::fromStdString(error.message())));
        return;
    }
    rememberUnusableTrackers(hash, unusable);
    rememberCopy(hash, fileName, savePath);
}

QString TorrentClient::copyIntoTorrentsFolder(const QString& dir, const QString& filePath)
{
    QFile source(filePath);
    if (!source.open(QIODevice::ReadOnly)) {
        qWarning().noquote() << "Error: Unable to read" << filePath << source.errorString();
        return QString();
    }
    const QByteArray bytes = source.readAll();
    // A copy of that name holding the same bytes is this torrent's own: it is used as it is.
    // One holding another torrent (two downloads both called "file.torrent") stays for the
    // torrent it belongs to, and this one gets a free name: the user's choice is never
    // swapped for an older file.
    const auto takenByAnother = [&](const QString& name) {
        QFile existing(dir + QDir::separator() + name);
        if (!existing.exists())
            return false;
        return !existing.open(QIODevice::ReadOnly) || existing.size() != bytes.size()
            || existing.readAll() != bytes;
    };
    const QString fileName = TorrentFileNames::freeFileName(QFileInfo(filePath).fileName(), takenByAnother);
    const QString copyPath = dir + QDir::separator() + fileName;
    if (QFileInfo::exists(copyPath))
        return fileName;
    QFile copy(copyPath);
    if (!copy.open(QIODevice::WriteOnly) || copy.write(bytes) != bytes.size() || !copy.flush()) {
        qWarning().noquote() << "Error: Unable to copy the torrent file to" << copyPath << copy.errorString();
        copy.remove();
        return QString();
    }
    return fileName;
}

void TorrentClient::addMagnetUri(const QString& uri, const QString& savePath)
{
    const QString hash = magnetUriToHash(uri);
    if (hash.isEmpty()) {
        qWarning("Error: the magnet link names no info-hash; nothing added");
        return;
    }
    if (!m_session)
        return;
    const QString dir = torrentsDirPath();
    const QString savedCopy = hash + QStringLiteral(".torrent");
    if (!dir.isEmpty() && QFileInfo(dir + QDir::separator() + savedCopy).isFile()) {
        addTorrentFile(dir + QDir::separator() + savedCopy, savePath);
        return;
    }
    if (findTorrent(hash).is_valid()) {
        if (m_questions)
            m_questions->warnTorrentAlreadyQueued();
        else
            qDebug("/!\\ Torrent is already in download list");
        return;
    }
    lt::error_code error;
    lt::add_torrent_params params = lt::parse_magnet_uri(uri.toStdString(), error);
    if (error) {
        reportRefusal(tr("The magnet link could not be added: %1.").arg(QString::fromStdString(error.message())));
        return;
    }
    const QStringList unusable = TrackerFilter::filter(params);
    params.save_path = savePath.toStdString();
    startAtOnce(params);
    QDir().mkpath(savePath);
    m_session->async_add_torrent(std::move(params));
    rememberUnusableTrackers(hash, unusable);
    QMutexLocker locker(&m_torrentsMutex);
    dropPendingMagnet(hash);
    m_pendingMagnets.append({hash, savePath});
}

// Adds a .torrent copy that already lies in the torrents folder.
void TorrentClient::addTorrentFile(const QString& path, const QString& savePath)
{
    QString localPath = path;
    if (localPath.startsWith(QLatin1String("file:"), Qt::CaseInsensitive))
        localPath = QUrl::fromEncoded(localPath.toUtf8()).toLocalFile();
    if (localPath.isEmpty())
        return;
    qInfo("Adding %s to download list", qPrintable(localPath));
    qDebug() << "Loading torrent at" << localPath;
    std::shared_ptr<lt::torrent_info> info = TorrentMetadata::load(localPath);
    if (!info || !info->is_valid())
        return;
    const QString hash = TorrentMetadata::hashText(info->info_hashes());
    qInfo(" -> Hash: %s", qPrintable(hash));
    qInfo(" -> Name: %s", info->name().c_str());
    if (findTorrent(hash).is_valid()) {
        qDebug("/!\\ Torrent is already in download list");
        return;
    }
    if (info->num_files() <= 0)
        return;
    QDir().mkpath(savePath);
    qInfo("addTorrent: using save_path: %s", qPrintable(savePath));
    QStringList unusable;
    m_session->async_add_torrent(paramsFor(std::move(info), savePath, &unusable));
    rememberUnusableTrackers(hash, unusable);
    rememberCopy(hash, QFileInfo(localPath).fileName(), savePath);
}

// The copy's save path goes to app.conf, so the next start restores the torrent into the
// folder the user chose.
void TorrentClient::rememberCopy(const QString& infoHash, const QString& fileName, const QString& savePath)
{
    {
        QMutexLocker locker(&m_torrentsMutex);
        m_torrentFiles.insert(infoHash, fileName);
    }
    m_savePaths.insert(TorrentFileNames::fileKey(fileName), savePath);
    // Once for all the torrents added in one go (a drop of hundreds): each write holds
    // every torrent's folder, and one write per torrent would grow with their number.
    if (!std::exchange(m_savePathsStorePending, true))
        QMetaObject::invokeMethod(this, [this] { storeSavePaths(); }, Qt::QueuedConnection);
}

void TorrentClient::storeSavePaths()
{
    m_savePathsStorePending = false;
    Core::ApplicationSettings* settings = Core::ApplicationSettings::instance();
    Core::ApplicationSettings::TorrentsParams params = settings->torrentsParams();
    params.torrentSavePaths = m_savePaths;
    settings->setTorrentsParams(params);
    settings->write();
}

QString TorrentClient::magnetUriToHash(const QString& uri)
{
    return MagnetHash::fromUri(uri);
}

lt::torrent_handle TorrentClient::findTorrent(const QString& infoHash) const
{
    return m_session ? m_session->find_torrent(TorrentMetadata::hashFromText(infoHash)) : lt::torrent_handle();
}

void TorrentClient::removeTorrent(int row)
{
    lt::torrent_status status;
    if (!m_session || !m_statuses.statusAt(row, &status))
        return;
    if (!m_questions || !m_questions->confirmTorrentRemoval())
        return;
    const QString hash = TorrentMetadata::hashText(status.info_hashes);
    QString fileName;
    {
        QMutexLocker locker(&m_torrentsMutex);
        fileName = m_torrentFiles.take(hash);
        m_unusableTrackers.remove(hash);
        dropPendingMagnet(hash);
    }
    m_statuses.remove(status.handle);
    try {
        m_session->remove_torrent(status.handle); // the downloaded files stay
    } catch (const std::exception& e) {
        qWarning("Error: %s", e.what());
    }
    const QString dir = torrentsDirPath();
    if (dir.isEmpty())
        return;
    if (fileName.isEmpty())
        fileName = ownCopy(dir, QString::fromStdString(status.name), hash);
    if (!TorrentFileNames::isPlainFileName(fileName))
        return;
    QFile::remove(dir + QDir::separator() + fileName);
    m_savePaths.remove(TorrentFileNames::fileKey(fileName));
    storeSavePaths();
}

// A copy the records do not know of yet (a magnet's metadata written a moment ago) is found
// under the names it may have been given, and counts only when it holds this torrent: a
// link that never resolved goes by the name its link chose, which may be another torrent's.
QString TorrentClient::ownCopy(const QString& dir, const QString& torrentName, const QString& infoHash)
{
    for (const QString& candidate : {TorrentFileNames::safeFileName(torrentName, infoHash),
                                     infoHash + QStringLiteral(".torrent")}) {
        const std::shared_ptr<lt::torrent_info> info = TorrentMetadata::load(dir + QDir::separator() + candidate);
        if (info && TorrentMetadata::hashText(info->info_hashes()) == infoHash)
            return candidate;
    }
    return QString();
}

void TorrentClient::startStopTorrent(int rowIndex)
{
    lt::torrent_status row;
    if (!m_statuses.statusAt(rowIndex, &row))
        return;
    const lt::torrent_handle handle = row.handle;
    try {
        const lt::torrent_status status = handle.status({});
        const bool pause = !(status.flags & lt::torrent_flags::paused);
        if (pause) {
            // Not managed first, or the queue could start it again right away.
            handle.unset_flags(lt::torrent_flags::auto_managed);
            handle.pause(lt::torrent_handle::graceful_pause);
        } else {
            handle.resume();
            handle.set_flags(lt::torrent_flags::auto_managed);
        }
        // The row shows the request at once; updates on their way still tell of the state
        // before it and must not turn the row back.
        m_statuses.request(handle, pause);
    } catch (const std::exception& e) {
        qWarning("Error: %s", e.what()); // removed meanwhile
    }
}

// Paused, the session is pointed nowhere as well: the library keeps some connections of its
// own to the proxy (the association for UDP) whether or not it is paused.
void TorrentClient::stop()
{
    if (!m_session)
        return;
    m_session->pause();
    m_session->apply_settings(TorrentSessionSettings::proxySettings(TorrentProxyEndpoint()));
}

void TorrentClient::resume()
{
    if (!m_session || !m_proxy.isUsable())
        return;
    m_session->apply_settings(TorrentSessionSettings::proxySettings(m_proxy));
    m_session->resume();
}

void TorrentClient::setProxy(const TorrentProxyEndpoint& proxy)
{
    if (!m_session || proxy == m_proxy)
        return;
    m_proxy = proxy;
    if (!m_proxy.isUsable())
        stop();
    else if (!m_session->is_paused())
        m_session->apply_settings(TorrentSessionSettings::proxySettings(m_proxy));
}

QStringList TorrentClient::unusableTrackers(const QString& infoHash) const
{
    QMutexLocker locker(&m_torrentsMutex);
    return m_unusableTrackers.value(infoHash);
}

void TorrentClient::rememberUnusableTrackers(const QString& infoHash, const QStringList& urls)
{
    QMutexLocker locker(&m_torrentsMutex);
    // A torrent added again keeps what its first addition left out.
    QStringList& known = m_unusableTrackers[infoHash];
    for (const QString& url : urls) {
        if (!known.contains(url))
            known << url;
    }
}

bool TorrentClient::isPaused() const
{
    return !m_session || m_session->is_paused();
}

void TorrentClient::updateStatistics()
{
    if (!m_session)
        return;
    m_session->post_torrent_updates(shownStatus);
    m_session->post_session_stats();
}

QMap<lt::torrent_handle, lt::torrent_status> TorrentClient::getStats() const
{
    return m_statuses.stats();
}

QList<lt::torrent_status> TorrentClient::getStatsValues() const
{
    return m_statuses.rows();
}

int TorrentClient::downloadRate() const
{
    return m_statuses.figures().downloadRate();
}

int TorrentClient::uploadRate() const
{
    return m_statuses.figures().uploadRate();
}

qint64 TorrentClient::totalDownload() const
{
    return m_statuses.figures().totalDownload();
}

qint64 TorrentClient::totalUpload() const
{
    return m_statuses.figures().totalUpload();
}

// Worker thread from here on.

bool TorrentClient::handleAlert(lt::session& session, lt::alert* alert)
{
    if (lt::alert_cast<lt::alerts_dropped_alert>(alert)) {
        // A burst (thousands of torrents restored at once) overflowed the notices: the
        // torrents whose notice was lost would have no row. The rows come from the session.
        try {
            return m_statuses.apply(session.get_torrent_status([](const lt::torrent_status&) { return true; },
                                                               shownStatus));
        } catch (const std::exception&) {
            return false;
        }
    }
    if (auto* update = lt::alert_cast<lt::state_update_alert>(alert)) {
        const bool changed = m_statuses.apply(update->status);
        saveOnePendingMagnet();
        return changed;
    }
    if (auto* stats = lt::alert_cast<lt::session_stats_alert>(alert)) {
        m_statuses.updateFigures(stats->counters(), stats->timestamp());
        return true;
    }
    if (auto* finished = lt::alert_cast<lt::torrent_finished_alert>(alert)) {
        // The engine also calls a torrent finished when it loads one found complete (every
        // start's saved torrents): news only when it received data while the program watched.
        try {
            if (finished->handle.status({}).total_payload_download > 0)
                emit torrentMessage(QString::fromStdString(alert->message()));
        } catch (const std::exception&) {
            // removed meanwhile: nobody is left to tell
        }
    } else if (auto* removed = lt::alert_cast<lt::torrent_removed_alert>(alert)) {
        m_statuses.forget(removed->handle);
        return true;
    } else if (auto* added = lt::alert_cast<lt::add_torrent_alert>(alert)) {
        if (added->error) {
            handleRefusedAdd(*added);
            return false;
        }
        // The row shows as soon as the session has the torrent, not at the next update.
        try {
            return m_statuses.apply({added->handle.status(shownStatus)});
        } catch (const std::exception&) {
            return false; // removed meanwhile
        }
    } else if (lt::alert_cast<lt::metadata_received_alert>(alert)) {
        // A magnet's copy is kept as soon as its metadata is there, whether anyone asks for
        // updates (the window is shown) or not.
        saveOnePendingMagnet();
    } else if (auto* socks = lt::alert_cast<lt::socks5_alert>(alert); socks && socks->ip.port() == 0) {
        // The paused session's own tries at the nowhere it is pointed at: expected, not news.
    } else if (alert->category() & lt::alert_category::error) {
        // Tracker and web seed notices name their address, which may hold a passkey.
        qWarning().noquote() << "Error:" << LoggedUrl::scrubbed(alert->message());
    }
    return false;
}

void TorrentClient::reportSwarmAddresses(const std::vector<lt::alert*>& alerts)
{
    for (lt::alert* alert : alerts) {
        if (!m_firstSwarmAddress.isEmpty()) {
            // The engine records a tracker's word on the address before it announces the answer
            // that carried it, with at most the tracker's new id in between, all in one step:
            // whatever comes next tells whose word it was.
            if (lt::alert_cast<lt::trackerid_alert>(alert))
                continue;
            const bool byTracker = lt::alert_cast<lt::tracker_reply_alert>(alert) != nullptr;
            emitSwarmAddress(std::exchange(m_firstSwarmAddress, QString()),
                             byTracker ? SwarmAddressJudge::Source::Tracker : SwarmAddressJudge::Source::Peer);
        }
        const auto* external = lt::alert_cast<lt::external_ip_alert>(alert);
        if (!external)
            continue;
        const QString address = QString::fromStdString(external->external_address.to_string());
        // The engine takes the very first report it hears as its address; every later change
        // needs a clear majority of distinct trackers and peers.
        if (!m_swarmAddressKnown) {
            m_swarmAddressKnown = true;
            m_firstSwarmAddress = address;
            continue;
        }
        emitSwarmAddress(address, SwarmAddressJudge::Source::Vote);
    }
}

void TorrentClient::settleFirstSwarmAddress()
{
    // A quiet moment after the first report: no tracker's answer followed it.
    if (!m_firstSwarmAddress.isEmpty())
        emitSwarmAddress(std::exchange(m_firstSwarmAddress, QString()), SwarmAddressJudge::Source::Peer);
}

void TorrentClient::emitSwarmAddress(const QString& address, SwarmAddressJudge::Source source)
{
    qDebug().noquote() << "The swarm sees this machine at" << address << "-" << SwarmAddressJudge::sourceName(source);
    emit swarmAddressReported(address, source);
}

void TorrentClient::handleRefusedAdd(const lt::add_torrent_alert& alert)
{
    const lt::add_torrent_params& params = alert.params;
    // The torrent of that hash that is there already keeps what waits for it.
    if (alert.error == lt::errors::duplicate_torrent) {
        qDebug("/!\\ Torrent is already in download list");
        QMetaObject::invokeMethod(this, [this] {
            if (m_questions)
                m_questions->warnTorrentAlreadyQueued();
        }, Qt::QueuedConnection);
        return;
    }
    const QString hash = TorrentMetadata::hashText(params.ti ? params.ti->info_hashes() : params.info_hashes);
    {
        QMutexLocker locker(&m_torrentsMutex);
        dropPendingMagnet(hash);
        m_unusableTrackers.remove(hash);
    }
    QString name = QString::fromStdString(params.ti ? params.ti->name() : params.name);
    if (name.isEmpty())
        name = hash;
    reportRefusal(tr("The torrent \"%1\" could not be added: %2.").arg(name, QString::fromStdString(alert.error.message())));
}

// Under m_torrentsMutex.
void TorrentClient::dropPendingMagnet(const QString& infoHash)
{
    m_pendingMagnets.removeIf([&](const PendingMagnet& magnet) { return magnet.infoHash == infoHash; });
}

// Writes the .torrent copy of at most one magnet link whose metadata has arrived. A link
// waits here only once it was added, after the session was handed over to m_session: the
// mutex orders that handover before the worker's look at m_session.
void TorrentClient::saveOnePendingMagnet()
{
    QList<PendingMagnet> pending;
    {
        QMutexLocker locker(&m_torrentsMutex);
        pending = m_pendingMagnets;
    }
    for (const PendingMagnet& magnet : std::as_const(pending)) {
        const lt::torrent_handle handle = findTorrent(magnet.infoHash);
        try {
            if (!handle.is_valid() || !handle.status({}).has_metadata)
                continue;
        } catch (const std::exception&) {
            continue;
        }
        const QString dir = torrentsDirPath();
        // The link's trackers that are not used stay in the copy: they are the user's, and
        // the next start shows them again as not used.
        const QString fileName = dir.isEmpty() ? QString()
                                               : TorrentMetadata::writeCopy(handle, magnet.infoHash, dir,
                                                                            unusableTrackers(magnet.infoHash));
        if (fileName.isEmpty())
            qWarning("Cannot keep the metadata of %s for the next start", qPrintable(magnet.infoHash));
        {
            QMutexLocker locker(&m_torrentsMutex);
            dropPendingMagnet(magnet.infoHash);
        }
        if (!fileName.isEmpty()) {
            // app.conf belongs to the GUI thread, where this object lives.
            const QString hash = magnet.infoHash;
            const QString savePath = magnet.savePath;
            QMetaObject::invokeMethod(this, [this, dir, hash, fileName, savePath] {
                // Removed meanwhile: the copy is its own, and must not bring it back at the
                // next start.
                if (!findTorrent(hash).is_valid()) {
                    QFile::remove(dir + QDir::separator() + fileName);
                    return;
                }
                rememberCopy(hash, fileName, savePath);
            }, Qt::QueuedConnection);
        }
        return;
    }
}

} // namespace MvpCore
