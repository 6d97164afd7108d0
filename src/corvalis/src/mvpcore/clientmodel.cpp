#include "mvpcore/clientmodel.h"

#include "common/applauncher.h"
#include "common/ftpgetter.h"
#include "common/platform.h"
#include "core/applicationsettings.h"
#include "core/global.h"
#include "core/timerticker.h"
#include "core/usersettings.h"
#include "mvpcore/hollowwayadapter.h"
#include "mvpcore/mainmodel.h"
#include "mvpcore/torrentclient/models/torrentfilestablemodel.h"
#include "mvpcore/torrentclient/models/torrentinfotablemodel.h"
#include "mvpcore/torrentclient/models/torrentpeerstablemodel.h"
#include "mvpcore/torrentclient/models/torrentstablemodel.h"
#include "mvpcore/torrentclient/models/torrenttrackerstablemodel.h"
#include "mvpcore/torrentclient/torrentclient.h"
#include "sys/memoryprober.h"
#include "sys/processlisting.h"
#include "sys/processprober.h"
#include "torrent/client/clientcreator.h"
#include "torrent/client/clienthelper.h"
#include "torrent/client/clientstopper.h"
#include "torrent/client/clientconfig.h"
#include "torrent/client/clientprober.h"
#include "torrent/client/settingscheck.h"
#include "torrent/client/unsupportedclients.h"

#include <QCoreApplication>
#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMutexLocker>
#include <QProcess>

#include <libtorrent/torrent_status.hpp>

#include <memory>
#include <utility>

namespace MvpCore {

using Torrent::Client::ClientType;

namespace {

constexpr char NullFile[] = "null.txt";
constexpr char QvRootDir[] = "/qv";
constexpr char ClientsRemoteDir[] = "/qv/client/";

// How the process list shows this program: its whole command line, which is what the
// launcher compares. Read from the same list that every other name comes from.
QString listedOwnName()
{
    Sys::ProcessProber prober;
    const int pid = int(QCoreApplication::applicationPid());
    if (prober.refreshProcessList() && prober.processes().contains(pid))
        return prober.processes().value(pid);
    qWarning().noquote() << "Unable to find this program in the process list:"
                         << prober.errorString() << "; using its arguments";
    return QCoreApplication::arguments().join(QLatin1Char(' '));
}

// A helper made and initialised for one client, as the process operations need it.
std::unique_ptr<Torrent::Client::ClientHelper> readyHelper(ClientType type,
                                                           const Torrent::Client::ClientPlaces& places)
{
    std::unique_ptr<Torrent::Client::ClientHelper> helper =
        Torrent::Client::ClientCreator::createClientHelper(type, places);
    // A client without its settings file still has a process name worth knowing; init()
    // reports that case, and its answer alone decides nothing here.
    if (helper)
        helper->init();
    return helper;
}

} // namespace

ClientModel::Probes ClientModel::Probes::system()
{
    Probes probes;
    probes.appConfigDirPath = Core::Global().appConfigDirPath();
    probes.executablePath = QCoreApplication::applicationFilePath();
    probes.ownProcessName = listedOwnName;
    probes.startLauncher = &Common::AppLauncher::start;
    probes.quitApplication = [] { QCoreApplication::quit(); };
    probes.openerProgram = QString::fromLatin1(Platform::openerCommand);
    probes.ftpParams = CommonGlobal::ftpParams();
    probes.createSettingsCheck = [](const Torrent::Client::ClientConfig& config) {
        return config.createSettingsCheck();
    };
    return probes;
}

ClientModel::ClientModel(IDialogs* dialogs, QObject* parent)
    : ClientModel(dialogs, Probes::system(), parent)
{
}

ClientModel::ClientModel(IDialogs* dialogs, Probes probes, QObject* parent)
    : QObject(parent)
    , m_probes(std::move(probes))
    , m_questions(dialogs)
{
    const Torrent::Client::ClientProber prober(m_probes.places());
    for (const Torrent::Client::ClientProber::InstalledClient& client : prober.installedClients())
        m_clients << ClientEntry{client.first, Torrent::Client::clientNameString(client.first), client.second};

    if (Core::ApplicationSettings::instance()->generalParams().useBuiltinClient)
        QTimer::singleShot(builtinClientStartDelayMs, this, &ClientModel::enableTorrentClient);

    m_torrentsTable = new Core::TorrentsTableModel(this);
    m_infoTable = new Core::TorrentInfoTableModel(this);
    m_filesTable = new Core::TorrentFilesTableModel(this);
    m_peersTable = new Core::TorrentPeersTableModel(this);
    m_trackersTable = new Core::TorrentTrackersTableModel(this);

    m_statisticsTicker = m_probes.createStatisticsTicker ? m_probes.createStatisticsTicker()
                                                         : new Core::TimerTicker(statisticsIntervalMs);
    m_statisticsTicker->setParent(this);
    connect(m_statisticsTicker, &Core::Ticker::ticked, this, &ClientModel::requestStatistics);
    m_statisticsTicker->start();
}

ClientModel::~ClientModel()
{
    m_statisticsTicker->stop();
    // The tables keep a pointer to the client: they go first, then the client's worker ends.
    delete m_torrentsTable;
    delete m_infoTable;
    delete m_filesTable;
    delete m_peersTable;
    delete m_trackersTable;
    delete m_torrentClient;
    delete m_ftpGetter;
}

QList<ClientType> ClientModel::clientTypeList() const
{
    QList<ClientType> types;
    for (const ClientEntry& entry : m_clients)
        types << entry.type;
    return types;
}

void ClientModel::endTorrentClients(const QList<ClientType>& types)
{
    m_ending.reset();
    m_endingHelpers.clear();
    QList<Torrent::Client::ClientHelper*> helpers;
    for (const ClientType type : types) {
        if (type == Torrent::Client::UndefinedClient)
            continue;
        std::unique_ptr<Torrent::Client::ClientHelper> helper = readyHelper(type, m_probes.places());
        if (!helper || helper->processName().isEmpty())
            continue;
        helpers << helper.get();
        m_endingHelpers.push_back(std::move(helper));
    }
    Torrent::Client::ClientStopper::Timing timing;
    timing.pollMs = m_probes.terminatePollMs;
    timing.interruptWaitMs = m_probes.terminateWaitMs;
    timing.terminateWaitMs = m_probes.terminateWaitMs;
    m_ending = std::make_unique<Torrent::Client::ClientStopper>(helpers, timing);
    // Queued: whoever hears of the end may start another ending, which replaces this stopper;
    // it must not be deleted in its own signal.
    const quint64 serial = ++m_endingSerial;
    connect(m_ending.get(), &Torrent::Client::ClientStopper::finished, this, [this, serial](bool stopped) {
        if (serial != m_endingSerial)
            return;
        if (!stopped) {
            QStringList names;
            for (const auto& helper : m_endingHelpers)
                if (!helper->runningPids().isEmpty())
                    names << helper->clientName();
            qWarning().noquote() << "Torrent client did not stop:" << names.join(QStringLiteral(", "));
            m_lastTerminateError = doesNotStopText(names.join(QStringLiteral("\", \"")));
            emit clientError(m_lastTerminateError);
        }
        emit torrentClientsEnded(stopped);
    }, Qt::QueuedConnection);
    m_ending->start();
}

QString ClientModel::doesNotStopText(const QString& clientNames)
{
    return tr("Torrent client \"%1\" does not stop; please quit it yourself").arg(clientNames);
}

void ClientModel::listUnsupportedClients()
{
    if (!m_processListing) {
        m_processListing = new Sys::ProcessListing(this);
        connect(m_processListing, &Sys::ProcessListing::finished, this, [this](bool ok) {
            if (!ok)
                qWarning().noquote() << "Process list not read:" << m_processListing->result().errorString();
            emit unsupportedClientsListed(ok ? Torrent::Client::UnsupportedClients::running(m_processListing->result())
                                             : QStringList());
        });
    }
    m_processListing->start();
}

void ClientModel::restartApp(const QList<ClientType>& types)
{
    QStringList names{m_probes.ownProcessName()};
    for (const ClientType type : types) {
        if (type == Torrent::Client::UndefinedClient)
            continue;
        const std::unique_ptr<Torrent::Client::ClientHelper> helper = readyHelper(type, m_probes.places());
        if (helper && !helper->processName().isEmpty())
            names << helper->processName();
    }
    emit applicationRestarting();
    // The program quits either way: the user asked for a restart, and a failed start of the
    // launcher leaves nothing better to do than to end as asked.
    if (!m_probes.startLauncher(names, m_probes.executablePath, QStringList()))
        qWarning().noquote() << "Unable to start the launcher to restart" << m_probes.executablePath;
    m_probes.quitApplication();
}

QString ClientModel::downloadDirPath() const
{
    // The installer found here is run: a shared folder of a fixed name would let another
    // local user put one of theirs in its place.
    if (!m_downloadDir.isValid() && !m_downloadDir.create())
        qWarning().noquote() << m_downloadDir.errorString();
    return m_downloadDir.path();
}

QString ClientModel::installerFolder(ClientType type) const
{
    const QString base = downloadDirPath();
    if (base.isEmpty())
        return QString();
    return base + QStringLiteral("/clients/") + Torrent::Client::clientNameString(type).toLower();
}

QString ClientModel::installerName(ClientType type)
{
    return Torrent::Client::clientNameString(type).toLower() + QLatin1String(Platform::installerSuffix);
}

QString ClientModel::installerPath(ClientType type) const
{
    const QString folder = installerFolder(type);
    return folder.isEmpty() ? QString() : folder + QLatin1Char('/') + installerName(type);
}

void ClientModel::downloadClient(ClientType type)
{
    delete m_ftpGetter;
    m_ftpGetter = new Network::FtpGetter(this);
    if (!downloadDirPath().isEmpty()) {
        QFile::remove(downloadDirPath() + QLatin1Char('/') + QLatin1String(NullFile));
        QFile::remove(installerPath(type));
    }
    m_downloadType = type;
    m_downloadStage = 1;
    if (!m_ftpGetter->setDownloadDir(downloadDirPath())) {
        refuseDownload();
        return;
    }
    connect(m_ftpGetter, &Network::FtpGetter::fileRetrieved, this, &ClientModel::downloadFile);
    connect(m_ftpGetter, &Network::FtpGetter::errorOccurred, this, &ClientModel::errorOccurred);
    m_ftpGetter->open(m_probes.ftpParams);
    m_ftpGetter->cd(QString::fromLatin1(QvRootDir));
    if (!m_ftpGetter->getFile(QString::fromLatin1(NullFile), QString()))
        refuseDownload();
}

void ClientModel::downloadFile()
{
    if (!m_ftpGetter)
        return;
    if (m_downloadStage == 2) {
        m_ftpGetter->close();
        return;
    }
    m_downloadStage = 2;
    if (!m_ftpGetter->setDownloadDir(installerFolder(m_downloadType))) {
        refuseDownload();
        return;
    }
    connect(m_ftpGetter, &Network::FtpGetter::progressChanged, this, &ClientModel::downloadProgressChanged);
    connect(m_ftpGetter, &Network::FtpGetter::fileRetrieved, this, &ClientModel::emitDownloadFinished);
    m_ftpGetter->cd(QString::fromLatin1(ClientsRemoteDir) + QLatin1String(Platform::updatePlatformFolder)
                    + QLatin1Char('/') + Torrent::Client::clientNameString(m_downloadType).toLower());
    if (!m_ftpGetter->getFile(installerName(m_downloadType), QString()))
        refuseDownload();
}

void ClientModel::emitDownloadFinished()
{
    emit downloadFinished();
    if (!m_ftpGetter)
        return;
    m_ftpGetter->disconnect(this);
    m_ftpGetter->close();
}

void ClientModel::errorOccurred()
{
    if (!m_ftpGetter)
        return;
    const QString text = m_ftpGetter->errorString();
    qWarning().noquote() << text;
    emit downloadErrorOccurred(text);
    m_ftpGetter->close();
}

void ClientModel::refuseDownload()
{
    // A refusal before anything was queued takes the path of a failed command.
    errorOccurred();
}

bool ClientModel::installClient(ClientType type)
{
    const QString path = installerPath(type);
    if (!QFileInfo::exists(path)) {
        qWarning().noquote() << "Attempt to run not existing installer" << QStringLiteral("\"%1\"").arg(path);
        return false;
    }
    return QProcess::execute(m_probes.openerProgram, {path}) == 0;
}

void ClientModel::enableTorrentClient()
{
    if (!m_mainModel)
        return;
    // Without the account (after a logout) nothing may download, whatever asked for it.
    const Core::UserSettings::Account account = Core::UserSettings::instance()->account();
    if (account.login.isEmpty() || account.password.isEmpty())
        return;
    if (!m_torrentClient) {
        // The session reads its proxy once. Without the tunnel the proxy is the chosen
        // server's, and linking the client enables it before a server is chosen: made then,
        // the session would stay without a proxy for good. Choosing the server enables the
        // client again.
        if (!torrentProxyEndpoint().isUsable())
            return;
        m_torrentClient = new TorrentClient(this, &m_questions, this);
        connect(m_torrentClient, &TorrentClient::ready, this, &ClientModel::takeReadyEngine);
        connect(m_torrentClient, &TorrentClient::torrentMessage, this, &ClientModel::torrentMessage,
                Qt::QueuedConnection);
        connect(m_torrentClient, &TorrentClient::swarmAddressReported, this, &ClientModel::swarmAddressReported,
                Qt::QueuedConnection);
        // A finished download's buffers are of no use any more.
        connect(m_torrentClient, &TorrentClient::torrentMessage, this, &Sys::MemoryProber::releaseFreeMemory,
                Qt::QueuedConnection);
        connect(m_torrentClient, &TorrentClient::statusesChanged, this, &ClientModel::updateTorrentStats,
                Qt::QueuedConnection);
        // The engine is made on its own thread and announces itself; until then the
        // connection and the window go on.
        m_torrentClient->start();
    }
    m_engineEnabled = true;
    applyEngineState();
    emit checkFileAssociations();
    if (torrentClient())
        emit torrentClientEnabled();
}

TorrentClient* ClientModel::torrentClient() const
{
    return m_torrentClient && m_torrentClient->hasSession() ? m_torrentClient : nullptr;
}

void ClientModel::takeReadyEngine()
{
    applyEngineState();
    updateTorrentStats();
    if (m_engineEnabled)
        emit torrentClientEnabled();
}

void ClientModel::setEngineAllowed(bool allowed)
{
    if (std::exchange(m_engineAllowed, allowed) != allowed)
        emit engineAllowedChanged(allowed);
    applyEngineState();
}

void ClientModel::disableTorrentClient()
{
    m_engineEnabled = false;
    applyEngineState();
    emit removeFileAssociations();
}

void ClientModel::setTablesShown(bool shown)
{
    if (std::exchange(m_tablesShown, shown) == shown)
        return;
    if (!shown) {
        m_statisticsTicker->stop();
        // What the page's tables and pictures took is no longer needed meanwhile.
        Sys::MemoryProber::releaseFreeMemory();
        return;
    }
    // What the engine knew last at once, and what it knows now as soon as it answers.
    updateTorrentStats();
    requestStatistics();
    m_statisticsTicker->start();
}

void ClientModel::requestStatistics()
{
    if (m_torrentClient && m_tablesShown)
        m_torrentClient->updateStatistics();
}

// The engine runs only while it is in use and the kill switch allows it. It is made paused,
// so until then nothing of it leaves the machine.
void ClientModel::applyEngineState()
{
    if (!m_torrentClient)
        return;
    if (!m_engineEnabled || !m_engineAllowed) {
        m_torrentClient->stop();
        return;
    }
    // The connection may have been made anew meanwhile: another server's proxy without the
    // tunnel, fresh credentials after a sign-in.
    m_torrentClient->setProxy(torrentProxyEndpoint());
    m_torrentClient->resume();
}

void ClientModel::updateTorrentStats()
{
    // Hidden tables catch up when they are shown again.
    if (!m_torrentClient || !m_tablesShown || !m_mutex.tryLock())
        return;
    emit updateStats(m_torrentClient->downloadRate(), m_torrentClient->uploadRate(),
                     m_torrentClient->totalDownload(), m_torrentClient->totalUpload());
    m_torrentsTable->setStatistics(m_torrentClient);
    m_infoTable->setStatistics(m_torrentClient, m_currentPos);
    m_filesTable->setStatistics(m_torrentClient, m_currentPos);
    m_peersTable->setStatistics(m_torrentClient, m_currentPos);
    m_trackersTable->setStatistics(m_torrentClient, m_currentPos);
    m_mutex.unlock();
}

void ClientModel::openTorrentFile(const QString& file, const QString& folder)
{
    if (m_torrentClient)
        m_torrentClient->openTorrentFile(file, folder);
}

void ClientModel::addMagnetUri(const QString& uri, const QString& folder)
{
    if (m_torrentClient)
        m_torrentClient->addMagnetUri(uri, folder);
}

void ClientModel::removeTorrent(int pos)
{
    m_currentPos = -1;
    // The removal asks the user first; while the box is open no refresh may run (the
    // engine's notices meanwhile find the lock taken and are shown with the next ones).
    const bool ticking = m_statisticsTicker->isActive();
    m_statisticsTicker->stop();
    {
        QMutexLocker locker(&m_mutex);
        if (m_torrentClient)
            m_torrentClient->removeTorrent(pos);
    }
    if (ticking)
        m_statisticsTicker->start();
    updateTorrentStats();
}

void ClientModel::startStopTorrent(int pos)
{
    if (m_torrentClient)
        m_torrentClient->startStopTorrent(pos);
}

bool ClientModel::torrentActive(int pos) const
{
    if (!m_torrentClient || pos < 0)
        return false;
    const QList<lt::torrent_status> torrents = m_torrentClient->getStatsValues();
    if (pos >= torrents.size())
        return false;
    return !(torrents.at(pos).flags & lt::torrent_flags::paused);
}

bool ClientModel::currentTorrentActive() const
{
    return m_currentPos >= 0 && torrentActive(m_currentPos);
}

bool ClientModel::isNewTorrentFile(const QString& file) const
{
    return m_torrentClient && m_torrentClient->isNewTorrentFile(file);
}

TorrentProxyEndpoint ClientModel::torrentProxyEndpoint() const
{
    TorrentProxyEndpoint endpoint;
    const Core::UserSettings::Account account = Core::UserSettings::instance()->account();
    endpoint.userName = account.login;
    endpoint.password = account.password;
    if (Core::ApplicationSettings::instance()->generalParams().useTunnel) {
        endpoint.host = QStringLiteral("127.0.0.1");
        endpoint.port = quint16(HollowwayAdapter::instance()->proxyPort());
    } else if (m_mainModel) {
        const MainModel::SshServerParams server = m_mainModel->sshServerParams();
        endpoint.host = server.host;
        if (server.proxyPort > 0 && server.proxyPort <= 65535)
            endpoint.port = quint16(server.proxyPort);
    }
    // Without either the endpoint is unusable, and the session stays paused.
    return endpoint;
}

} // namespace MvpCore
