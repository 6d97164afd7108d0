#include "mvpcore/mainpresenter.h"

#include "core/applicationsettings.h"
#include "core/global.h"
#include "core/servertablemodel.h"
#include "core/usersettings.h"
#include "mvpcore/clientpresenter.h"
#include "mvpcore/connectionpresenter.h"
#include "mvpcore/generalsettingsmodel.h"
#include "mvpcore/generalsettingspresenter.h"
#include "mvpcore/helpmodel.h"
#include "mvpcore/helppresenter.h"
#include "mvpcore/iconnectionview.h"
#include "mvpcore/idialogs.h"
#include "mvpcore/mainmodel.h"
#include "mvpcore/settingsresetnotice.h"
#include "mvpcore/statisticspresenter.h"
#include "util/fs.h"

#include <QAction>
#include <QActionGroup>
#include <QCoreApplication>
#include <QDebug>
#include <QFileInfo>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QTime>

namespace MvpCore {

using Core::ApplicationSettings;
using Core::UserSettings;

namespace {

ApplicationSettings* appSettings()
{
    return ApplicationSettings::instance();
}

bool hasSshCredentials()
{
    const UserSettings::Account account = UserSettings::instance()->account();
    return !account.login.isEmpty() && !account.password.isEmpty();
}

bool wizardCompleted()
{
    return appSettings()->clientParams().wizardCompleted;
}

void writeAppSettings(const char* what)
{
    if (!appSettings()->write())
        qWarning() << "Unable to save" << what << ":" << appSettings()->errorString();
}

} // namespace

MainPresenter::Dependencies MainPresenter::Dependencies::system(IDialogs* dialogs, IUrlOpener* urlOpener)
{
    Dependencies deps;
    deps.dialogs = dialogs;
    deps.urlOpener = urlOpener;
    deps.arguments = QCoreApplication::arguments();
    deps.clock = [] { return QDateTime::currentDateTime(); };
    deps.connectionProbes = ConnectionModel::Probes::system();
    deps.clientProbes = ClientModel::Probes::system();
    return deps;
}

MainPresenter::MainPresenter(IMainView* view, IDialogs* dialogs, IUrlOpener* urlOpener, QObject* parent)
    : MainPresenter(view, Dependencies::system(dialogs, urlOpener), parent)
{
}

MainPresenter::MainPresenter(IMainView* view, Dependencies dependencies, QObject* parent)
    : QObject(parent)
    , m_view(view)
    , m_deps(std::move(dependencies))
    , m_network(new QNetworkAccessManager(this))
{
    const auto singleShot = [this](const char* name) {
        auto* timer = new QTimer(this);
        timer->setSingleShot(true);
        timer->setObjectName(QLatin1String(name));
        return timer;
    };
    m_serverListTimer = singleShot("serverListTimer");
    connect(m_serverListTimer, &QTimer::timeout, this, &MainPresenter::getServersList);
    m_accountTimer = singleShot("accountTimer");
    connect(m_accountTimer, &QTimer::timeout, this, &MainPresenter::getAccountInfo);
    m_dailyCheckTimer = singleShot("dailyCheckTimer");
    connect(m_dailyCheckTimer, &QTimer::timeout, this, &MainPresenter::checkUpdatesSilent);

    // 1. The model; it is deleted with this presenter, after the pages' presenters.
    m_model = new MainModel(m_deps.dialogs, m_deps.urlOpener, m_deps.serviceApi, m_deps.clientProbes);
    // 2.
    getServersList();
    // 3. and 4.
    createPresenters();
    // 5.
    connectModelView();
    connect(m_model, &MainModel::statusChanged, this, &MainPresenter::changeStatus);
    connect(m_model, &MainModel::clientStarted, this, &MainPresenter::processStartClient);
    connect(m_model, &MainModel::clientStopped, this, &MainPresenter::processRestartClient);
    connect(m_model, &MainModel::errorOccurred, this, &MainPresenter::processError);
    // 6.
    m_view->setAskBeforeQuit(appSettings()->miscParams().closeDialogAlwaysAsk);
    m_view->setAppName(Core::Global().appName());
    // 7.
    createConnectionPoints();
    updateView();
    // 8. to 14.
    greetOnFirstRun();
    if (const QString reset = SettingsResetNotice::text(appSettings()->resetKeys()); !reset.isEmpty())
        showTrayMessage(SettingsResetNotice::title(), reset, IMainView::Warning);
    processServerSelection();
    m_serverRefreshTimer = new QTimer;
    connect(m_serverRefreshTimer, &QTimer::timeout, this, &MainPresenter::refreshServerTable);
    m_serverRefreshTimer->start(serverRefreshIntervalMs);
    showUpdateMessage();
    checkUpdates();
    removeBackup();
    checkFirstRunWizard();
}

MainPresenter::~MainPresenter()
{
    m_model->stopProxy();
    delete m_autoStartTimer;
    delete m_serverRefreshTimer;
    delete m_statisticsPresenter;
    delete m_helpPresenter;
    delete m_generalSettingsPresenter;
    delete m_connectionPresenter;
    delete m_clientPresenter;
    delete m_connectionPoints;
    delete m_model;
}

void MainPresenter::createPresenters()
{
    ClientModel* clientModel = m_model->clientModel();
    m_clientPresenter = new ClientPresenter(m_view->clientView(), clientModel, m_deps.dialogs);
    connect(this, &MainPresenter::openTorrent, m_clientPresenter, &ClientPresenter::openTorrent);
    connect(this, &MainPresenter::addMagnetUri, m_clientPresenter, &ClientPresenter::openMagnetUri);
    connect(m_clientPresenter, &ClientPresenter::showWindow, this, &MainPresenter::showWindow);
    connect(m_clientPresenter, &ClientPresenter::builtInClientSelected, this,
            &MainPresenter::checkTunnelForBuiltInClient);
    connect(m_clientPresenter, &ClientPresenter::unlinkClient, this, &MainPresenter::processUnlinkClient);
    connect(clientModel, &ClientModel::torrentMessage, this, &MainPresenter::processMessage);
    connect(clientModel, &ClientModel::clientError, this, &MainPresenter::processError);

    m_connectionPresenter = new ConnectionPresenter(m_view->connectionView(), clientModel,
                                                    m_deps.dialogs, m_deps.connectionProbes);
    connect(m_connectionPresenter, &ConnectionPresenter::errorOccurred, this, &MainPresenter::processError);
    connect(m_connectionPresenter, &ConnectionPresenter::messageSent, this, &MainPresenter::processMessage);

    m_generalSettingsPresenter = new GeneralSettingsPresenter(m_view->generalSettingsView(), m_deps.arguments);
    connect(m_generalSettingsPresenter, &GeneralSettingsPresenter::messageSended, this,
            &MainPresenter::processMessage);

    m_helpPresenter = new HelpPresenter(m_view->helpView(), m_deps.dialogs, m_deps.urlOpener,
                                        m_deps.serviceApi);
    connect(m_helpPresenter, &HelpPresenter::messageSended, this, &MainPresenter::processMessage);

    m_statisticsPresenter = new StatisticsPresenter(m_view->statisticsView());

    m_presenters.insert(IMainView::ConnectionInlay, m_connectionPresenter);
    m_presenters.insert(IMainView::ClientInlay, m_clientPresenter);
    m_presenters.insert(IMainView::StatisticsInlay, m_statisticsPresenter);
    m_presenters.insert(IMainView::HelpInlay, m_helpPresenter);
}

void MainPresenter::connectModelView()
{
    MainViewSignals* view = m_view->viewSignals();
    connect(view, &MainViewSignals::supportTriggered, this, &MainPresenter::processSupportAction);
    connect(view, &MainViewSignals::okTriggered, this, &MainPresenter::processOkAction);
    // The window's own Apply and Cancel do what the connection page's buttons do.
    connect(view, &MainViewSignals::applyTriggered, this, &MainPresenter::processApplyAction);
    connect(view, &MainViewSignals::cancelTriggered, this, &MainPresenter::processCancelAction);
    connect(view, &MainViewSignals::closeDialogAlwaysAskChanged, this, &MainPresenter::processCloseDialogChanged);
    connect(view, &MainViewSignals::userAccountUpdated, this, &MainPresenter::processUserAccountUpdate);
    connect(view, &MainViewSignals::encModeChanged, this, &MainPresenter::processEncMode);
    connect(m_connectionPresenter, &ConnectionPresenter::cancelPressed, this, &MainPresenter::processCancelAction);
    connect(m_connectionPresenter, &ConnectionPresenter::applyPressed, this, &MainPresenter::processApplyAction);
    connect(m_connectionPresenter->model(), &ConnectionModel::serverStatus, this,
            &MainPresenter::processServerStatus);
}

void MainPresenter::createConnectionPoints()
{
    m_connectionPoints = new QActionGroup(this);
    m_connectionPoints->setExclusive(true);
    connect(m_connectionPoints, &QActionGroup::triggered, this,
            qOverload<QAction*>(&MainPresenter::processActionTriggered));
    const Core::ServerTableModel* table = m_connectionPresenter->model()->serverTableModel();
    for (int row = 0; row < table->rowCount(); ++row) {
        auto* action = new QAction(table->at(row).name, m_connectionPoints);
        action->setCheckable(true);
        m_view->addConnectionPoint(action);
    }
}

void MainPresenter::greetOnFirstRun()
{
    ApplicationSettings::MiscParams misc = appSettings()->miscParams();
    if (misc.firstRun && appSettings()->generalParams().showTrayNotifications)
        showTrayMessage(tr("Welcome"), tr("Corvalis software has been installed successfully!"),
                        IMainView::Information);
    if (!misc.firstRun)
        return;
    misc.firstRun = false;
    appSettings()->setMiscParams(misc);
    writeAppSettings("the first run");
}

void MainPresenter::showUpdateMessage()
{
    const QStringList& args = m_deps.arguments;
    if (appSettings()->generalParams().showTrayNotifications && args.size() == 3
        && args.at(1) == QLatin1String("-u"))
        showTrayMessage(tr("Notification"), tr("Corvalis updated to version %1").arg(args.at(2)),
                        IMainView::Information);
}

int MainPresenter::minutesUntilDailyCheck(const QTime& now)
{
    int minutes = dailyCheckMinuteOfDay - (now.hour() * 60 + now.minute());
    if (minutes <= 0)
        minutes += 24 * 60;
    return minutes;
}

void MainPresenter::scheduleDailyCheck()
{
    if (m_generalSettingsPresenter->model()->updateMode() == GeneralSettingsModel::DisableUpdate)
        return;
    m_dailyCheckTimer->start(minutesUntilDailyCheck(m_deps.clock().time()) * 60000);
}

void MainPresenter::checkUpdates()
{
    scheduleDailyCheck();
    // Started by the updater without an update: it has just checked.
    const QStringList& args = m_deps.arguments;
    if (args.size() == 2 && args.at(1) == QLatin1String("-wu"))
        return;
    m_helpPresenter->model()->updateApp(true);
}

void MainPresenter::checkUpdatesSilent()
{
    scheduleDailyCheck();
    m_helpPresenter->model()->updateApp(true);
}

void MainPresenter::removeBackup()
{
    const QString backup = Core::Global().backupDirPath();
    if (QFileInfo(backup).isDir() && !Util::Fs::rmrf(backup))
        qWarning() << "Unable to remove the backup folder" << backup;
}

void MainPresenter::checkFirstRunWizard()
{
    const bool credentials = hasSshCredentials();
    const bool wizardDone = wizardCompleted();
    const bool pagesEnabled = credentials && wizardDone;
    m_view->setInlayEnabled(IMainView::ConnectionInlay, pagesEnabled);
    m_view->setInlayEnabled(IMainView::HelpInlay, pagesEnabled);
    m_view->setInlayEnabled(IMainView::ClientInlay, credentials);
    if (!credentials) {
        m_view->show();
        m_view->setCurrentInlay(IMainView::ClientInlay);
    } else if (!wizardDone) {
        m_view->show();
        m_view->setCurrentInlay(IMainView::ClientInlay);
        getAccountInfo();
    } else if (m_selectingServer) {
        // The user is picking the server for this start: the connection page stays in front.
        m_view->setCurrentInlay(IMainView::ConnectionInlay);
        m_view->show();
    } else if (appSettings()->generalParams().useBuiltinClient) {
        m_view->setCurrentInlay(IMainView::ClientInlay);
        m_view->show();
    } else {
        m_view->setCurrentInlay(IMainView::StatisticsInlay);
    }
}

void MainPresenter::processServerSelection()
{
    const UserSettings::Account account = UserSettings::instance()->account();
    if (!hasSshCredentials() || account.qvLogin.isEmpty() || account.qvPassword.isEmpty()
        || !wizardCompleted())
        return;
    ConnectionModel* connection = m_connectionPresenter->model();
    switch (connection->serverSelection()) {
    case ConnectionModel::AskAtStartup: {
        m_selectingServer = true;
        IConnectionView* page = m_view->connectionView();
        page->setProxyStarted(false);
        m_connectionPresenter->setSelectingServer();
        page->enableServerCombobox();
        m_view->setCurrentInlay(IMainView::ConnectionInlay);
        m_view->show();
        return;
    }
    case ConnectionModel::Manual: {
        const int row = appSettings()->connectionParams().serverRow;
        if (row < 0) {
            qWarning() << "Invalid server row index";
            return;
        }
        startClient(row);
        return;
    }
    default:
        m_autoStartPending = true;
        if (!m_autoStartTimer) {
            m_autoStartTimer = new QTimer;
            connect(m_autoStartTimer, &QTimer::timeout, this, &MainPresenter::tryAutoStart);
        }
        m_autoStartTimer->start(autoStartIntervalMs);
        // Latencies measured earlier (at the program's start, before a sign-in or the
        // wizard) choose the server now; the ticks only wait for measurements still out.
        tryAutoStart();
        return;
    }
}

void MainPresenter::tryAutoStart()
{
    if (!m_autoStartPending)
        return;
    const ConnectionModel* connection = m_connectionPresenter->model();
    const Core::ServerTableModel* table = connection->serverTableModel();
    // A latency of -1 is a server still being measured, or one that did not answer. Nothing
    // starts while a measurement may still come in; once none can, the fastest of the servers
    // that answered is chosen, so one unreachable server cannot hold the start back for ever.
    const bool measuring = connection->hasPendingMeasurements();
    int chosen = -1;
    for (int row = 0; row < table->rowCount(); ++row) {
        const int lag = table->at(row).lag;
        if (lag < 0) {
            if (measuring)
                return;
            continue;
        }
        if (chosen < 0 || lag < table->at(chosen).lag)
            chosen = row;
    }
    if (chosen < 0)
        return;
    m_autoStartPending = false;
    m_autoStartTimer->stop();
    startClient(chosen);
}

bool MainPresenter::startClient(int row)
{
    if (row < 0) {
        qWarning().noquote() << "MainPresenter::startClient() : Invalid server row" << row;
        return false;
    }
    const Core::ServerTableModel* table = m_connectionPresenter->model()->serverTableModel();
    if (row >= table->rowCount()) {
        qWarning().noquote() << "MainPresenter::startClient() : Invalid server row" << row;
        return false;
    }
    ApplicationSettings::ConnectionParams connection = appSettings()->connectionParams();
    if (row != connection.serverRow) {
        connection.serverRow = row;
        appSettings()->setConnectionParams(connection);
        writeAppSettings("the server row");
    }
    const Core::ServerTableModel::ServerInfo server = table->at(row);
    MainModel::SshServerParams params;
    params.host = server.host;
    params.port = server.port;
    params.proxyPort = server.proxyPort;
    params.maxSessions = server.maxSessions;
    params.login = server.login;
    params.password = server.password;
    if (params.login.isEmpty() || params.password.isEmpty()) {
        const UserSettings::Account account = UserSettings::instance()->account();
        params.login = account.login;
        params.password = account.password;
    }
    m_model->setSshServerParams(params);
    if (wizardCompleted()) {
        const Torrent::Client::ClientType type = m_model->clientModel()->clientType();
        if (appSettings()->generalParams().useTunnel) {
            m_model->startClientWithSsh(type);
        } else {
            // No tunnel: the client goes straight to the server's own proxy.
            m_model->startClient(type);
            m_model->processTunnelStarted(0, 0);
        }
        setCheckedAction(row);
    }
    getAccountInfo();
    return true;
}

void MainPresenter::changeStatus(HollowwayAdapter::Status status)
{
    m_view->setStatus(status);
    const ApplicationSettings::GeneralParams general = appSettings()->generalParams();
    if (!general.showTrayNotifications)
        return;
    switch (status) {
    case HollowwayAdapter::Connected:
        showTrayMessage(tr("Connection established"),
                        tr("Corvalis has connected to the server successfully!"), IMainView::Information);
        break;
    case HollowwayAdapter::Connecting:
        showTrayMessage(tr("Connecting..."), tr("Corvalis is connecting to the server..."),
                        IMainView::Information);
        break;
    case HollowwayAdapter::Disconnected:
        if (general.showConnectionErrors)
            showTrayMessage(tr("Connection closed"), tr("Corvalis disconnected from the server."),
                            IMainView::Information);
        break;
    default:
        break;
    }
}

void MainPresenter::processServerStatus(bool pinged)
{
    m_view->setStatus(pinged ? HollowwayAdapter::Connected : HollowwayAdapter::Disconnected);
}

void MainPresenter::showTrayMessage(const QString& title, const QString& text, IMainView::MessageIcon icon)
{
    m_view->showTrayMessage(title, text, icon, trayMessageMs);
}

void MainPresenter::processError(const QString& error)
{
    if (appSettings()->generalParams().showTrayNotifications)
        showTrayMessage(tr("Error"), error, IMainView::Critical);
    qWarning() << error;
}

void MainPresenter::processMessage(const QString& text)
{
    if (appSettings()->generalParams().showTrayNotifications)
        showTrayMessage(tr("Notification"), text, IMainView::Information);
}

void MainPresenter::processStartClient()
{
    qDebug() << "Torrent client started with SSH!";
}

void MainPresenter::processRestartClient()
{
    // After a logout there is no account to connect with: the tunnel stays down and the
    // built-in client stays paused until the user logs in again.
    if (!hasSshCredentials()) {
        qDebug() << "No SSH credentials; the tunnel is not started again";
        if (appSettings()->generalParams().useBuiltinClient)
            m_model->clientModel()->disableTorrentClient();
        return;
    }
    qDebug() << "Torrent client restarted with SSH!";
    if (!m_model->startProxy())
        qDebug() << "checkManualStart() : error invoking startProxy()";
}

void MainPresenter::getServersList()
{
    QNetworkReply* reply = Core::ServiceApi::send(m_network, m_deps.serviceApi.serversRequest());
    connect(reply, &QNetworkReply::finished, this, [this, reply] { serversRequestFinished(reply); });
}

void MainPresenter::serversRequestFinished(QNetworkReply* reply)
{
    reply->deleteLater();
    // Every outcome asks again in four hours; a failure stays silent until then.
    m_serverListTimer->start(serviceRefreshIntervalMs);
    if (reply->error() != QNetworkReply::NoError) {
        qWarning() << "Server list request failed:" << reply->errorString();
        return;
    }
    const QList<UserSettings::Server> servers = Core::ServiceApi::readServers(reply);
    if (servers.isEmpty())
        return;
    UserSettings* settings = UserSettings::instance();
    settings->setServerList(servers);
    if (!settings->write())
        qWarning() << "Unable to save the server list:" << settings->errorString();
}

void MainPresenter::getAccountInfo()
{
    const UserSettings::Account account = UserSettings::instance()->account();
    if (account.qvLogin.isEmpty() || account.qvPassword.isEmpty()) {
        m_accountTimer->start(serviceRefreshIntervalMs);
        return;
    }
    const ApplicationSettings::ClientParams client = appSettings()->clientParams();
    const Core::ServiceApi::Request request = m_deps.serviceApi.accountRequest(
        account.qvLogin, account.qvPassword, appSettings()->generalParams().useTunnel,
        Core::ServiceApi::clientId(client.wizardCompleted, client.selectedClient));
    QNetworkReply* reply = Core::ServiceApi::send(m_network, request);
    connect(reply, &QNetworkReply::finished, this, [this, reply] { loginRequestFinished(reply); });
}

void MainPresenter::loginRequestFinished(QNetworkReply* reply)
{
    reply->deleteLater();
    m_accountTimer->start(serviceRefreshIntervalMs);
    if (reply->error() != QNetworkReply::NoError)
        return;
    const Core::ServiceApi::LoginReply login = Core::ServiceApi::readLogin(reply);
    if (!login.succeeded())
        return;
    if (login.subscription == QLatin1String("0"))
        m_deps.dialogs->warning(m_view->viewSignals(), tr("Warning"),
                                tr("Please activate your subscription on ") + m_deps.serviceApi.baseUrl().host());
    UserSettings* settings = UserSettings::instance();
    settings->setAuthKey(login.authKey);
    settings->setSubscriptions(login.newSubscriptionRecords());
    m_statisticsPresenter->updateView();
}

void MainPresenter::processActionTriggered(QAction* action)
{
    const int index = m_connectionPoints->actions().indexOf(action);
    if (index < 0) {
        qWarning() << "Unable to define index of QAction in QActionGroup";
        return;
    }
    processActionTriggered(index);
}

void MainPresenter::processActionTriggered(int index)
{
    ApplicationSettings::MiscParams misc = appSettings()->miscParams();
    if (misc.clientRestartDialogAlwaysAsk) {
        IDialogs::ClientRestartRequest request;
        request.parent = m_view->viewSignals();
        request.title = Core::Global().appName();
        request.clientName = Torrent::Client::clientNameString(m_model->clientType());
        request.builtinClient = appSettings()->generalParams().useBuiltinClient;
        request.alwaysAsk = true;
        const IDialogs::ClientRestartAnswer answer = m_deps.dialogs->askClientRestart(request);
        if (answer.outcome == IDialogs::ClientRestartAnswer::AlreadyOpen)
            return;
        if (answer.outcome == IDialogs::ClientRestartAnswer::Rejected) {
            // The menu shows the server in use again.
            setCheckedAction(m_view->connectionView()->currentServerRow());
            return;
        }
        if (!answer.alwaysAsk) {
            misc.clientRestartDialogAlwaysAsk = false;
            appSettings()->setMiscParams(misc);
            writeAppSettings("the restart question");
        }
    }
    m_view->setCurrentInlay(IMainView::ConnectionInlay);
    IConnectionView* page = m_view->connectionView();
    page->setServerSelection(ConnectionModel::Manual);
    page->setCurrentServerRow(index);
    m_connectionPresenter->updateModel();
    applyPages();
    m_clientPresenter->processClientSelecting();
}

void MainPresenter::applyPages()
{
    for (const IMainView::Inlay inlay :
         {IMainView::ConnectionInlay, IMainView::ClientInlay, IMainView::StatisticsInlay}) {
        updateModel(inlay);
        if (Presenter* page = presenter(inlay))
            page->serializeModel();
    }
}

void MainPresenter::processApplyAction()
{
    m_view->connectionView()->setProxyStarted(true);
    bool serverChanged = false;
    if (!m_selectingServer) {
        serverChanged = m_connectionPresenter->isServerChanged();
        if (m_connectionPresenter->isClientChanged())
            m_model->switchClientToUserConfig();
    }
    applyPages();
    checkStartAtStartup();
    if (serverChanged) {
        processActionTriggered(appSettings()->connectionParams().serverRow);
        return;
    }
    m_view->minimizeToTray();
}

void MainPresenter::checkStartAtStartup()
{
    if (!m_selectingServer)
        return;
    const int row = m_view->connectionView()->currentServerRow();
    if (row < 0) {
        qDebug() << "Wrong index in server table when starting client";
        return;
    }
    m_selectingServer = false;
    m_view->connectionView()->setServerTableEnabled(false);
    startClient(row);
}

void MainPresenter::processOkAction()
{
    processApplyAction();
    m_view->minimizeToTray();
}

void MainPresenter::processCancelAction()
{
    updateView(m_view->currentInlay());
    m_view->minimizeToTray();
}

void MainPresenter::processRandomActionToggle(bool checked)
{
    if (checked)
        processApplyAction();
}

void MainPresenter::refreshServerTable()
{
    if (m_view->isVisible() || !appSettings()->generalParams().useTunnel)
        m_connectionPresenter->model()->refreshServers();
}

void MainPresenter::processUserAccountUpdate()
{
    m_model->stopProxy();
    const bool credentials = hasSshCredentials();
    if (credentials)
        processServerSelection();
    else
        m_model->switchClientToUserConfig();
    checkFirstRunWizard();
    m_statisticsPresenter->updateView();
    if (appSettings()->generalParams().useBuiltinClient) {
        // Logged out: nothing may download without the account's tunnel.
        if (credentials)
            m_model->clientModel()->enableTorrentClient();
        else
            m_model->clientModel()->disableTorrentClient();
    }
}

void MainPresenter::processEncMode(int index)
{
    ApplicationSettings::GeneralParams general = appSettings()->generalParams();
    const bool useTunnel = index == 1;
    if (general.useTunnel == useTunnel)
        return;
    general.useTunnel = useTunnel;
    appSettings()->setGeneralParams(general);
    writeAppSettings("the encryption level");
    processActionTriggered(appSettings()->connectionParams().serverRow);
}

void MainPresenter::processCloseDialogChanged(bool isAlwaysAsk)
{
    ApplicationSettings::MiscParams misc = appSettings()->miscParams();
    if (misc.closeDialogAlwaysAsk == isAlwaysAsk)
        return;
    misc.closeDialogAlwaysAsk = isAlwaysAsk;
    appSettings()->setMiscParams(misc);
    writeAppSettings("the close question");
}

void MainPresenter::processClientRestartDialogChanged(bool isAlwaysAsk)
{
    ApplicationSettings::MiscParams misc = appSettings()->miscParams();
    if (misc.clientRestartDialogAlwaysAsk == isAlwaysAsk)
        return;
    misc.clientRestartDialogAlwaysAsk = isAlwaysAsk;
    appSettings()->setMiscParams(misc);
    writeAppSettings("the restart question");
}

void MainPresenter::processUnlinkClient()
{
    m_model->switchClientToUserConfig();
}

void MainPresenter::processSupportAction()
{
    m_model->openSupportPage();
}

void MainPresenter::showWindow()
{
    m_view->show();
}

void MainPresenter::checkTunnelForBuiltInClient()
{
    if (!m_model->isRunning())
        processServerSelection();
    m_model->clientModel()->setMainModel(m_model);
    checkFirstRunWizard();
}

void MainPresenter::setCheckedAction(int row)
{
    const QList<QAction*> actions = m_connectionPoints->actions();
    if (row < 0 || row >= actions.size()) {
        qWarning() << "setCheckedAction(): invalid index";
        return;
    }
    actions.at(row)->setChecked(true);
}

void MainPresenter::openFile(const QString& path)
{
    if (!path.isEmpty())
        emit openTorrent(path);
}

void MainPresenter::updateModel()
{
}

void MainPresenter::updateView()
{
    const int row = m_connectionPresenter->model()->currentServerRow();
    const QList<QAction*> actions = m_connectionPoints->actions();
    if (row < 0 || row >= actions.size()) {
        qWarning() << "currentPointIndex" << row << "does not exist";
        return;
    }
    actions.at(row)->setChecked(true);
}

Presenter* MainPresenter::presenter(IMainView::Inlay inlay) const
{
    return m_presenters.value(inlay, nullptr);
}

void MainPresenter::updateModel(IMainView::Inlay inlay)
{
    if (Presenter* page = presenter(inlay))
        page->updateModel();
    else
        qWarning() << "Unknown inlay #" << int(inlay) << "in" << "updateModel";
}

void MainPresenter::updateView(IMainView::Inlay inlay)
{
    if (Presenter* page = presenter(inlay))
        page->updateView();
    else
        qWarning() << "Unknown inlay #" << int(inlay) << "in" << "updateView";
}

} // namespace MvpCore
