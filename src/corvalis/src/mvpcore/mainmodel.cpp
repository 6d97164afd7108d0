/*
 * Coordinates the tunnel adapter with the torrent client. For an external client, startClient()
 * swaps the client's settings file to the privacy copy and records that in the torrent settings
 * store; the tunnel then starts, and processTunnelStarted() writes the proxy into that copy,
 * launches the client and starts a settings check. The built-in client is instead enabled by a
 * timer after the tunnel starts, or at once without a tunnel. m_clientHelper and m_clientConfig
 * are made together for m_clientType, and m_preparedType marks that the swap succeeded. At most
 * one ClientStopper exists, and it holds the helper's raw pointer. An event filter holds the
 * application's Quit while a client on the privacy copy is ended, so the user's file is restored
 * before the program exits.
 */
#include "mvpcore/mainmodel.h"

#include "core/applicationsettings.h"
#include "core/serviceapi.h"
#include "core/torrentsettings.h"
#include "core/usersettings.h"
#include "mvpcore/idialogs.h"
#include "mvpcore/iurlopener.h"
#include "torrent/client/clientconfig.h"
#include "torrent/client/clientcreator.h"
#include "torrent/client/clienthelper.h"
#include "torrent/client/clientstopper.h"
#include "torrent/client/settingscheck.h"

#include <QCoreApplication>
#include <QDebug>
#include <QEvent>
#include <QTimer>

namespace MvpCore {

using Torrent::Client::ClientType;
using Torrent::Client::ConfigType;

namespace {

// Error code of ClientHelper: the client's settings file does not exist yet.
constexpr int ConfigNotFoundError = 7;
// The built-in client's session starts a moment after the tunnel, once the forward is ready.
constexpr int builtinClientAfterTunnelMs = 2000;

// How long a client has for each signal, as the client model ends clients. One that does not
// run with the privacy settings must not go on: after the signals that let it save its state,
// it is killed.
Torrent::Client::ClientStopper::Timing stopTiming(const ClientModel::Probes& probes, bool killLast)
{
    // Both signal waits take the same terminateWaitMs, so each signal gets an equal wait. killLast
    // decides whether a kill follows them.
    Torrent::Client::ClientStopper::Timing timing;
    timing.pollMs = probes.terminatePollMs;
    timing.interruptWaitMs = probes.terminateWaitMs;
    timing.terminateWaitMs = probes.terminateWaitMs;
    timing.killLast = killLast;
    return timing;
}

} // namespace

// The default service API and the system probes, for the program itself.
MainModel::MainModel(IDialogs* dialogs, IUrlOpener* urlOpener, QObject* parent)
    : MainModel(dialogs, urlOpener, Core::ServiceApi(), ClientModel::Probes::system(), parent)
{
}

// dialogs and urlOpener may be null; clientEndedForQuit and openSupportPage check for that before
// use.
MainModel::MainModel(IDialogs* dialogs, IUrlOpener* urlOpener, const Core::ServiceApi& api,
                     ClientModel::Probes probes, QObject* parent)
    : QObject(parent)
    , m_dialogs(dialogs)
    , m_urlOpener(urlOpener)
    , m_api(api)
{
    // The client model gets no QObject parent; the destructor deletes it, after everything else is
    // released.
    m_clientModel = new ClientModel(dialogs, std::move(probes));
    // Every start restarts the 2000 ms wait. stopProxy() and processTunnelStopped() stop it, so a
    // tunnel that goes down within two seconds never enables the built-in client.
    m_builtinClientDelay.setSingleShot(true);
    m_builtinClientDelay.setInterval(builtinClientAfterTunnelMs);
    connect(&m_builtinClientDelay, &QTimer::timeout, m_clientModel, &ClientModel::enableTorrentClient);

    HollowwayAdapter* adapter = HollowwayAdapter::instance();
    // init() runs once, before the adapter's signals are connected; later code looks the singleton
    // up again instead of keeping this pointer.
    adapter->init();
    connect(adapter, &HollowwayAdapter::started, this, &MainModel::processTunnelStarted);
    connect(adapter, &HollowwayAdapter::stopped, this, &MainModel::processTunnelStopped);
    connect(adapter, &HollowwayAdapter::statusChanged, this, &MainModel::statusChanged);
    connect(m_clientModel, &ClientModel::checkFileAssociations, this, &MainModel::registerFileType);
    connect(m_clientModel, &ClientModel::removeFileAssociations, this, &MainModel::unregisterFileType);
    // Without this filter, eventFilter() never sees Quit and quitting is never held for the
    // client.
    if (QCoreApplication* application = QCoreApplication::instance())
        application->installEventFilter(this);
}

MainModel::~MainModel()
{
    // The check is built on the config and the stopper holds the helper's pointer, so both must go
    // before the helper and config are reset.
    m_settingsCheck.reset();
    m_stopper.reset();
    // Whatever happened before, the user's client finds its own settings again; but a client
    // still running would write the privacy copy's settings over them as it exits. The one
    // this run started ends first; one that would not end at quit keeps the privacy copy.
    const ConfigType current = Core::TorrentSettings::instance()->clientParams(m_clientType).configType;
    // endOwnProcess() ends the process this run started. The user's file is put back only when no
    // pid is left; otherwise the store keeps saying the privacy copy is in place.
    if (m_clientHelper && current == Torrent::Client::PrivacyConfig && !m_keepPrivacyCopy) {
        m_clientHelper->endOwnProcess();
        if (m_clientHelper->runningPids().isEmpty())
            giveUserConfigBack();
        else
            qWarning().noquote() << "The torrent client still runs; its own settings stay saved until it has ended:"
                                 << m_clientHelper->clientName();
    }
    m_clientHelper.reset();
    m_clientConfig.reset();
    // The adapter is freed only after the client objects; the client model goes last.
    HollowwayAdapter::freeInstance();
    delete m_clientModel;
}

// The swap goes from whatever type the store records. The record changes only when the swap
// succeeds, so a failed swap still reads as the privacy copy.
void MainModel::giveUserConfigBack()
{
    const ConfigType current = Core::TorrentSettings::instance()->clientParams(m_clientType).configType;
    if (m_clientHelper->setConfig(current, Torrent::Client::UserConfig))
        changeConfigType(m_clientType, Torrent::Client::UserConfig);
    else
        qWarning().noquote() << "Unable to give the torrent client its own settings back:"
                             << m_clientHelper->errorString();
}

bool MainModel::useBuiltinClient() const
{
    return Core::ApplicationSettings::instance()->generalParams().useBuiltinClient;
}

bool MainModel::useTunnel() const
{
    return Core::ApplicationSettings::instance()->generalParams().useTunnel;
}

void MainModel::setSshServerParams(const SshServerParams& params)
{
    m_serverParams = params;
    // Without the tunnel no start will come: the built-in client may go at once.
    if (useBuiltinClient() && !useTunnel()) {
        // The client model learns of this model before any enabling, here or in
        // processTunnelStarted().
        m_clientModel->setMainModel(this);
        m_clientModel->enableTorrentClient();
    }
}

// The params are kept even when the adapter refuses them. false, with the adapter's text in
// errorOccurred, keeps the callers from calling start().
bool MainModel::changeSshServerParams(const SshServerParams& params)
{
    m_serverParams = params;
    HollowwayAdapter* adapter = HollowwayAdapter::instance();
    if (!adapter->setParams(params.host, params.port, params.maxSessions, params.login,
                            params.password)) {
        emit errorOccurred(tr("Unable to set params in libhollowway: %1").arg(adapter->errorString()));
        return false;
    }
    return true;
}

// true means an ending is under way and clientEndedForStart will follow; false means the caller
// may start at once. Example: type == m_clientType == m_preparedType returns false, because that
// file is the privacy copy already. While a stopper is active, no new one is made; the signal is
// only connected to the running one.
bool MainModel::endClientBeforeStart(ClientType type)
{
    if (!m_stopper || !m_stopper->isActive()) {
        if (useBuiltinClient() || type == Torrent::Client::UndefinedClient
            || (type == m_clientType && type == m_preparedType))
            return false;
        makeClientObjects(type);
        if (!m_clientHelper || !m_clientHelper->isAppExecuted())
            return false;
        qDebug().noquote() << "Ending the torrent client before its settings are swapped:" << m_clientHelper->clientName();
        startStopper(false);
    }
    // After whatever else the ending's end does (a switch back to the user's settings first).
    connect(m_stopper.get(), &Torrent::Client::ClientStopper::finished, this, [this](bool stopped) {
        // A client that stopped reports an empty text; one that did not reports the does-not-stop
        // text for the current m_clientType.
        emit clientEndedForStart(stopped, stopped ? QString()
                                                  : ClientModel::doesNotStopText(
                                                        Torrent::Client::clientNameString(m_clientType)));
    }, Qt::QueuedConnection);
    return true;
}

void MainModel::dropStopper()
{
    // It may be the one whose end is being told right now: it goes later.
    if (m_stopper) {
        // Disconnecting this model means no slot of it runs when a cancelled ending reports.
        m_stopper->cancel();
        m_stopper->disconnect(this);
        m_stopper.release()->deleteLater();
    }
}

// Any earlier ending is cancelled and dropped, so only one stopper runs. It is given the raw
// helper pointer, so the helper must outlive it.
void MainModel::startStopper(bool killLast)
{
    dropStopper();
    m_stopper = std::make_unique<Torrent::Client::ClientStopper>(m_clientHelper.get(),
                                                                 stopTiming(m_clientModel->probes(), killLast));
    m_stopper->start();
}

// true means the built-in client is in use, or the external client now runs on the privacy copy
// and can be started. m_configType is refreshed from the store even on the built-in path. A second
// call with the same prepared type returns true without touching the file again.
bool MainModel::startClient(ClientType type)
{
    const Core::TorrentSettings::ClientParams stored = Core::TorrentSettings::instance()->clientParams(type);
    m_configType = stored.configType;
    if (useBuiltinClient())
        return true;
    // No client chosen is never one prepared already.
    if (type != Torrent::Client::UndefinedClient && type == m_clientType && type == m_preparedType)
        return true;
    // m_firstRun is read before the objects are made; startExternalClient() passes it to write().
    m_firstRun = stored.firstRun;
    makeClientObjects(type);
    // No client still replaces the objects, but it fails silently, since checkStartPossibility()
    // is not reached.
    if (type == Torrent::Client::UndefinedClient)
        return false;
    if (!checkStartPossibility())
        return false;
    // After a successful swap, the record is written at once, so the store matches the file before
    // the next step can fail.
    if (!m_clientHelper->setConfig(m_configType, Torrent::Client::PrivacyConfig)) {
        emit errorOccurred(tr("Unable to set config; %1").arg(m_clientHelper->errorString()));
        return false;
    }
    changeConfigType(m_clientType, Torrent::Client::PrivacyConfig);
    // If opening fails, the privacy file stays in place but m_preparedType stays unset, so
    // startExternalClient() refuses to launch.
    if (!m_clientConfig->open(m_clientHelper->configFilePath())) {
        emit errorOccurred(tr("Unable to open config; %1").arg(m_clientConfig->errorString()));
        return false;
    }
    m_preparedType = m_clientType;
    // Only the stored flag is cleared; m_firstRun stays true for this run's write().
    if (m_firstRun) {
        Core::TorrentSettings* settings = Core::TorrentSettings::instance();
        Core::TorrentSettings::ClientParams params = settings->clientParams(m_clientType);
        params.firstRun = false;
        settings->setClientParams(m_clientType, params);
        if (!settings->write())
            emit errorOccurred(tr("Internal error: Unable to write app config"));
    }
    return true;
}

// The same type with a helper keeps everything, including m_preparedType. Any other call drops the
// ending, remakes both objects and forgets the preparation. An init failure is reported only when
// it has a text and the client is external; the error stays in the helper for
// checkStartPossibility() to read.
void MainModel::makeClientObjects(ClientType type)
{
    if (type == m_clientType && m_clientHelper)
        return;
    // An ending under way lists the processes through the helper that goes now.
    dropStopper();
    m_clientConfig.reset();
    m_clientHelper.reset();
    m_preparedType = Torrent::Client::UndefinedClient;
    m_clientType = type;
    m_clientConfig = Torrent::Client::ClientCreator::createClientConfig(type);
    m_clientHelper = Torrent::Client::ClientCreator::createClientHelper(type, m_clientModel->probes().places());
    // A uTorrent without any settings file fails without a text; the check that follows
    // says that it is not installed.
    if (m_clientHelper && !m_clientHelper->init() && !useBuiltinClient()
        && !m_clientHelper->errorString().isEmpty())
        emit errorOccurred(m_clientHelper->errorString());
}

// The checks run in a fixed order: objects and type, missing settings file, any other helper
// error, installed, running. The first that fails emits one errorOccurred and returns false.
bool MainModel::checkStartPossibility()
{
    if (m_clientType == Torrent::Client::UndefinedClient || !m_clientHelper || !m_clientConfig) {
        emit errorOccurred(tr("Received undefined torrent client type"));
        return false;
    }
    if (m_clientHelper->error() == ConfigNotFoundError) {
        emit errorOccurred(tr("Unable to edit torrent client configuration; please start torrent "
                              "client to get initial config and then restart this application"));
        qWarning() << "checkStartPossibility() : ConfigNotFound :" << m_clientHelper->errorString();
        return false;
    }
    if (m_clientHelper->error() != 0) {
        emit errorOccurred(tr("Internal error: %1").arg(m_clientHelper->errorString()));
        return false;
    }
    if (!useBuiltinClient() && !m_clientHelper->isAppInstalled()) {
        emit errorOccurred(tr("Torrent client \"%1\" is not installed")
                               .arg(Torrent::Client::clientNameString(m_clientType)));
        return false;
    }
    // Its settings file is about to be swapped: a running client would keep the old one in
    // memory and write it back over the privacy copy (endClientBeforeStart() ends it).
    if (m_clientHelper->isAppExecuted()) {
        emit errorOccurred(tr("Torrent client \"%1\" is running; please quit it yourself")
                               .arg(Torrent::Client::clientNameString(m_clientType)));
        return false;
    }
    return true;
}

// The tunnel starts only after the client is prepared and the params are accepted; the client
// itself is launched later, by processTunnelStarted(). m_serverParams must have been set before
// this call.
bool MainModel::startClientWithSsh(ClientType type)
{
    m_configType = Core::TorrentSettings::instance()->clientParams(type).configType;
    if (!startClient(type) || !changeSshServerParams(m_serverParams))
        return false;
    HollowwayAdapter::instance()->start();
    return true;
}

// No client is prepared here, so processTunnelStarted() launches one only if an earlier
// startClient() prepared it.
bool MainModel::startProxy()
{
    if (!changeSshServerParams(m_serverParams))
        return false;
    HollowwayAdapter::instance()->start();
    return true;
}

void MainModel::stopProxy()
{
    // m_running and the pending enabling are cleared before the adapter is told to stop, as
    // processTunnelStopped() also does when the stop is reported.
    m_running = false;
    m_builtinClientDelay.stop();
    HollowwayAdapter::instance()->stop(true);
}

// The port arguments go unused; startExternalClient() asks the adapter for the proxy port. A
// failed external start returns before m_running or clientStarted are set, because its text has
// been emitted already.
void MainModel::processTunnelStarted(int /*proxyPort*/, int /*listenPort*/)
{
    if (useBuiltinClient()) {
        m_clientModel->setMainModel(this);
        m_builtinClientDelay.start();
    } else if (!startExternalClient()) {
        return;
    }
    // Remembered so that a restart of the tunnel alone does not launch the same client twice.
    m_startedClientType = m_clientType;
    m_running = true;
    emit clientStarted();
}

bool MainModel::startExternalClient()
{
    // A preparation that failed has been reported already; nothing may start on the
    // client's own settings.
    if (!m_clientHelper || !m_clientConfig || m_preparedType != m_clientType
        || m_clientType == Torrent::Client::UndefinedClient) {
        qWarning() << "No prepared torrent client to start";
        return false;
    }
    // With the tunnel, the client's SOCKS5 proxy is the local forward on the adapter's port;
    // without it, the server's host and proxy port are used directly.
    m_clientConfig->setProxyType(Torrent::Client::ClientConfig::Socks5);
    if (useTunnel()) {
        m_clientConfig->setProxyAddress(QByteArray(LocalProxyHost));
        m_clientConfig->setProxyPort(HollowwayAdapter::instance()->proxyPort());
    } else {
        m_clientConfig->setProxyAddress(m_serverParams.host.toUtf8());
        m_clientConfig->setProxyPort(m_serverParams.proxyPort);
    }
    const Core::UserSettings::Account account = Core::UserSettings::instance()->account();
    m_clientConfig->setAccount(account.login, account.password);
    // A client started on a file without the proxy would go straight to the internet.
    if (!m_clientConfig->write(m_firstRun)) {
        emit errorOccurred(tr("Unable to set config; %1").arg(m_clientConfig->errorString()));
        return false;
    }
    // Restarting the tunnel alone finds the client still running on the same settings.
    if (m_clientHelper->isAppExecuted() && m_startedClientType == m_clientType)
        return true;
    if (!m_clientHelper->execClient()) {
        emit errorOccurred(tr("Unable to execute torrent client; %1").arg(m_clientHelper->errorString()));
        return false;
    }
    // The check starts only after a launch; a client already running with the same type keeps the
    // result it had.
    startSettingsCheck();
    return true;
}

bool MainModel::isClientCheckPending() const
{
    // The pending state lasts from startSettingsCheck() until the check reports or is reset, by a
    // new start or by the quit path.
    return m_settingsCheck != nullptr;
}

void MainModel::startSettingsCheck()
{
    // Any earlier check is dropped first. When the probes give no factory or a null check, nothing
    // is verified and neither clientVerified nor clientUnsafe is emitted.
    m_settingsCheck.reset();
    if (m_clientModel->probes().createSettingsCheck)
        m_settingsCheck = m_clientModel->probes().createSettingsCheck(*m_clientConfig);
    if (!m_settingsCheck)
        return;
    connect(m_settingsCheck.get(), &Torrent::Client::SettingsCheck::verified, this,
            [this] { settingsCheckEnded(QString(), true); });
    connect(m_settingsCheck.get(), &Torrent::Client::SettingsCheck::unsafe, this,
            [this](const QString& setting) { settingsCheckEnded(setting, false); });
    m_settingsCheck->start();
}

void MainModel::settingsCheckEnded(const QString& setting, bool safe)
{
    // The check reports from its own signal: it goes once that has returned.
    Torrent::Client::SettingsCheck* check = m_settingsCheck.release();
    // The reason is read before the check is handed to deleteLater.
    const QString why = check ? check->errorString() : QString();
    if (check)
        check->deleteLater();
    if (safe) {
        qInfo().noquote() << "The torrent client runs with the privacy settings, as read back from it:"
                          << (m_clientHelper ? m_clientHelper->clientName() : QString());
        emit clientVerified();
        return;
    }
    const QString name = m_clientHelper ? m_clientHelper->clientName() : QString();
    qWarning().noquote() << "The torrent client does not run with the privacy settings:" << name
                         << (setting.isEmpty() ? why : setting);
    // startStopper(true) ends the unsafe client with a kill after the signals.
    if (m_clientHelper)
        startStopper(true);
    m_running = false;
    emit clientUnsafe(setting);
    // An empty setting means the settings could not be read back at all, so the text uses the
    // check's own reason instead of a setting name.
    if (setting.isEmpty())
        emit errorOccurred(tr("Corvalis could not read the settings of %1 back (%2) and stopped it, so that nothing "
                              "of it leaves unprotected.")
                               .arg(name, why));
    else
        emit errorOccurred(tr("%1 does not run with the privacy settings: its setting \"%2\" is not what Corvalis "
                              "set. Corvalis stopped it, so that nothing of it leaves unprotected.")
                               .arg(name, setting));
}

bool MainModel::eventFilter(QObject* watched, QEvent* event)
{
    // A Quit event is swallowed while the client is being ended. In the Open state it is held only
    // if an ending starts. In the Ready state it passes, which lets the second quit from
    // clientEndedForQuit() through.
    if (event->type() == QEvent::Quit && watched == QCoreApplication::instance()) {
        if (m_quit == QuitState::EndingClient)
            return true;
        if (m_quit == QuitState::Open && holdQuitForClient())
            return true;
    }
    return QObject::eventFilter(watched, event);
}

bool MainModel::holdQuitForClient()
{
    // The quit is held only when a helper exists, the store says privacy copy, the copy is not to
    // be kept, and a client process runs.
    if (!m_clientHelper || m_keepPrivacyCopy
        || Core::TorrentSettings::instance()->clientParams(m_clientType).configType != Torrent::Client::PrivacyConfig
        || m_clientHelper->runningPids().isEmpty())
        return false;
    qDebug().noquote() << "Ending the torrent client before quitting:" << m_clientHelper->clientName();
    m_quit = QuitState::EndingClient;
    // An unsafe report from a pending check would call startStopper(true), drop this stopper with
    // its connection, and leave the quit held forever.
    m_settingsCheck.reset();
    startStopper(false);
    connect(m_stopper.get(), &Torrent::Client::ClientStopper::finished, this, &MainModel::clientEndedForQuit);
    return true;
}

// If the client did not stop, m_keepPrivacyCopy makes the destructor leave the privacy copy and
// its record alone. The state becomes Ready before quit() is called again, so the filter lets that
// Quit pass.
void MainModel::clientEndedForQuit(bool stopped)
{
    if (stopped) {
        giveUserConfigBack();
    } else {
        m_keepPrivacyCopy = true;
        const QString text = tr("Torrent client \"%1\" does not stop; please quit it yourself. Its own settings "
                                "stay saved, and Corvalis gives them back once it has ended the client on a later "
                                "run.")
                                 .arg(m_clientHelper->clientName());
        qWarning().noquote() << text;
        if (m_dialogs)
            m_dialogs->warning(nullptr, tr("Error"), text);
    }
    m_quit = QuitState::Ready;
    QCoreApplication::quit();
}

void MainModel::processTunnelStopped()
{
    // Only the model's state is cleared; a running external client is not ended here.
    m_running = false;
    m_builtinClientDelay.stop();
    emit clientStopped();
}

void MainModel::changeConfigType(ClientType client, ConfigType config)
{
    // m_configType always follows the call. The store is written only on a change, so privacy to
    // privacy writes nothing.
    m_configType = config;
    Core::TorrentSettings* settings = Core::TorrentSettings::instance();
    Core::TorrentSettings::ClientParams params = settings->clientParams(client);
    if (params.configType == config)
        return;
    params.configType = config;
    settings->setClientParams(client, params);
    if (!settings->write())
        emit errorOccurred(tr("Unable to write new \"original config\" value into config file"));
}

void MainModel::switchClientToUserConfig()
{
    const Core::ApplicationSettings::ClientParams client =
        Core::ApplicationSettings::instance()->clientParams();
    // Only after the wizard is completed with an external client chosen; otherwise nothing
    // happens.
    if (!client.wizardCompleted || client.selectedClient == Torrent::Client::UndefinedClient)
        return;
    // Objects are made for the client saved in the settings when this model has none yet.
    if (!m_clientHelper || !m_clientConfig)
        makeClientObjects(ClientType(client.selectedClient));
    if (!m_clientHelper)
        return;
    // No start may count on the privacy copy from now on.
    m_preparedType = Torrent::Client::UndefinedClient;
    // A client that goes on running would write its privacy settings back over the user's:
    // it ends first, without the window waiting for it.
    if (m_clientHelper->isAppExecuted()) {
        // The window does not wait for this. If the client does not stop, the privacy copy stays
        // in place and only the error is emitted.
        startStopper(false);
        connect(m_stopper.get(), &Torrent::Client::ClientStopper::finished, this, [this](bool stopped) {
            if (stopped) {
                restoreUserConfig();
                return;
            }
            const QString text = ClientModel::doesNotStopText(m_clientHelper->clientName());
            qWarning().noquote() << text;
            emit errorOccurred(text);
        });
        return;
    }
    restoreUserConfig();
}

void MainModel::restoreUserConfig()
{
    const ConfigType current = Core::TorrentSettings::instance()->clientParams(m_clientType).configType;
    // m_preparedType is cleared again on success, since the file is no longer the privacy copy.
    if (m_clientHelper->setConfig(current, Torrent::Client::UserConfig)) {
        changeConfigType(m_clientType, Torrent::Client::UserConfig);
        m_preparedType = Torrent::Client::UndefinedClient;
    } else {
        emit errorOccurred(tr("Unable to set config; %1").arg(m_clientHelper->errorString()));
    }
    // The working copy is the privacy copy; writing it would replace the user's restored
    // file, so the setting stays in memory only.
    if (m_clientConfig)
        m_clientConfig->setProxyType(Torrent::Client::ClientConfig::ProxyDisabled);
}

void MainModel::openSupportPage()
{
    // A null opener opens nothing; the address carries the account's authorisation key.
    if (m_urlOpener)
        m_urlOpener->openUrl(m_api.accountPageUrl(Core::ServiceApi::AccountPage::Support,
                                                  Core::UserSettings::instance()->account().authKey));
}

void MainModel::registerFileType() {}

void MainModel::unregisterFileType() {}

} // namespace MvpCore
