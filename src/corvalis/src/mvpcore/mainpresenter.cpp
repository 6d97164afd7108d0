/*
 * Wires the main window to the main model and the page presenters. The constructor builds the
 * server and account refreshers, the MainModel, the page presenters, the ConnectionKeeper and the
 * tray's server menu. It then connects the view's signals and runs the start checks in a fixed
 * order. Server choices from the tray menu, the window's Apply and the encryption level all go
 * through applyPages(), which pulls each page's view into its model and serializes it; they then
 * either move the tunnel through the keeper or restart the client. Sign-in state gates the pages:
 * without SSH credentials only the client page is enabled, and connecting needs both credentials
 * and a completed wizard.
 */
#include "mvpcore/mainpresenter.h"

#include "core/applicationsettings.h"
#include "core/global.h"
#include "core/servertablemodel.h"
#include "core/usersettings.h"
#include "mvpcore/accountrefresher.h"
#include "mvpcore/clientpresenter.h"
#include "mvpcore/connectionpresenter.h"
#include "mvpcore/connectionstatepresenter.h"
#include "mvpcore/generalsettingsmodel.h"
#include "mvpcore/generalsettingspresenter.h"
#include "mvpcore/helpmodel.h"
#include "mvpcore/helppresenter.h"
#include "mvpcore/iconnectionview.h"
#include "mvpcore/idialogs.h"
#include "mvpcore/mainmodel.h"
#include "mvpcore/serverlistrefresher.h"
#include "mvpcore/settingsresetnotice.h"
#include "mvpcore/statisticspresenter.h"
#include "mvpcore/updatecheckschedule.h"
#include "util/fs.h"

#include <QAction>
#include <QActionGroup>
#include <QCoreApplication>
#include <QDebug>
#include <QFileInfo>

#include <utility>

namespace MvpCore {

using Core::ApplicationSettings;
using Core::UserSettings;

namespace {

// Shorthand for the shared ApplicationSettings instance that every method here reads and writes.
ApplicationSettings* appSettings()
{
    return ApplicationSettings::instance();
}

// True only when both the account's login and password are non-empty; an account with either one
// blank counts as signed out.
bool hasSshCredentials()
{
    const UserSettings::Account account = UserSettings::instance()->account();
    return !account.login.isEmpty() && !account.password.isEmpty();
}

bool wizardCompleted()
{
    return appSettings()->clientParams().wizardCompleted;
}

// Writes the settings file right after each change. A failed write is only logged, so the
// in-memory value stays in effect for this run; `what` names the change in the log line.
void writeAppSettings(const char* what)
{
    if (!appSettings()->write())
        qWarning() << "Unable to save" << what << ":" << appSettings()->errorString();
}

} // namespace

// Fills in the real command-line arguments, wall clock and system probes. The constructor that
// takes Dependencies lets other values be passed in place of these.
MainPresenter::Dependencies MainPresenter::Dependencies::system(IDialogs* dialogs, IUrlOpener* urlOpener)
{
    Dependencies deps;
    deps.dialogs = dialogs;
    deps.urlOpener = urlOpener;
    deps.arguments = QCoreApplication::arguments();
    deps.clock = [] { return QDateTime::currentDateTime(); };
    deps.connectionProbes = ConnectionModel::Probes::system();
    deps.clientProbes = ClientModel::Probes::system();
    deps.keeperProbes = ConnectionKeeper::Probes::system();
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
    , m_serverList(new ServerListRefresher(m_deps.serviceApi, this))
    , m_account(new AccountRefresher(m_deps.serviceApi, this))
{
    // The lambda reads m_statisticsPresenter, which is only set by createPresenters() further
    // down.
    connect(m_account, &AccountRefresher::accountUpdated, this, [this] { m_statisticsPresenter->updateView(); });
    connect(m_account, &AccountRefresher::subscriptionInactive, this, &MainPresenter::showSubscriptionWarning);

    // 1. The model; it is deleted with this presenter, after the pages' presenters.
    m_model = new MainModel(m_deps.dialogs, m_deps.urlOpener, m_deps.serviceApi, m_deps.clientProbes);
    // 2.
    getServersList();
    // 3. and 4.
    createPresenters();
    // The keeper's probes get the same service API as the refreshers and the model, so all of them
    // address one service.
    ConnectionKeeper::Probes keeperProbes = m_deps.keeperProbes;
    keeperProbes.serviceApi = m_deps.serviceApi;
    // Made before connectModelView(), which connects the view's disconnect signal straight to
    // m_keeper and calls it from the connect lambda.
    m_keeper = new ConnectionKeeper(m_model, m_connectionPresenter->model(), std::move(keeperProbes), this);
    // 5.
    connectModelView();
    connect(m_model, &MainModel::errorOccurred, this, &MainPresenter::processError);
    connect(m_keeper, &ConnectionKeeper::serverChosen, this, &MainPresenter::showChosenServer);
    connect(m_keeper, &ConnectionKeeper::notice, this, &MainPresenter::processMessage);
    // 6.
    m_view->setAskBeforeQuit(appSettings()->miscParams().closeDialogAlwaysAsk);
    m_view->setAppName(Core::Global().appName());
    // The state presenter shows the keeper's current state at once instead of waiting for its
    // first change.
    m_connectionState = new ConnectionStatePresenter(m_view, m_deps.dialogs, m_keeper, this);
    m_connectionState->show(m_keeper->state());
    // 7.
    createConnectionPoints();
    // Checks the menu action of the model's current server row; it needs the actions built by
    // createConnectionPoints() just above.
    updateView();
    // 8. to 14.
    greetOnFirstRun();
    // The reset notice is shown whenever some settings were reset, whether or not tray
    // notifications are on; an empty text means nothing was reset.
    if (const QString reset = SettingsResetNotice::text(appSettings()->resetKeys()); !reset.isEmpty())
        showTrayMessage(SettingsResetNotice::title(), reset, IMainView::Warning);
    // Runs before checkFirstRunWizard(), which reads the m_selectingServer flag set here to keep
    // the connection page in front.
    processServerSelection();
    // The timer has no parent, so the destructor deletes it by hand.
    m_serverRefreshTimer = new QTimer;
    connect(m_serverRefreshTimer, &QTimer::timeout, this, &MainPresenter::refreshServerTable);
    m_serverRefreshTimer->start(serverRefreshIntervalMs);
    showUpdateMessage();
    // Needs the help and general-settings models, so it comes after createPresenters().
    m_updateChecks = new UpdateCheckSchedule(m_helpPresenter->model(), m_generalSettingsPresenter->model(),
                                             m_deps.clock, this);
    m_updateChecks->start(m_deps.arguments);
    removeBackup();
    checkFirstRunWizard();
    // Only the start itself stays in the tray; later checks follow the user's own steps.
    m_deps.startHidden = false;
}

MainPresenter::~MainPresenter()
{
    // Exit is a deliberate stop: the tunnel ends and nothing is said or retried.
    delete m_keeper;
    m_keeper = nullptr;
    // m_model was made without a parent, so it is deleted here by hand, after everything that was
    // handed its pointers.
    delete m_serverRefreshTimer;
    delete m_statisticsPresenter;
    delete m_helpPresenter;
    delete m_generalSettingsPresenter;
    delete m_connectionPresenter;
    delete m_clientPresenter;
    delete m_connectionPoints;
    delete m_model;
}

// The page presenters share the main model's ClientModel. m_presenters maps four inlays to their
// presenters so that applyPages(), updateModel(inlay) and updateView(inlay) can reach them by
// inlay; the general-settings presenter is not in that map.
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
    // Torrent messages become notifications about the client page; client errors take the same
    // path as the model's errors.
    connect(clientModel, &ClientModel::torrentMessage, this,
            [this](const QString& text) { notify(text, IMainView::ClientInlay); });
    connect(clientModel, &ClientModel::clientError, this, &MainPresenter::processError);

    // The connection page also gets the client model, besides its own probes.
    m_connectionPresenter = new ConnectionPresenter(m_view->connectionView(), clientModel,
                                                    m_deps.dialogs, m_deps.connectionProbes);
    connect(m_connectionPresenter, &ConnectionPresenter::errorOccurred, this, &MainPresenter::processError);
    connect(m_connectionPresenter, &ConnectionPresenter::messageSent, this, &MainPresenter::processMessage);

    m_generalSettingsPresenter = new GeneralSettingsPresenter(m_view->generalSettingsView(), m_deps.arguments);
    connect(m_generalSettingsPresenter, &GeneralSettingsPresenter::messageSended, this,
            &MainPresenter::processMessage);

    m_helpPresenter = new HelpPresenter(m_view->helpView(), m_deps.dialogs, m_deps.urlOpener,
                                        m_deps.serviceApi);
    connect(m_helpPresenter, &HelpPresenter::messageSended, this,
            [this](const QString& text) { notify(text, IMainView::HelpInlay); });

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
    // Disconnect goes straight to the keeper, with no check of credentials or wizard, unlike
    // connect below.
    connect(view, &MainViewSignals::disconnectTriggered, m_keeper, &ConnectionKeeper::userDisconnect);
    connect(view, &MainViewSignals::connectTriggered, this, [this] {
        // Nothing to connect with before the sign-in and the wizard.
        if (hasSshCredentials() && wizardCompleted())
            m_keeper->userConnect();
    });
    // The connection page's own Cancel and Apply buttons share the window's handlers.
    connect(m_connectionPresenter, &ConnectionPresenter::cancelPressed, this, &MainPresenter::processCancelAction);
    connect(m_connectionPresenter, &ConnectionPresenter::applyPressed, this, &MainPresenter::processApplyAction);
}

// Builds one checkable action per server-table row, in row order, so an action's index in the
// group equals its server row; processActionTriggered() and setCheckedAction() rely on that. The
// exclusive group keeps at most one action checked.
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

// The welcome text is shown only with tray notifications on, but firstRun is cleared and saved
// either way, so the greeting is offered on one start at most.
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

// Expects exactly three arguments, the program, "-u" and a version: for "app -u 2.1" the tray says
// "Corvalis updated to version 2.1" and points at the help page.
void MainPresenter::showUpdateMessage()
{
    const QStringList& args = m_deps.arguments;
    if (appSettings()->generalParams().showTrayNotifications && args.size() == 3
        && args.at(1) == QLatin1String("-u"))
        showTrayMessage(tr("Notification"), tr("Corvalis updated to version %1").arg(args.at(2)),
                        IMainView::Information, IMainView::HelpInlay);
}

// Removes the backup directory when it exists; a failed removal is only logged and the start goes
// on.
void MainPresenter::removeBackup()
{
    const QString backup = Core::Global().backupDirPath();
    if (QFileInfo(backup).isDir() && !Util::Fs::rmrf(backup))
        qWarning() << "Unable to remove the backup folder" << backup;
}

// Enables and picks the page for the sign-in state. Without credentials the window opens on the
// client page with connection and help disabled. With credentials but no wizard it also refreshes
// the account. While a server is being picked the connection page opens. With the built-in client
// the client page opens, shown unless this is a hidden start. Otherwise the statistics page is
// selected without showing the window.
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
        if (!m_deps.startHidden)
            m_view->show();
    } else {
        m_view->setCurrentInlay(IMainView::StatisticsInlay);
    }
}

// Does nothing unless SSH credentials, the qv login and password, and a finished wizard are all
// present. A stored selection mode starts the keeper at once. AskAtStartup instead opens the
// connection page in picking mode, and the start waits for Apply through checkStartAtStartup().
void MainPresenter::processServerSelection()
{
    const UserSettings::Account account = UserSettings::instance()->account();
    if (!hasSshCredentials() || account.qvLogin.isEmpty() || account.qvPassword.isEmpty()
        || !wizardCompleted())
        return;
    if (m_connectionPresenter->model()->serverSelection() != ConnectionModel::AskAtStartup) {
        m_keeper->startWithStoredChoice();
        return;
    }
    m_selectingServer = true;
    IConnectionView* page = m_view->connectionView();
    page->setProxyStarted(false);
    m_connectionPresenter->setSelectingServer();
    page->enableServerCombobox();
    m_view->setCurrentInlay(IMainView::ConnectionInlay);
    m_view->show();
}

// The keeper picked `row`: the tray menu and the connection page follow it, and the account is
// refreshed.
void MainPresenter::showChosenServer(int row)
{
    setCheckedAction(row);
    m_view->connectionView()->setCurrentServerRow(row);
    getAccountInfo();
}

void MainPresenter::showTrayMessage(const QString& title, const QString& text,
                                    IMainView::MessageIcon icon, IMainView::Inlay concerns)
{
    m_view->showTrayMessage(title, text, icon, trayMessageMs, concerns);
}

// Always logged; shown in the tray only when notifications are on.
void MainPresenter::processError(const QString& error)
{
    if (appSettings()->generalParams().showTrayNotifications)
        showTrayMessage(tr("Error"), error, IMainView::Critical);
    qWarning() << error;
}

void MainPresenter::processMessage(const QString& text)
{
    notify(text, IMainView::ConnectionInlay);
}

void MainPresenter::notify(const QString& text, IMainView::Inlay concerns)
{
    if (appSettings()->generalParams().showTrayNotifications)
        showTrayMessage(tr("Notification"), text, IMainView::Information, concerns);
}

void MainPresenter::getServersList()
{
    m_serverList->refresh();
}

void MainPresenter::getAccountInfo()
{
    m_account->refresh();
}

// Shown as a dialog whatever the notification setting, naming the host of the service's base URL.
void MainPresenter::showSubscriptionWarning()
{
    m_deps.dialogs->warning(m_view->viewSignals(), tr("Warning"),
                            tr("Please activate your subscription on ") + m_deps.serviceApi.baseUrl().host());
}

// The action's position in the group is the server row; -1 means the action is not in the group.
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
    // Through the tunnel every client points at the local port whatever the server: only the
    // tunnel moves. Without it the client itself must go to the new server's proxy.
    const bool restart = !appSettings()->generalParams().useTunnel;
    // The client restart is asked for before anything changes, so declining leaves the page and
    // the settings as they were.
    if (restart && !confirmClientRestart()) {
        // The menu shows the server in use again.
        setCheckedAction(m_view->connectionView()->currentServerRow());
        return;
    }
    // The row and Manual mode go into the page first so that applyPages() serializes the new
    // server.
    chooseServerByHand(index);
    if (restart) {
        restartClientWithPages();
        return;
    }
    applyPages();
    m_keeper->connectTo(index);
}

// Marks the selection as Manual on the connection page, sets the row there and pulls the page into
// its model.
void MainPresenter::chooseServerByHand(int row)
{
    IConnectionView* page = m_view->connectionView();
    page->setServerSelection(ConnectionModel::Manual);
    page->setCurrentServerRow(row);
    m_connectionPresenter->updateModel();
}

// Brings the connection page to the front, applies the pages, then leaves the restart to the
// client presenter's client selection.
void MainPresenter::restartClientWithPages()
{
    m_view->setCurrentInlay(IMainView::ConnectionInlay);
    applyPages();
    m_clientPresenter->processClientSelecting();
}

// Returns true with no dialog once the user turned the question off. Only an Accepted answer
// counts, and turning off "always ask" is stored only together with an accept.
bool MainPresenter::confirmClientRestart()
{
    ApplicationSettings::MiscParams misc = appSettings()->miscParams();
    if (!misc.clientRestartDialogAlwaysAsk)
        return true;
    IDialogs::ClientRestartRequest request;
    request.parent = m_view->viewSignals();
    request.title = Core::Global().appName();
    request.clientName = Torrent::Client::clientNameString(m_model->clientType());
    request.builtinClient = appSettings()->generalParams().useBuiltinClient;
    request.alwaysAsk = true;
    const IDialogs::ClientRestartAnswer answer = m_deps.dialogs->askClientRestart(request);
    if (answer.outcome != IDialogs::ClientRestartAnswer::Accepted)
        return false;
    if (!answer.alwaysAsk) {
        misc.clientRestartDialogAlwaysAsk = false;
        appSettings()->setMiscParams(misc);
        writeAppSettings("the restart question");
    }
    return true;
}

// Covers the connection, client and statistics pages; the help page is never applied here. A page
// with no presenter only gets the warning from updateModel(inlay).
void MainPresenter::applyPages()
{
    for (const IMainView::Inlay inlay :
         {IMainView::ConnectionInlay, IMainView::ClientInlay, IMainView::StatisticsInlay}) {
        updateModel(inlay);
        if (Presenter* page = presenter(inlay))
            page->serializeModel();
    }
}

// While a server is picked at startup, server and client changes are not checked. A changed client
// first gets the user's own settings back before the pages store the new choice. A changed server
// goes through processActionTriggered() with the saved row and returns without minimizing.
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

// Only acts during startup picking. A row below 0 keeps m_selectingServer set, so the next Apply
// tries again.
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
    m_keeper->connectTo(row);
}

void MainPresenter::processOkAction()
{
    processApplyAction();
    // Minimizes even when Apply ended in a server change, which does not minimize by itself.
    m_view->minimizeToTray();
}

void MainPresenter::processCancelAction()
{
    // Refills only the current page's view from its model, dropping its unapplied edits; other
    // pages keep theirs.
    updateView(m_view->currentInlay());
    m_view->minimizeToTray();
}

// Only switching the toggle on applies; switching it off does nothing.
void MainPresenter::processRandomActionToggle(bool checked)
{
    if (checked)
        processApplyAction();
}

void MainPresenter::refreshServerTable()
{
    // Refreshes when the window is visible, or when there is no tunnel, since then the client
    // talks to the server's proxy directly.
    if (m_view->isVisible() || !appSettings()->generalParams().useTunnel)
        m_connectionPresenter->model()->refreshServers();
}

void MainPresenter::processUserAccountUpdate()
{
    // Signed out, or signed in anew: whatever ran belongs to the account before.
    m_keeper->signOut();
    // With credentials the server selection runs again; without them the external client gets the
    // user's own settings back.
    const bool credentials = hasSshCredentials();
    if (credentials)
        processServerSelection();
    else
        m_model->switchClientToUserConfig();
    // Re-enables or disables pages for the new sign-in state before the statistics view is
    // refreshed.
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
    // Index 1 means the tunnel and any other index means none. Example: index 0 while useTunnel is
    // true asks about a restart, and a refusal sets the view back to 1.
    const bool useTunnel = index == 1;
    if (general.useTunnel == useTunnel)
        return;
    // The level is stored only once the user agreed to the restart it needs.
    if (!confirmClientRestart()) {
        m_view->setEncryptionLevel(general.useTunnel ? 1 : 0);
        return;
    }
    general.useTunnel = useTunnel;
    appSettings()->setGeneralParams(general);
    writeAppSettings("the encryption level");
    // Reapplies the saved server row as a manual choice so the restarted client uses it with the
    // new level.
    chooseServerByHand(appSettings()->connectionParams().serverRow);
    restartClientWithPages();
}

// Writes the settings only when the value really changed.
void MainPresenter::processCloseDialogChanged(bool isAlwaysAsk)
{
    ApplicationSettings::MiscParams misc = appSettings()->miscParams();
    if (misc.closeDialogAlwaysAsk == isAlwaysAsk)
        return;
    misc.closeDialogAlwaysAsk = isAlwaysAsk;
    appSettings()->setMiscParams(misc);
    writeAppSettings("the close question");
}

// Same as the close question: unchanged values are not written again.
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

// Starts server selection only when the keeper is Disconnected or Stopped, so a running connection
// is not restarted, then links the client model to the main model and rechecks the pages.
void MainPresenter::checkTunnelForBuiltInClient()
{
    const ConnectionState::Phase phase = m_keeper->state().phase;
    if (phase == ConnectionState::Disconnected || phase == ConnectionState::Stopped)
        processServerSelection();
    m_model->clientModel()->setMainModel(m_model);
    checkFirstRunWizard();
}

// Rows outside the menu are only logged. Because the group is exclusive, checking one action
// unchecks the one checked before.
void MainPresenter::setCheckedAction(int row)
{
    const QList<QAction*> actions = m_connectionPoints->actions();
    if (row < 0 || row >= actions.size()) {
        qWarning() << "setCheckedAction(): invalid index";
        return;
    }
    actions.at(row)->setChecked(true);
}

// An empty path is ignored; other paths reach the client presenter through openTorrent.
void MainPresenter::openFile(const QString& path)
{
    if (!path.isEmpty())
        emit openTorrent(path);
}

void MainPresenter::updateModel()
{
}

// Takes the row from the connection model, not from the page, so unapplied page edits do not move
// the menu's check.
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

// Null for any inlay that createPresenters() did not put in the map.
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
