#include "mvpcore/torrentclient/torrentclient.h"

#include "core/applicationsettings.h"
#include "core/global.h"
#include "mvpcore/torrentclient/magnethash.h"
#include "mvpcore/torrentclient/torrentfilenames.h"
#include "mvpcore/torrentclient/torrentsessionsettings.h"
#include "mvpcore/torrentclient/trackerfilter.h"

#include <libtorrent/add_torrent_params.hpp>
#include <libtorrent/alert_types.hpp>
#include <libtorrent/bencode.hpp>
#include <libtorrent/magnet_uri.hpp>
#include <libtorrent/session.hpp>
#include <libtorrent/torrent_info.hpp>
#include <libtorrent/write_resume_data.hpp>

#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QStandardPaths>
#include <QUrl>

#include <exception>
#include <iterator>
#include <utility>
#include <vector>

namespace MvpCore {

namespace {

// The library refuses larger .torrent files anyway; reading stops here.
constexpr qint64 maxTorrentFileBytes = 10'000'000;
constexpr int alertWaitMicroseconds = 1'000'000;

QString hexHash(const lt::sha1_hash& hash)
{
    return QString::fromLatin1(QByteArray(hash.data(), int(hash.size())).toHex());
}

// The hash a magnet link names: the v1 hash, or the truncated v2 one of a v2-only torrent.
QString hexHash(const lt::info_hash_t& hashes)
{
    return hexHash(hashes.get_best());
}

lt::sha1_hash sha1FromHex(const QString& hex)
{
    const QByteArray bytes = MagnetHash::bytesFromHex(hex);
    return bytes.size() == int(lt::sha1_hash::size()) ? lt::sha1_hash(bytes.constData())
                                                      : lt::sha1_hash();
}

// Reads through Qt, so that any file name works, whatever the library makes of path texts.
std::shared_ptr<lt::torrent_info> loadTorrentInfo(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly) || file.size() > maxTorrentFileBytes) {
        qDebug() << "Cannot read torrent file" << path;
        return nullptr;
    }
    const QByteArray bytes = file.readAll();
    lt::error_code error;
    auto info = std::make_shared<lt::torrent_info>(lt::span<const char>(bytes.constData(), bytes.size()),
                                                   error, lt::from_span);
    if (error) {
        qDebug() << "Not a torrent file:" << path << QString::fromStdString(error.message());
        return nullptr;
    }
    return info;
}

// Torrents start at once, managed by the session's queue; the library would otherwise add
// them paused and start them at its next queue tick.
void startAtOnce(lt::add_torrent_params& params)
{
    params.flags &= ~lt::torrent_flags::paused;
    params.flags |= lt::torrent_flags::auto_managed;
}

lt::add_torrent_params paramsFor(std::shared_ptr<lt::torrent_info> info, const QString& savePath)
{
    TrackerFilter::filter(*info);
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
    initSession();
}

TorrentClient::~TorrentClient()
{
    m_running = false;
    // Any notice ends the worker's wait at once instead of after up to a second.
    if (m_session)
        m_session->post_session_stats();
    wait();
    m_session.reset();
}

void TorrentClient::initSession()
{
    if (m_session)
        return;
    const TorrentProxyEndpoint proxy =
        m_proxyProvider ? m_proxyProvider->torrentProxyEndpoint() : TorrentProxyEndpoint();
    m_proxyUsable = proxy.isUsable();
    // Without a proxy there is nowhere to send anything: the session stays paused.
    const lt::session_flags_t flags = m_proxyUsable ? lt::session_flags_t{} : lt::session::paused;
    if (!m_proxyUsable)
        qWarning("Built-in client: no proxy to connect through; torrents stay paused");
    try {
        m_session = std::make_unique<lt::session>(lt::session_params(TorrentSessionSettings::build(proxy)),
                                                  flags);
    } catch (const std::exception& e) {
        qWarning("Error: %s", e.what());
        return;
    }
    loadTorrents();
}

void TorrentClient::run()
{
    std::vector<lt::alert*> alerts;
    while (m_running) {
        if (!m_session) {
            msleep(100);
            continue;
        }
        if (!m_session->wait_for_alert(lt::microseconds(alertWaitMicroseconds)))
            continue;
        // The library frees the previous batch at the next fetch.
        m_session->pop_alerts(&alerts);
        for (lt::alert* alert : alerts)
            handleAlert(alert);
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
        const QString key = TorrentFileNames::fileKey(fileName);
        if (!m_savePaths.contains(key))
            m_savePaths.insert(key, stored.savePath);
        std::shared_ptr<lt::torrent_info> info = loadTorrentInfo(dir + QDir::separator() + fileName);
        if (!info)
            continue;
        const QString hash = hexHash(info->info_hashes());
        m_session->async_add_torrent(paramsFor(std::move(info), m_savePaths.value(key)));
        QMutexLocker locker(&m_mutex);
        m_torrentFiles.insert(hash, fileName);
    }
    storeSavePaths();
}

bool TorrentClient::isNewTorrentFile(const QString& path) const
{
    const std::shared_ptr<lt::torrent_info> info = loadTorrentInfo(path);
    return info && m_session && !findTorrent(hexHash(info->info_hashes())).is_valid();
}

void TorrentClient::openTorrentFile(const QString& filePath, const QString& savePath)
{
    const QString dir = torrentsDirPath();
    if (dir.isEmpty() || !m_session)
        return;
    const QString fileName = QFileInfo(filePath).fileName();
    const QString copyPath = dir + QDir::separator() + fileName;
    QFile::copy(filePath, copyPath); // an existing copy of that name stays and is used
    std::shared_ptr<lt::torrent_info> info = loadTorrentInfo(copyPath);
    if (!info)
        return;
    const QString hash = hexHash(info->info_hashes());
    if (findTorrent(hash).is_valid()) {
        qDebug("/!\\ Torrent is already in download list");
        return;
    }
    lt::error_code error;
    m_session->add_torrent(paramsFor(std::move(info), savePath), error);
    if (error) {
        qWarning("Error: %s", error.message().c_str());
        return;
    }
    rememberCopy(hash, fileName, savePath);
}

void TorrentClient::addMagnetUri(const QString& uri, const QString& savePath)
{
    const QString hash = magnetUriToHash(uri);
    if (hash.isEmpty() || !m_session)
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
        qWarning("Error: %s", error.message().c_str());
        return;
    }
    TrackerFilter::filter(params);
    params.save_path = savePath.toStdString();
    startAtOnce(params);
    QDir().mkpath(savePath);
    m_session->async_add_torrent(std::move(params));
    QMutexLocker locker(&m_mutex);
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
    std::shared_ptr<lt::torrent_info> info = loadTorrentInfo(localPath);
    if (!info || !info->is_valid())
        return;
    const QString hash = hexHash(info->info_hashes());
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
    m_session->async_add_torrent(paramsFor(std::move(info), savePath));
    rememberCopy(hash, QFileInfo(localPath).fileName(), savePath);
}

// The copy's save path goes to app.conf, so the next start restores the torrent into the
// folder the user chose.
void TorrentClient::rememberCopy(const QString& infoHash, const QString& fileName, const QString& savePath)
{
    {
        QMutexLocker locker(&m_mutex);
        m_torrentFiles.insert(infoHash, fileName);
    }
    m_savePaths.insert(TorrentFileNames::fileKey(fileName), savePath);
    storeSavePaths();
}

void TorrentClient::storeSavePaths()
{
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
    return m_session ? m_session->find_torrent(sha1FromHex(infoHash)) : lt::torrent_handle();
}

void TorrentClient::removeTorrent(int row)
{
    lt::torrent_status status;
    {
        QMutexLocker locker(&m_mutex);
        if (row < 0 || row >= m_rows.size() || !m_session)
            return;
        status = m_rows.at(row);
    }
    if (!m_questions || !m_questions->confirmTorrentRemoval())
        return;
    const QString hash = hexHash(status.info_hashes);
    QString fileName;
    {
        QMutexLocker locker(&m_mutex);
        fileName = m_torrentFiles.value(hash);
        dropPendingMagnet(hash);
        m_stats.remove(status.handle);
        m_rows = m_stats.values();
        ++m_statsVersion;
        m_removing.append(status.handle);
        try {
            m_session->remove_torrent(status.handle); // the downloaded files stay
        } catch (const std::exception& e) {
            qWarning("Error: %s", e.what());
        }
    }
    if (fileName.isEmpty())
        fileName = TorrentFileNames::safeFileName(QString::fromStdString(status.name), hash);
    const QString dir = torrentsDirPath();
    if (dir.isEmpty() || !TorrentFileNames::isPlainFileName(fileName))
        return;
    QFile::remove(dir + QDir::separator() + fileName);
    m_savePaths.remove(TorrentFileNames::fileKey(fileName));
    storeSavePaths();
}

void TorrentClient::startStopTorrent(int row)
{
    lt::torrent_handle handle;
    {
        QMutexLocker locker(&m_mutex);
        if (row < 0 || row >= m_rows.size())
            return;
        handle = m_rows.at(row).handle;
    }
    try {
        const lt::torrent_status status = handle.status({});
        if (status.flags & lt::torrent_flags::paused) {
            handle.resume();
            handle.set_flags(lt::torrent_flags::auto_managed);
        } else {
            // Not managed first, or the queue could start it again right away.
            handle.unset_flags(lt::torrent_flags::auto_managed);
            handle.pause(lt::torrent_handle::graceful_pause);
        }
    } catch (const std::exception& e) {
        qWarning("Error: %s", e.what()); // removed meanwhile
    }
}

void TorrentClient::stop()
{
    if (m_session)
        m_session->pause();
}

void TorrentClient::resume()
{
    if (m_session && m_proxyUsable)
        m_session->resume();
}

bool TorrentClient::isPaused() const
{
    return !m_session || m_session->is_paused();
}

void TorrentClient::updateStatistics()
{
    if (!m_session)
        return;
    // What the tables show: no piece maps, which would only cost copies.
    m_session->post_torrent_updates(lt::torrent_handle::query_name | lt::torrent_handle::query_save_path
                                    | lt::torrent_handle::query_torrent_file);
    m_session->post_session_stats();
}

QMap<lt::torrent_handle, lt::torrent_status> TorrentClient::getStats() const
{
    QMutexLocker locker(&m_mutex);
    return m_stats;
}

QList<lt::torrent_status> TorrentClient::getStatsValues() const
{
    QMutexLocker locker(&m_mutex);
    return m_rows;
}

int TorrentClient::downloadRate() const
{
    QMutexLocker locker(&m_mutex);
    return m_figures.downloadRate();
}

int TorrentClient::uploadRate() const
{
    QMutexLocker locker(&m_mutex);
    return m_figures.uploadRate();
}

qint64 TorrentClient::totalDownload() const
{
    QMutexLocker locker(&m_mutex);
    return m_figures.totalDownload();
}

qint64 TorrentClient::totalUpload() const
{
    QMutexLocker locker(&m_mutex);
    return m_figures.totalUpload();
}

// Worker thread from here on.

void TorrentClient::handleAlert(lt::alert* alert)
{
    if (auto* update = lt::alert_cast<lt::state_update_alert>(alert)) {
        applyStateUpdate(update->status);
        saveOnePendingMagnet();
    } else if (auto* stats = lt::alert_cast<lt::session_stats_alert>(alert)) {
        QMutexLocker locker(&m_mutex);
        m_figures.update(stats->counters(), stats->timestamp());
    } else if (lt::alert_cast<lt::torrent_finished_alert>(alert)) {
        emit torrentMessage(QString::fromStdString(alert->message()));
    } else if (auto* removed = lt::alert_cast<lt::torrent_removed_alert>(alert)) {
        forgetTorrent(removed->handle);
    } else if (alert->category() & lt::alert_category::error) {
        qWarning("Error: %s", alert->message().c_str());
    }
}

// The copies of thousands of statuses happen outside the lock, so that a refresh of the
// tables never waits for them; readers keep the previous statuses meanwhile.
void TorrentClient::applyStateUpdate(const std::vector<lt::torrent_status>& statuses)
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
        version = m_statsVersion;
    }
    for (const lt::torrent_status& status : statuses) {
        if (!removing.contains(status.handle))
            stats.insert(status.handle, status);
    }
    QList<lt::torrent_status> rows = stats.values();
    QMutexLocker locker(&m_mutex);
    if (version != m_statsVersion) {
        // A torrent was removed meanwhile: apply the update to what is there now.
        for (const lt::torrent_status& status : statuses) {
            if (!m_removing.contains(status.handle))
                m_stats.insert(status.handle, status);
        }
        stats.clear();
        rows = m_stats.values();
    } else {
        m_stats.swap(stats); // the old map is freed after the lock is released
    }
    ++m_statsVersion;
    // The rows before last are let go here, on the worker and outside the lock: by now the
    // tables hold the last rows, so this frees them instead of a refresh on the GUI thread.
    const QList<lt::torrent_status> released =
        std::exchange(m_previousRows, std::exchange(m_rows, std::move(rows)));
    locker.unlock();
}

void TorrentClient::forgetTorrent(const lt::torrent_handle& handle)
{
    QMutexLocker locker(&m_mutex);
    m_removing.removeAll(handle);
    if (m_stats.remove(handle) > 0) {
        m_rows = m_stats.values();
        ++m_statsVersion;
    }
}

// Under the lock.
void TorrentClient::dropPendingMagnet(const QString& infoHash)
{
    m_pendingMagnets.removeIf([&](const PendingMagnet& magnet) { return magnet.infoHash == infoHash; });
}

// Writes the .torrent copy of at most one magnet link whose metadata has arrived.
void TorrentClient::saveOnePendingMagnet()
{
    QList<PendingMagnet> pending;
    {
        QMutexLocker locker(&m_mutex);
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
        const QString fileName = writeMagnetCopy(handle, magnet.infoHash);
        {
            QMutexLocker locker(&m_mutex);
            dropPendingMagnet(magnet.infoHash);
        }
        if (!fileName.isEmpty()) {
            // app.conf belongs to the GUI thread, where this object lives.
            const QString hash = magnet.infoHash;
            const QString savePath = magnet.savePath;
            QMetaObject::invokeMethod(this, [this, hash, fileName, savePath] {
                rememberCopy(hash, fileName, savePath);
            }, Qt::QueuedConnection);
        }
        return;
    }
}

// The copy is named after the torrent, a name its peers chose: it is made safe, kept inside
// the torrents folder, and never replaces the copy of another torrent.
QString TorrentClient::writeMagnetCopy(const lt::torrent_handle& handle, const QString& infoHash)
{
    const QString dir = torrentsDirPath();
    if (dir.isEmpty()) {
        qWarning("Cannot keep the metadata of %s: no torrents folder", qPrintable(infoHash));
        return QString();
    }
    std::vector<char> bytes;
    QString name;
    try {
        lt::add_torrent_params params;
        params.ti = handle.torrent_file_with_hashes();
        if (!params.ti)
            return QString();
        for (const lt::announce_entry& tracker : handle.trackers()) {
            params.trackers.push_back(tracker.url);
            params.tracker_tiers.push_back(tracker.tier);
        }
        const lt::entry torrent = lt::write_torrent_file(params, lt::write_flags::allow_missing_piece_layer);
        lt::bencode(std::back_inserter(bytes), torrent);
        name = QString::fromStdString(params.ti->name());
    } catch (const std::exception& e) {
        qWarning("Error: %s", e.what());
        return QString();
    }
    QString fileName = TorrentFileNames::safeFileName(name, infoHash);
    const std::shared_ptr<lt::torrent_info> existing = loadTorrentInfo(dir + QDir::separator() + fileName);
    if (QFileInfo::exists(dir + QDir::separator() + fileName)
        && (!existing || hexHash(existing->info_hashes()) != infoHash))
        fileName = infoHash + QStringLiteral(".torrent");
    QSaveFile file(dir + QDir::separator() + fileName);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes.data(), qint64(bytes.size())) != qint64(bytes.size())
        || !file.commit()) {
        qWarning("Cannot write %s: %s", qPrintable(file.fileName()), qPrintable(file.errorString()));
        return QString();
    }
    return fileName;
}

} // namespace MvpCore
