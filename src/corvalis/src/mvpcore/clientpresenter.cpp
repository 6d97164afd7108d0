/*
 * Connects the client settings page to the ClientModel: view signals become model calls, and model
 * signals become view updates, dialogs or settings writes. The constructor runs in a fixed order:
 * it loads the stored client into the model, wires the signals, fills the client list, picks the
 * page and hands the table models to the view. It then asks for running unsupported clients, and
 * the answer arrives later. A torrent file or magnet link is first checked against a linked
 * external client, then queued until the model has a torrent client, then checked and sent on with
 * a chosen folder.
 */
#include "mvpcore/clientpresenter.h"

#include "core/applicationsettings.h"
#include "mvpcore/clientchoice.h"
#include "mvpcore/clientmodel.h"
#include "mvpcore/iclientview.h"
#include "mvpcore/idialogs.h"
#include "mvpcore/torrentclient/models/torrentfilestablemodel.h"
#include "mvpcore/torrentclient/models/torrentinfotablemodel.h"
#include "mvpcore/torrentclient/models/torrentpeerstablemodel.h"
#include "mvpcore/torrentclient/models/torrentstablemodel.h"
#include "mvpcore/torrentclient/models/torrenttrackerstablemodel.h"
#include "mvpcore/torrentclient/torrentinputcheck.h"
#include "torrent/client/clientkind.h"

#include <QDebug>
#include <QFileInfo>
#include <QStandardPaths>

#include <utility>

namespace MvpCore {

using Core::ApplicationSettings;
using Torrent::Client::ClientType;

namespace {

// Every settings read goes through the singleton, so each call sees current values; the presenter
// caches none of them.
ApplicationSettings* settings()
{
    return ApplicationSettings::instance();
}

// Read anew at each call, so a change in the general settings applies to the next file, link or
// statistics update.
bool useBuiltin()
{
    return settings()->generalParams().useBuiltinClient;
}

} // namespace

ClientPresenter::ClientPresenter(IClientView* view, ClientModel* model, IDialogs* dialogs,
                                 QObject* parent)
    : QObject(parent)
    , m_model(model)
    , m_view(view)
    , m_dialogs(dialogs)
{
    // Order matters: the model gets the stored client before the view lists clients, and before
    // setupWizardState reads the same settings to pick the page.
    initModel();
    connectModelView();
    addClientsToView();
    setupWizardState();
    updateView();
    m_view->setTorrentsTableModel(m_model->torrentsTableModel(), m_model->infoTableModel(),
                                  m_model->filesTableModel(), m_model->peersTableModel(),
                                  m_model->trackersTableModel());
    // The model starts with the view's current table visibility; later changes arrive through
    // tablesShownChanged.
    m_model->setTablesShown(m_view->tablesShown());
    // The listing answers from the event loop, once the window is up; the page never waits
    // for it.
    connect(m_model, &ClientModel::unsupportedClientsListed, this, &ClientPresenter::warnOfUnsupportedClients);
    m_model->listUnsupportedClients();
}

void ClientPresenter::warnOfUnsupportedClients(const QStringList& running)
{
    // One paragraph per running client; an empty list builds no text and so shows no box.
    QStringList texts;
    for (const QString& name : running)
        texts << tr("%1 is running. It cannot send its traffic through a proxy, so Corvalis cannot protect it: "
                    "whatever it downloads or shares is seen with your own address. Quit %1 and use the "
                    "built-in client of Corvalis for protected downloads.")
                     .arg(name);
    if (texts.isEmpty())
        return;
    qWarning().noquote() << "Running torrent clients without a proxy setting:" << running.join(QStringLiteral(", "));
    // All paragraphs go into a single warning box, separated by blank lines.
    m_dialogs->warning(m_view->viewSignals(), tr("Unprotected torrent client"), texts.join(QStringLiteral("\n\n")));
}

ClientPresenter::~ClientPresenter() = default;

void ClientPresenter::initModel()
{
    // An undefined stored client leaves the model's own type untouched instead of overwriting it.
    const int selected = settings()->clientParams().selectedClient;
    if (selected != Torrent::Client::UndefinedClient)
        m_model->setClientType(ClientType(selected));
}

void ClientPresenter::connectModelView()
{
    // View signals come from the viewSignals object, not from the IClientView interface itself.
    ClientViewSignals* view = m_view->viewSignals();
    connect(view, &ClientViewSignals::clientSelected, this, &ClientPresenter::processClientSelecting);
    connect(view, &ClientViewSignals::downloadActionTriggered, this, &ClientPresenter::downloadClient);
    connect(view, &ClientViewSignals::installActionTriggered, this, &ClientPresenter::installClient);
    connect(m_model, &ClientModel::downloadProgressChanged, this, &ClientPresenter::processProgressChanging);
    connect(m_model, &ClientModel::downloadFinished, this, &ClientPresenter::processDownloadFinish);
    connect(m_model, &ClientModel::downloadErrorOccurred, this, &ClientPresenter::processDownloadError);
    connect(m_model, &ClientModel::updateStats, this, &ClientPresenter::processUpdateStats);
    // Queued: the files are asked about once the start that announced the client is over.
    connect(m_model, &ClientModel::torrentClientEnabled, this, &ClientPresenter::openWaitingTorrents,
            Qt::QueuedConnection);
    connect(view, &ClientViewSignals::openTorrent, this, &ClientPresenter::openTorrentFile);
    connect(view, &ClientViewSignals::addMagnetUri, this, &ClientPresenter::addMagnetUri);
    connect(view, &ClientViewSignals::removeTorrent, this, &ClientPresenter::removeTorrentFile);
    connect(view, &ClientViewSignals::startStopTorrent, this, &ClientPresenter::startStopTorrentFile);
    connect(view, &ClientViewSignals::torrentSelectionChanged, this, &ClientPresenter::torrentSelectionChanged);
    connect(view, &ClientViewSignals::useBuiltinClient, this, &ClientPresenter::useBuiltinClient);
    connect(view, &ClientViewSignals::useExternalClient, this, &ClientPresenter::useExternalClient);
    connect(view, &ClientViewSignals::unlinkClient, this, &ClientPresenter::processUnlinkClient);
    // Statistics that nobody sees are not asked for.
    connect(view, &ClientViewSignals::tablesShownChanged, m_model, &ClientModel::setTablesShown);
}

void ClientPresenter::addClientsToView()
{
    for (const ClientModel::ClientEntry& entry : m_model->clientList())
        m_view->addClient(entry.type, entry.name, entry.path);
    // Called once, even when the model lists no clients.
    m_view->finishAddingClients();
}

void ClientPresenter::setupWizardState()
{
    const ApplicationSettings::ClientParams client = settings()->clientParams();
    // The linked page needs all three: a finished wizard, a stored client and a non-empty client
    // list. Anything else falls back to the choosing page.
    if (client.wizardCompleted && client.selectedClient != Torrent::Client::UndefinedClient
        && !m_model->clientList().isEmpty()) {
        m_view->setSelectedClient(ClientType(client.selectedClient));
        m_view->changePage(IClientView::LinkedClientPage);
        return;
    }
    m_view->changePage(IClientView::ChooseClientPage);
}

void ClientPresenter::updateModel()
{
    // The warning is only logged; the undefined type still reaches the model.
    if (m_view->selectedClient() == Torrent::Client::UndefinedClient)
        qWarning() << "ClientPresenter::updateModel() : undefined client at view";
    m_model->setClientType(m_view->selectedClient());
}

void ClientPresenter::updateView()
{
}

void ClientPresenter::serializeModel()
{
    ApplicationSettings* appSettings = settings();
    const ClientType type = m_model->clientType();
    // The client params (type and wizard completed) are written first. The general params,
    // adjusted by applyClientChoice for the same type, are written second, and only the second
    // write's failure is logged.
    appSettings->setClientParams({int(type), true});
    appSettings->write();
    ApplicationSettings::GeneralParams general = appSettings->generalParams();
    applyClientChoice(general, type);
    appSettings->setGeneralParams(general);
    if (!appSettings->write())
        qWarning() << "Unable to save the torrent client settings:" << appSettings->errorString();
}

void ClientPresenter::processClientSelecting()
{
    // Read before serializeModel overwrites the stored choice, so both the old and the new client
    // can be ended.
    const ClientType previous = ClientType(settings()->clientParams().selectedClient);
    const ClientType chosen = m_view->selectedClient();
    m_model->setClientType(chosen);
    serializeModel();
    // With an external client expected and none chosen, nothing is ended or restarted, although
    // the choice has already been stored.
    if (!useBuiltin() && chosen == Torrent::Client::UndefinedClient)
        return;
    // Holds zero, one or two types; the same type appears twice when the choice did not change.
    QList<ClientType> clients;
    if (previous != Torrent::Client::UndefinedClient)
        clients << previous;
    if (chosen != Torrent::Client::UndefinedClient)
        clients << chosen;
    // The clients end first (without the window waiting for them), then the program restarts.
    // A client that will not stop is told in a box: a tray message would go with the program.
    disconnect(m_restartAfterEnding);
    // The list is captured by value; SingleShotConnection removes the handler after its first
    // call.
    m_restartAfterEnding = connect(m_model, &ClientModel::torrentClientsEnded, this, [this, clients](bool allStopped) {
        if (!allStopped)
            m_dialogs->warning(m_view->viewSignals(), tr("Error"), m_model->lastTerminateError());
        m_model->restartApp(clients);
    }, Qt::SingleShotConnection);
    // The handler is connected before this call, so an end reported during it is still heard.
    m_model->endTorrentClients(clients);
}

void ClientPresenter::downloadClient(ClientType type)
{
    m_model->downloadClient(type);
}

void ClientPresenter::installClient(ClientType type)
{
    // A false return only puts an error text on the page; nothing is retried.
    if (!m_model->installClient(type))
        m_view->setDownloadError(tr("Unable to run the installer of %1")
                                     .arg(Torrent::Client::clientNameString(type)));
}

int ClientPresenter::progressPercent(qint64 done, qint64 total)
{
    // An unknown or non-positive total and nothing done both give 0.
    if (total <= 0 || done <= 0)
        return 0;
    if (done >= total)
        return 100;
    // Rounds up: done 1 of 1000 gives (100 + 999) / 1000 = 1, and done 150 of 1000 gives 15999 /
    // 1000 = 15.
    return int((done * 100 + total - 1) / total);
}

void ClientPresenter::processProgressChanging(qint64 done, qint64 total)
{
    m_view->setDownloadProgress(progressPercent(done, total));
}

void ClientPresenter::processDownloadFinish()
{
    m_view->setDownloadFinish();
}

void ClientPresenter::processDownloadError(const QString& text)
{
    m_view->setDownloadError(text);
}

void ClientPresenter::openTorrentFile()
{
    IDialogs::FileRequest request;
    request.parent = m_view->viewSignals();
    request.caption = tr("Open torrent file");
    request.folder = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    request.filter = tr("Torrent files (*.torrent)");
    // An empty result means the dialog was cancelled; nothing follows.
    const QString file = m_dialogs->openFileName(request);
    if (!file.isEmpty())
        chooseSavePath(file);
}

void ClientPresenter::openTorrent(const QString& fileName)
{
    // The checks run in this order: a missing file is dropped silently, an external client gets a
    // box, a missing built-in client queues the file, and only then is a folder asked for.
    if (!QFileInfo::exists(fileName))
        return;
    const QString external = linkedExternalClient();
    if (!external.isEmpty()) {
        tellWhereTorrentWent(fileName, external);
        return;
    }
    if (!m_model->torrentClient()) {
        // A file handed over twice before the client runs is queued once.
        if (!m_waitingTorrents.contains(fileName))
            m_waitingTorrents.append(fileName);
        qDebug().noquote() << "Torrent file waits for the built-in client:" << fileName;
        return;
    }
    chooseSavePath(fileName);
}

bool ClientPresenter::isMagnetLink(const QString& item)
{
    // Leading spaces and letter case are ignored when telling a link from a file path.
    return item.trimmed().startsWith(QLatin1String("magnet:"), Qt::CaseInsensitive);
}

QString ClientPresenter::linkedExternalClient() const
{
    const ApplicationSettings::ClientParams client = settings()->clientParams();
    // Empty with the built-in client, with an unfinished wizard, or when ClientKind::of refuses
    // the stored type; otherwise the stored client's name.
    if (useBuiltin() || !client.wizardCompleted || !Torrent::Client::ClientKind::of(client.selectedClient))
        return QString();
    return Torrent::Client::clientNameString(client.selectedClient);
}

void ClientPresenter::tellWhereTorrentWent(const QString& fileName, const QString& clientName)
{
    // Nothing here takes the file: the user must know, or it is lost without a word.
    emit showWindow();
    m_dialogs->information(m_view->viewSignals(), tr("Torrent file"),
                           tr("\"%1\" was not added: Corvalis protects %2, which takes torrent files itself. "
                              "Open the file in %2.")
                               .arg(QFileInfo(fileName).fileName(), clientName));
}

void ClientPresenter::openWaitingTorrents()
{
    if (!m_model->torrentClient())
        return;
    // The list is taken and emptied before the loop. Items that openTorrent or openMagnetUri queue
    // again land in the fresh list, not in the one being walked.
    const QStringList waiting = std::exchange(m_waitingTorrents, QStringList());
    for (const QString& item : waiting) {
        // Files and links share one queue and are told apart by their prefix.
        if (isMagnetLink(item))
            openMagnetUri(item);
        else
            openTorrent(item);
    }
}

QString ClientPresenter::chooseFolder()
{
    IDialogs::FolderRequest request;
    request.parent = m_view->viewSignals();
    request.caption = tr("Choose path to save the torrent");
    // The dialog opens at the save path stored in the torrent settings.
    request.folder = settings()->torrentsParams().savePath;
    return m_dialogs->existingFolder(request);
}

void ClientPresenter::chooseSavePath(const QString& fileName)
{
    // The window is raised first, so the dialogs that follow have a visible parent.
    emit showWindow();
    TorrentInputCheck check;
    if (!check.checkFile(fileName)) {
        refuseInput(check);
        return;
    }
    // A torrent the model already holds is refused before any folder is asked for.
    if (!m_model->isNewTorrentFile(fileName)) {
        m_dialogs->warning(m_view->viewSignals(), tr("Warning"),
                           tr("This torrent already queued for download."));
        return;
    }
    const QString folder = chooseFolder();
    if (!folder.isEmpty())
        m_model->openTorrentFile(fileName, folder);
}

void ClientPresenter::addMagnetUri()
{
    IDialogs::TextRequest request;
    request.parent = m_view->viewSignals();
    request.title = QStringLiteral("Corvalis");
    // The spaces widen the dialog, so a whole link fits in the field.
    request.label = tr("Please paste the Magnet URI in the field below:") + QString(25, QLatin1Char(' '));
    const std::optional<QString> uri = m_dialogs->textInput(request);
    // No value means the dialog was cancelled; an empty value means nothing was typed. Both end
    // quietly.
    if (!uri || uri->isEmpty())
        return;
    addCheckedMagnetUri(uri->trimmed());
}

void ClientPresenter::openMagnetUri(const QString& uri)
{
    if (uri.isEmpty())
        return;
    // Nothing here takes the link while an external client is linked: the user must know.
    const QString external = linkedExternalClient();
    if (!external.isEmpty()) {
        emit showWindow();
        m_dialogs->information(m_view->viewSignals(), tr("Magnet link"),
                               tr("The magnet link was not added: Corvalis protects %1, which takes magnet links "
                                  "itself. Open the link in %1.")
                                   .arg(external));
        return;
    }
    // As a file does: before the built-in client runs, the link waits for it.
    if (!m_model->torrentClient() && useBuiltin()) {
        // Links are stored trimmed, so the same link with different surrounding spaces is queued
        // once.
        if (!m_waitingTorrents.contains(uri.trimmed()))
            m_waitingTorrents.append(uri.trimmed());
        qDebug().noquote() << "Magnet link waits for the built-in client";
        return;
    }
    emit showWindow();
    addCheckedMagnetUri(uri.trimmed());
}

void ClientPresenter::addCheckedMagnetUri(const QString& uri)
{
    // Refused before the folder is asked for: a link that names no torrent adds nothing.
    TorrentInputCheck check;
    if (!check.checkMagnetUri(uri)) {
        refuseInput(check);
        return;
    }
    const QString folder = chooseFolder();
    // An empty folder means the dialog was cancelled, and the link is dropped.
    if (!folder.isEmpty())
        m_model->addMagnetUri(uri, folder);
}

void ClientPresenter::refuseInput(const TorrentInputCheck& check)
{
    qWarning().noquote() << "Torrent not added:" << check.errorString();
    // The same reason text is both logged and shown.
    m_dialogs->warning(m_view->viewSignals(), tr("Warning"), check.errorString());
}

void ClientPresenter::removeTorrentFile(int pos)
{
    m_model->removeTorrent(pos);
}

void ClientPresenter::startStopTorrentFile(int pos)
{
    // The mark is set to the opposite of the current state before the model toggles, so it shows
    // the state expected after the toggle.
    m_view->setCurrentTorrentActive(!m_model->torrentActive(pos));
    m_model->startStopTorrent(pos);
}

void ClientPresenter::torrentSelectionChanged(int pos)
{
    m_model->setCurrentPos(pos);
    // A negative position still reaches the model but leaves the active mark as it is.
    if (pos >= 0)
        m_view->setCurrentTorrentActive(m_model->torrentActive(pos));
}

void ClientPresenter::useBuiltinClient()
{
    // The signal goes out before the model is asked to enable its client.
    emit builtInClientSelected();
    m_model->enableTorrentClient();
}

void ClientPresenter::useExternalClient()
{
    m_model->disableTorrentClient();
    // After disabling, the page is chosen again from the stored settings.
    setupWizardState();
}

void ClientPresenter::processUpdateStats(int downloadRate, int uploadRate, qint64 totalDownload,
                                         qint64 totalUpload)
{
    // Statistics are shown only while the built-in client is in use; otherwise they are dropped.
    if (!useBuiltin())
        return;
    m_view->updateStatus(downloadRate, uploadRate, totalDownload, totalUpload);
    m_view->setCurrentTorrentActive(m_model->currentTorrentActive());
}

void ClientPresenter::processUnlinkClient()
{
    // Passes the view's request on unchanged; whatever is connected to unlinkClient does the
    // unlinking.
    emit unlinkClient();
}

} // namespace MvpCore
