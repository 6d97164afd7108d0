/*
 * Connects the Connection Settings page to a ConnectionModel it owns and to the shared
 * ClientModel. The constructor loads the model, hands its server table to the view, wires the
 * page's signals and fills the page, then re-measures the servers on a timer. The page's values
 * reach the model through updateModel() and app.conf through serializeModel(). Apply without a
 * client change only emits applyPressed(). With a change it stores the new client, asks whether to
 * restart, and on Ok ends the torrent clients before restarting the program.
 */
#include "mvpcore/connectionpresenter.h"

#include "core/applicationsettings.h"
#include "mvpcore/clientchoice.h"
#include "mvpcore/clientmodel.h"
#include "mvpcore/iconnectionview.h"
#include "mvpcore/idialogs.h"

#include <QDebug>

namespace MvpCore {

using Core::ApplicationSettings;
using Torrent::Client::ClientType;

// Delegates with the system's probes: the real ping, resolver and executable path.
ConnectionPresenter::ConnectionPresenter(IConnectionView* view, ClientModel* clientModel,
                                         IDialogs* dialogs, QObject* parent)
    : ConnectionPresenter(view, clientModel, dialogs, ConnectionModel::Probes::system(), parent)
{
}

ConnectionPresenter::ConnectionPresenter(IConnectionView* view, ClientModel* clientModel,
                                         IDialogs* dialogs, ConnectionModel::Probes probes,
                                         QObject* parent)
    : QObject(parent)
    , m_model(new ConnectionModel(std::move(probes), this))
    , m_clientModel(clientModel)
    , m_view(view)
    , m_dialogs(dialogs)
{
    // The model is loaded first, so that updateView() below shows the values read from the
    // settings files.
    initModel();
    m_view->setServerTableModel(m_model->serverTableModel());
    connectModelView();
    updateView();
    // The timer is a member and stops with the presenter. It fires every refreshIntervalMs (300000
    // ms, five minutes); start() does not fire at once, and init() has already measured the rows.
    connect(&m_refreshTimer, &QTimer::timeout, m_model, &ConnectionModel::refreshServers);
    m_refreshTimer.start(refreshIntervalMs);
}

ConnectionPresenter::~ConnectionPresenter() = default;

void ConnectionPresenter::initModel()
{
    m_model->init();
}

void ConnectionPresenter::connectModelView()
{
    ConnectionViewSignals* view = m_view->viewSignals();
    // Refresh and firewall requests go straight to the model; Cancel, Apply and the show event
    // pass through the presenter.
    connect(view, &ConnectionViewSignals::refreshServersTriggered, m_model, &ConnectionModel::refreshServers);
    connect(view, &ConnectionViewSignals::addFirewallExceptionTriggered, m_model,
            &ConnectionModel::addFirewallException);
    connect(view, &ConnectionViewSignals::cancelPressed, this, &ConnectionPresenter::processCancelAction);
    connect(view, &ConnectionViewSignals::applyPressed, this, &ConnectionPresenter::processApplyAction);
    connect(view, &ConnectionViewSignals::showEventReceived, this, &ConnectionPresenter::processShowEvent);
    // The model's errors, such as a login item that could not be changed, leave through the
    // presenter's own signal.
    connect(m_model, &ConnectionModel::errorOccurred, this, &ConnectionPresenter::errorOccurred);
}

bool ConnectionPresenter::isServerChanged() const
{
    // Only row indices are compared, not server names.
    return m_model->currentServerRow() != m_view->currentServerRow();
}

bool ConnectionPresenter::isClientChanged() const
{
    return m_clientModel->clientType() != m_view->selectedClient();
}

void ConnectionPresenter::updateModel()
{
    m_model->setServerSelection(m_view->serverSelection());
    m_model->setCurrentServerRow(m_view->currentServerRow());
    // This also adds or removes the login item at once, before serializeModel() writes app.conf.
    m_model->setLaunchAtStartup(m_view->launchAtStartup());
    m_model->setShowTrayNotifications(m_view->showTrayNotifications());
}

void ConnectionPresenter::updateView()
{
    m_view->setServerSelection(m_model->serverSelection());
    // An empty table or a negative stored row leaves the view's current row as it is.
    if (m_model->serverTableModel()->rowCount() > 0 && m_model->currentServerRow() >= 0)
        m_view->setCurrentServerRow(m_model->currentServerRow());
    m_view->setLaunchAtStartup(m_model->launchAtStartup());
    m_view->setShowTrayNotifications(m_model->showTrayNotifications());
    m_view->setClientTypeList(m_clientModel->clientTypeList());
    const ApplicationSettings::ClientParams client = ApplicationSettings::instance()->clientParams();
    // Until the wizard is completed, the page shows no client rather than the stored one.
    m_view->setSelectedClient(client.wizardCompleted ? ClientType(client.selectedClient)
                                                     : Torrent::Client::UndefinedClient);
}

void ConnectionPresenter::serializeModel()
{
    ApplicationSettings* settings = ApplicationSettings::instance();
    // Three writes follow, one for each group of values; only the last write's result is checked.
    settings->setConnectionParams({int(m_model->serverSelection()), m_model->currentServerRow()});
    settings->write();

    const ClientType type = m_clientModel->clientType();
    settings->setClientParams({int(type), true});
    settings->write();

    // The stored general values are read back so that fields not set here keep their values.
    // updateMode is forced to 0, and silentStart and showConnectionErrors to true, then
    // applyClientChoice() gets the chance to adjust them for the client.
    ApplicationSettings::GeneralParams general = settings->generalParams();
    general.updateMode = 0;
    general.launchAtStartup = m_model->launchAtStartup();
    general.silentStart = true;
    general.showTrayNotifications = m_model->showTrayNotifications();
    general.showConnectionErrors = true;
    applyClientChoice(general, type);
    settings->setGeneralParams(general);
    if (!settings->write())
        qWarning() << "Unable to save the connection settings:" << settings->errorString();
}

void ConnectionPresenter::processApplyAction()
{
    // In server-pick mode, or when the client is unchanged, Apply clears the flag and passes the
    // press on; the shown client is not stored.
    if (!isClientChanged() || m_selectingServer) {
        m_selectingServer = false;
        emit applyPressed();
        return;
    }
    ApplicationSettings* settings = ApplicationSettings::instance();
    // Read before serializeModel() overwrites it, so this is the client stored until now.
    const ClientType previous = ClientType(settings->clientParams().selectedClient);
    const ClientType chosen = m_view->selectedClient();
    // Set before serializeModel(), which takes the client from the client model.
    m_clientModel->setClientType(chosen);
    serializeModel();
    const IDialogs::Button answer = m_dialogs->question(
        m_view->viewSignals(), tr("Question"),
        tr("New torrent client is selected. You have to restart Corvalis to use it securely. "
           "Do you want to restart now?"),
        IDialogs::Buttons(IDialogs::Ok) | IDialogs::Cancel, IDialogs::Ok);
    // On Cancel the new choice stays saved, but the running clients are left alone.
    if (answer == IDialogs::Cancel)
        return;
    // The previous client comes first; an undefined one is skipped. For example, previous
    // undefined and chosen X gives just [X].
    QList<ClientType> clients;
    if (previous != Torrent::Client::UndefinedClient)
        clients << previous;
    if (chosen != Torrent::Client::UndefinedClient)
        clients << chosen;
    // The clients end first (without the window waiting for them), then the program restarts.
    disconnect(m_restartAfterEnding);
    // The single-shot connection drops itself after the first torrentClientsEnded. The list is
    // captured by value.
    m_restartAfterEnding = connect(m_clientModel, &ClientModel::torrentClientsEnded, this,
            [this, clients] { m_clientModel->restartApp(clients); }, Qt::SingleShotConnection);
    m_clientModel->endTorrentClients(clients);
}

void ConnectionPresenter::processCancelAction()
{
    emit cancelPressed();
}

void ConnectionPresenter::processShowEvent()
{
    // Each time the page is shown it is refilled from the model, so edits that were never applied
    // are discarded.
    updateView();
}

} // namespace MvpCore
