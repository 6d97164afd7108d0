#pragma once

// What the engine's tests share: a fixed proxy endpoint, scripted answers to the user's
// questions, a private home with its own app.conf, and waits on the engine's statuses.

#include "core/applicationsettings.h"
#include "mvpcore/torrentclient/itorrentclientquestions.h"
#include "mvpcore/torrentclient/itorrentproxyprovider.h"
#include "mvpcore/torrentclient/models/torrentfilestablemodel.h"
#include "mvpcore/torrentclient/models/torrentinfotablemodel.h"
#include "mvpcore/torrentclient/models/torrentpeerstablemodel.h"
#include "mvpcore/torrentclient/models/torrentstablemodel.h"
#include "mvpcore/torrentclient/models/torrenttrackerstablemodel.h"
#include "mvpcore/torrentclient/torrentclient.h"

#include "support/files.h"
#include "support/seederfixture.h"
#include "support/testenv.h"
#include "support/waits.h"

#include <libtorrent/torrent_status.hpp>

#include <QDir>
#include <QDirIterator>
#include <QTest>

#include <functional>
#include <memory>

namespace EngineTestKit {

class FixedProxy : public MvpCore::ITorrentProxyProvider
{
public:
    explicit FixedProxy(MvpCore::TorrentProxyEndpoint endpoint = {}) : endpoint(std::move(endpoint)) {}
    MvpCore::TorrentProxyEndpoint torrentProxyEndpoint() const override
    {
        ++asked;
        return endpoint;
    }
    MvpCore::TorrentProxyEndpoint endpoint;
    mutable int asked = 0;
};

// Starts the worker and lets the session run, as the client model does once the kill switch
// allows the engine: it is made paused.
inline void startAllowed(MvpCore::TorrentClient& client)
{
    client.start();
    client.resume();
}

// A proxy port on loopback where nothing listens: the session can never transfer anything.
inline MvpCore::TorrentProxyEndpoint deadEndpoint()
{
    return {QStringLiteral("127.0.0.1"), 9, QStringLiteral("user"), QStringLiteral("secret")};
}

class ScriptedQuestions : public MvpCore::ITorrentClientQuestions
{
public:
    bool confirmTorrentRemoval() override
    {
        ++removalQuestions;
        return answerYes;
    }
    void warnTorrentAlreadyQueued() override { ++alreadyQueuedWarnings; }
    void warnTorrentRefused(const QString& text) override { refusals << text; }

    bool answerYes = false;
    QStringList refusals;
    int removalQuestions = 0;
    int alreadyQueuedWarnings = 0;
};

// The five table models, refreshed as the client model refreshes them on each statistics tick.
struct TableModels
{
    Core::TorrentsTableModel torrents;
    Core::TorrentInfoTableModel info;
    Core::TorrentFilesTableModel files;
    Core::TorrentPeersTableModel peers;
    Core::TorrentTrackersTableModel trackers;

    QList<QAbstractItemModel*> all() { return {&torrents, &info, &files, &peers, &trackers}; }
    void refresh(MvpCore::TorrentClient* client, int selected)
    {
        torrents.setStatistics(client);
        info.setStatistics(client, selected);
        files.setStatistics(client, selected);
        peers.setStatistics(client, selected);
        trackers.setStatistics(client, selected);
    }
};

// A private HOME whose app.conf the settings singleton reads and writes.
class EngineHome
{
public:
    EngineHome()
    {
        Core::ApplicationSettings::freeInstance();
        Core::ApplicationSettings::instance()->read(appConfPath());
    }
    ~EngineHome() { Core::ApplicationSettings::freeInstance(); }

    bool isValid() const { return m_home.isValid(); }
    QString path() const { return m_home.path(); }
    QString torrentsFolder() const { return m_home.path() + QStringLiteral("/Corvalis"); }
    QString appConfPath() const { return m_home.path() + QStringLiteral("/app.conf"); }
    // The entries of the torrents section as they are now in the file.
    QMap<QString, QString> storedSavePaths() const
    {
        Core::ApplicationSettings fresh;
        fresh.read(appConfPath());
        return fresh.torrentsParams().torrentSavePaths;
    }

private:
    TestSupport::TempHome m_home;
};

// Refreshes the client's statuses until `condition` holds for the status of `infoHash`.
inline bool waitForTorrent(MvpCore::TorrentClient& client, const QString& infoHash,
                           const std::function<bool(const lt::torrent_status&)>& condition, int timeoutMs)
{
    return TestSupport::waitUntil([&] {
        client.updateStatistics();
        QTest::qWait(50);
        for (const lt::torrent_status& status : client.getStatsValues()) {
            const lt::sha1_hash hash = status.info_hashes.get_best();
            if (QByteArray(hash.data(), int(hash.size())).toHex() == infoHash.toLatin1())
                return condition(status);
        }
        return false;
    }, timeoutMs);
}

inline bool isComplete(const lt::torrent_status& status)
{
    return status.is_seeding || status.progress_ppm == 1000000;
}

constexpr int downloadTimeoutMs = 60000;

// Every file below `original` has an identical copy at the same place below `copy`.
inline bool sameContent(const QString& original, const QString& copy)
{
    if (QFileInfo(original).isFile())
        return QFileInfo(copy).isFile() && TestSupport::readFile(original) == TestSupport::readFile(copy, "-");
    QDirIterator files(original, QDir::Files, QDirIterator::Subdirectories);
    int count = 0;
    while (files.hasNext()) {
        const QString path = files.next();
        if (!sameContent(path, copy + path.mid(original.size())))
            return false;
        ++count;
    }
    return count > 0;
}

// Where a download of the torrent into `folder` puts its file or folder.
inline QString downloadedPath(const QString& folder, const TestSupport::TestTorrent& torrent)
{
    return folder + QLatin1Char('/') + QFileInfo(torrent.contentPath).fileName();
}

} // namespace EngineTestKit
