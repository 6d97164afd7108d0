#pragma once

#include "common/commonglobal.h"
#include "mvpcore/dialogtorrentquestions.h"
#include "mvpcore/torrentclient/itorrentproxyprovider.h"
#include "mvpcore/torrentclient/swarmaddressjudge.h"
#include "torrent/client/clientplaces.h"
#include "torrent/client/clienttype.h"
#include "util/privatetempdir.h"

#include <QList>
#include <QMutex>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <vector>

namespace Core {
class Ticker;
class TorrentsTableModel;
class TorrentInfoTableModel;
class TorrentFilesTableModel;
class TorrentPeersTableModel;
class TorrentTrackersTableModel;
} // namespace Core

namespace Network {
class FtpGetter;
}

namespace Sys {
class ProcessListing;
}

namespace Torrent::Client {
class ClientConfig;
class ClientHelper;
class ClientStopper;
class SettingsCheck;
} // namespace Torrent::Client

namespace MvpCore {

class IDialogs;
class MainModel;
class TorrentClient;

// The torrent client the program is linked to: the installed external clients and the one
// chosen, stopping their processes, restarting the whole program through the launcher, the
// download and installation of a client, and the built-in client with its five tables.
//
// The tables follow the engine's notices: a torrent's row appears as soon as the engine has
// taken it. While the tables are shown, the engine is asked for fresh statistics every
// 700 ms and they show them when they come; while nobody sees them, nobody asks.
//
// It is also where the built-in client's session learns its proxy: 127.0.0.1 and the
// tunnel's local port while the tunnel is used, otherwise the selected server's own proxy,
// always with the account's SSH login and password.
class ClientModel : public QObject, public ITorrentProxyProvider
{
    Q_OBJECT

public:
    struct ClientEntry
    {
        Torrent::Client::ClientType type = Torrent::Client::UndefinedClient;
        QString name;
        QString path; // the client's program (or bundle)
    };

    // What the model asks of the system. Tests start from system() and change what they must.
    struct Probes
    {
        // The application's configuration folder, which holds the clients' settings copies.
        QString appConfigDirPath;
        // The folders searched for the clients' programs; the PATH when empty.
        QStringList programFolders;
        // The program that restartApp() starts again.
        QString executablePath;
        // This program as the process list shows it (its whole command line): the name the
        // launcher waits for.
        std::function<QString()> ownProcessName;
        // Starts the launcher detached: the names to wait for, the program and its arguments.
        std::function<bool(const QStringList&, const QString&, const QStringList&)> startLauncher;
        // Ends the event loop once the launcher is on its way.
        std::function<void()> quitApplication;
        // The desktop's opener, given the installer's path.
        QString openerProgram;
        CommonGlobal::FtpParams ftpParams;
        // How long a client has to end after the interrupt signal, and again after the
        // termination signal, before it counts as one that will not stop; and how often
        // the process list is read meanwhile.
        int terminateWaitMs = 2000;
        int terminatePollMs = 100;
        // The beat of the statistics that the built-in client's page shows; the model owns
        // what it returns.
        std::function<Core::Ticker*()> createStatisticsTicker;
        // The check of a started client's effective settings; none for a client without one.
        std::function<std::unique_ptr<Torrent::Client::SettingsCheck>(const Torrent::Client::ClientConfig&)>
            createSettingsCheck;

        static Probes system();
        Torrent::Client::ClientPlaces places() const { return {appConfigDirPath, programFolders}; }
    };

    static constexpr int statisticsIntervalMs = 700;
    static constexpr int builtinClientStartDelayMs = 1500;

    // `dialogs` asks the built-in client's questions; it must outlive the model.
    explicit ClientModel(IDialogs* dialogs, QObject* parent = nullptr);
    ClientModel(IDialogs* dialogs, Probes probes, QObject* parent = nullptr);
    ~ClientModel() override;

    QList<ClientEntry> clientList() const { return m_clients; }
    QList<Torrent::Client::ClientType> clientTypeList() const;
    Torrent::Client::ClientType clientType() const { return m_clientType; }
    void setClientType(Torrent::Client::ClientType type) { m_clientType = type; }

    void setMainModel(MainModel* model) { m_mainModel = model; }
    MainModel* mainModel() const { return m_mainModel; }
    // Null until the built-in client was first enabled and its engine is ready
    // (torrentClientEnabled() tells when).
    TorrentClient* torrentClient() const;

    Core::TorrentsTableModel* torrentsTableModel() const { return m_torrentsTable; }
    Core::TorrentInfoTableModel* infoTableModel() const { return m_infoTable; }
    Core::TorrentFilesTableModel* filesTableModel() const { return m_filesTable; }
    Core::TorrentPeersTableModel* peersTableModel() const { return m_peersTable; }
    Core::TorrentTrackersTableModel* trackersTableModel() const { return m_trackersTable; }

    // Ends every running process of the given clients without waiting for them: the
    // interrupt signal first, then the termination signal (ClientStopper).
    // torrentClientsEnded() follows from the event loop; a client still listed at the end is
    // also reported through clientError(). A new call abandons the one under way.
    void endTorrentClients(const QList<Torrent::Client::ClientType>& types);
    // The text of the last client that would not stop, for a message that must outlast the
    // tray's (the program quits next).
    QString lastTerminateError() const { return m_lastTerminateError; }
    // What the user is told of clients that would not end: their names, comma-separated.
    static QString doesNotStopText(const QString& clientNames);
    // Reads the process list without waiting for it: unsupportedClientsListed() follows from
    // the event loop. A listing still running is abandoned for the new one.
    void listUnsupportedClients();
    const Probes& probes() const { return m_probes; }
    // Starts the launcher, which waits for this program and the given clients to end and
    // then starts the program again, and quits the event loop.
    void restartApp(const QList<Torrent::Client::ClientType>& types);
    // Fetches the client's installer from the update server; progress, end and errors come
    // as signals.
    void downloadClient(Torrent::Client::ClientType type);
    // Opens the downloaded installer with the desktop's opener; true when it answered 0.
    bool installClient(Torrent::Client::ClientType type);
    void disableTorrentClient();
    // Whether the built-in client's tables and status row are on the screen (they are
    // assumed to be until told otherwise). Shown again, they are refreshed at once.
    void setTablesShown(bool shown);
    bool tablesShown() const { return m_tablesShown; }
    // The kill switch: while not allowed, the built-in engine is paused session-wide and
    // nothing of it may leave the machine; allowed again once the connection is verified.
    // Not allowed from the start. The engine runs while it is both enabled
    // (enableTorrentClient) and allowed; allowing it again hands it the proxy endpoint of
    // that moment.
    void setEngineAllowed(bool allowed);
    bool isEngineAllowed() const { return m_engineAllowed; }

    // The built-in client's operations; all do nothing (or answer false) without it.
    void openTorrentFile(const QString& file, const QString& folder);
    void addMagnetUri(const QString& uri, const QString& folder);
    void removeTorrent(int pos);
    void startStopTorrent(int pos);
    void setCurrentPos(int pos) { m_currentPos = pos; }
    int currentPos() const { return m_currentPos; }
    bool torrentActive(int pos) const;
    bool currentTorrentActive() const;
    bool isNewTorrentFile(const QString& file) const;

    // Where an installer of `type` is stored once downloaded.
    QString installerPath(Torrent::Client::ClientType type) const;
    // A private folder of this model's own (Util::PrivateTempDir), made when first asked for
    // and removed with the model; empty when it cannot be made.
    QString downloadDirPath() const;

    TorrentProxyEndpoint torrentProxyEndpoint() const override;

signals:
    void downloadProgressChanged(qint64 done, qint64 total);
    void downloadErrorOccurred(const QString& error);
    void downloadFinished();
    void checkFileAssociations();
    void removeFileAssociations();
    void updateStats(int downloadRate, int uploadRate, qint64 totalDownload, qint64 totalUpload);
    void torrentMessage(const QString& msg);
    // The built-in client runs (again) and takes torrents.
    void torrentClientEnabled();
    // The kill switch changed (see setEngineAllowed).
    void engineAllowedChanged(bool allowed);
    // The built-in engine's view of the address at which the swarm sees this machine changed
    // (see TorrentClient::swarmAddressReported).
    void swarmAddressReported(const QString& address, MvpCore::SwarmAddressJudge::Source source);
    // restartApp() is under way: the program ends now and starts again.
    void applicationRestarting();
    // Something the user must know that did not go as asked (a client that will not stop).
    void clientError(const QString& text);
    // The torrent clients running at listUnsupportedClients() that cannot use a proxy (see
    // UnsupportedClients); none when the process list could not be read.
    void unsupportedClientsListed(const QStringList& names);
    // endTorrentClients() is over: whether none of the clients runs any more.
    void torrentClientsEnded(bool allStopped);

public slots:
    void downloadFile();
    void emitDownloadFinished();
    void errorOccurred();
    // Shows the engine's latest statuses and figures in the tables and the status row.
    void updateTorrentStats();
    void enableTorrentClient();

private:
    // Asks the engine for fresh statistics; they are shown when they arrive.
    void requestStatistics();
    // The engine announced itself: it gets the state of this moment, the waiting torrents go in.
    void takeReadyEngine();
    void applyEngineState();
    void refuseDownload();
    QString installerFolder(Torrent::Client::ClientType type) const;
    static QString installerName(Torrent::Client::ClientType type);

    Probes m_probes;
    QString m_lastTerminateError;
    // The clients being ended and their helpers, which list their processes.
    std::vector<std::unique_ptr<Torrent::Client::ClientHelper>> m_endingHelpers;
    std::unique_ptr<Torrent::Client::ClientStopper> m_ending;
    quint64 m_endingSerial = 0;
    Sys::ProcessListing* m_processListing = nullptr;
    DialogTorrentQuestions m_questions;
    QList<ClientEntry> m_clients;
    Torrent::Client::ClientType m_clientType = Torrent::Client::UndefinedClient;

    mutable Util::PrivateTempDir m_downloadDir{QStringLiteral("corvalis-download-")};
    QPointer<Network::FtpGetter> m_ftpGetter;
    Torrent::Client::ClientType m_downloadType = Torrent::Client::UndefinedClient;
    int m_downloadStage = 1;

    TorrentClient* m_torrentClient = nullptr;
    MainModel* m_mainModel = nullptr;
    Core::TorrentsTableModel* m_torrentsTable = nullptr;
    Core::TorrentInfoTableModel* m_infoTable = nullptr;
    Core::TorrentFilesTableModel* m_filesTable = nullptr;
    Core::TorrentPeersTableModel* m_peersTable = nullptr;
    Core::TorrentTrackersTableModel* m_trackersTable = nullptr;
    int m_currentPos = -1;
    bool m_engineEnabled = false;
    bool m_engineAllowed = false;
    bool m_tablesShown = true;
    // Keeps a refresh of the statistics and the removal of a torrent apart.
    QMutex m_mutex;
    Core::Ticker* m_statisticsTicker = nullptr;
};

} // namespace MvpCore
