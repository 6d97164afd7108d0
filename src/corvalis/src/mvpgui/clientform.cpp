/*
 * Shows the client settings view as a three-page stack. Page 1 lists external clients to choose
 * from, page 3 confirms or unlinks the chosen one, and the built-in client page holds the torrent
 * tables. User actions leave as signals on m_viewSignals for the presenter, which drives the form
 * through the IClientView methods such as changePage, setTorrentsTableModel and updateStatus. A
 * chosen client shows in selectedClient() only after the wizard is finished or the presenter sets
 * it. m_selectedRow holds the torrent table's selected row; it enables the start, stop and remove
 * buttons and is passed to the presenter.
 */
#include "mvpgui/clientform.h"

#include "core/applicationsettings.h"
#include "mvpcore/idialogs.h"
#include "mvpgui/builtinclient.h"
#include "mvpgui/progressbardelegate.h"
#include "mvpgui/torrentmimedata.h"
#include "mvpgui/wizardpage1.h"
#include "mvpgui/wizardpage3.h"
#include "util/math.h"

#include <QAbstractTableModel>
#include <QClipboard>
#include <QGuiApplication>
#include <QDebug>
#include <QEvent>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QShortcut>
#include <QStackedWidget>
#include <QTableView>
#include <QVBoxLayout>

#include <iterator>

namespace MvpGui {

using Torrent::Client::ClientType;

namespace {

// The wizard's pages.
enum WizardIndex { ChooseClientIndex = 0, ConfiguredIndex = 1, BuiltinClientIndex = 2 };

// Columns of the torrents table: Name, Size, Progress, Down Speed, Up Speed, Trackers, Peers.
constexpr int TorrentColumnWidths[] = {330, 70, 70, 90, 90, 70, 50};
// The progress bar delegate is put on this column only when the torrent model has more than two
// columns.
constexpr int ProgressColumn = 2;

// Binds a model to a view and drops the selection model of the previous one, which the view
// leaves behind.
void setViewModel(QTableView* view, QAbstractTableModel* model)
{
    // Read before setModel, which gives the view a new selection model for a different model.
    QItemSelectionModel* previous = view->selectionModel();
    view->setModel(model);
    // Binding the same model again keeps the selection model, so previous is then the current one
    // and is not deleted.
    if (previous && previous != view->selectionModel())
        previous->deleteLater();
}

void setFirstColumnWidth(QTableView* view, int width)
{
    // Skips a null model and a model without columns, which have no first column to size.
    if (view->model() && view->model()->columnCount() > 0)
        view->setColumnWidth(0, width);
}

} // namespace

ClientForm::ClientForm(MvpCore::IDialogs* dialogs, Core::ApplicationSettings* settings,
                       QWidget* parent)
    : QWidget(parent)
    , m_dialogs(dialogs)
    , m_settings(settings)
    , m_units{QStringLiteral("KB"), QStringLiteral("MB"), QStringLiteral("GB"),
              QStringLiteral("TB"), QStringLiteral("PB")}
{
    setObjectName(QStringLiteral("ClientForm"));

    m_wizard = new QStackedWidget(this);
    m_wizard->setObjectName(QStringLiteral("wizard"));
    m_page1 = new WizardPage1(m_wizard);
    m_page1->setObjectName(QStringLiteral("page1"));
    m_page3 = new WizardPage3(m_wizard);
    m_page3->setObjectName(QStringLiteral("page3"));
    m_clientPage = new BuiltinClient(m_wizard);
    m_clientPage->setObjectName(QStringLiteral("clientPage"));
    // The insert order must match WizardIndex, because the pages are later chosen by those
    // constants.
    m_wizard->insertWidget(ChooseClientIndex, m_page1);
    m_wizard->insertWidget(ConfiguredIndex, m_page3);
    m_wizard->insertWidget(BuiltinClientIndex, m_clientPage);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_wizard);

    // Parented to the torrents table. It is attached to the progress column only in
    // initTorrentsTable, once a model with that column is bound.
    m_progressDelegate = new ProgressBarDelegate(m_clientPage->ui.torrentsTableView);
    // The page is shown and hidden with the window and as the wizard turns to it or away.
    m_clientPage->installEventFilter(this);

    // Connections come first. resetWizard then shows the choose-client page, and the torrent
    // buttons start disabled because no row is selected yet.
    connectWizard();
    connectClientPage();
    resetWizard();
    setTorrentButtonsEnabled(false);
}

ClientForm::~ClientForm() = default;

// Wizard ------------------------------------------------------------------------------------

void ClientForm::connectWizard()
{
    connect(m_page1->ui.nextButton, &QPushButton::clicked, this, &ClientForm::continueWizard);
    connect(m_page3->ui.finishButton, &QPushButton::clicked, this, &ClientForm::finishWizard);
    connect(m_page3->ui.configureAgainButton, &QPushButton::clicked, this,
            &ClientForm::unlinkClient);
    // The built-in page's own button leads back to external clients, after a question in
    // switchToExternalClient.
    connect(m_clientPage->ui.externalClientButton, &QPushButton::clicked, this,
            &ClientForm::switchToExternalClient);
}

void ClientForm::resetWizard()
{
    // Without confirmation, selectedClient() reports UndefinedClient until the wizard is finished
    // again.
    m_choiceConfirmed = false;
    m_chosenClient = Torrent::Client::UndefinedClient;
    m_wizard->setCurrentIndex(ChooseClientIndex);
    // Page 3 goes back to its finish buttons, so a later visit does not offer unlinking.
    m_page3->showButtonPage(WizardPage3::FinishButtons);
}

ClientType ClientForm::selectedClient() const
{
    return m_choiceConfirmed ? m_chosenClient : Torrent::Client::UndefinedClient;
}

void ClientForm::addClient(ClientType type, const QString& name, const QString& path)
{
    // position is the map size before the insert. Announcing a type again replaces its entry with
    // a new position: A, B, then A again gives A the position 2.
    m_clients.insert(type, ClientEntry{int(m_clients.size()), name, path});
    // A page 1 button is enabled only for announced clients; a type without a button there is
    // stored all the same.
    if (QRadioButton* button = m_page1->clientButton(type))
        button->setEnabled(true);
}

void ClientForm::finishAddingClients()
{
    // Once the list is complete, the wizard goes back to the choose page with no confirmed choice.
    resetWizard();
}

void ClientForm::setSelectedClient(ClientType type)
{
    // Unlike continueWizard, this confirms the choice at once, so selectedClient() returns it
    // immediately.
    m_chosenClient = type;
    m_choiceConfirmed = true;
    m_page3->setClientName(type);
}

void ClientForm::changePage(Page page)
{
    // While the built-in client is in use, its page is shown whatever page the presenter asks for.
    if (m_settings->generalParams().useBuiltinClient) {
        m_wizard->setCurrentIndex(BuiltinClientIndex);
        return;
    }
    switch (page) {
    case ChooseClientPage:
        m_wizard->setCurrentIndex(ChooseClientIndex);
        break;
    // These pages have no page of their own here. They show the configured page with whatever
    // buttons it has now.
    case ConfiguredPage:
    case DownloadClientPage:
    case InstallClientPage:
        m_wizard->setCurrentIndex(ConfiguredIndex);
        break;
    case FinishSetupPage:
        m_wizard->setCurrentIndex(ConfiguredIndex);
        // FinishSetupPage and LinkedClientPage differ only in the button set page 3 offers.
        m_page3->showButtonPage(WizardPage3::FinishButtons);
        break;
    case LinkedClientPage:
        m_wizard->setCurrentIndex(ConfiguredIndex);
        m_page3->showButtonPage(WizardPage3::UnlinkButtons);
        break;
    }
}

void ClientForm::setDownloadProgress(int /*percent*/) {}

void ClientForm::setDownloadFinish() {}

void ClientForm::setDownloadError(const QString& /*text*/) {}

void ClientForm::continueWizard()
{
    // With no external client checked, Next chooses the built-in client.
    const ClientType choice = m_page1->checkedClient();
    if (choice == Torrent::Client::UndefinedClient) {
        chooseBuiltinClient();
        return;
    }
    // Not confirmed yet: selectedClient() still answers UndefinedClient until Finish is pressed.
    m_chosenClient = choice;
    m_page3->setClientName(choice);
    m_page3->showButtonPage(WizardPage3::FinishButtons);
    m_wizard->setCurrentIndex(ConfiguredIndex);
}

void ClientForm::finishWizard()
{
    // Confirmed before the signal, so selectedClient() already returns the choice inside any
    // handler.
    m_choiceConfirmed = true;
    emit m_viewSignals.clientSelected();
    // After finishing, page 3 offers unlinking instead of finishing.
    m_page3->showButtonPage(WizardPage3::UnlinkButtons);
}

void ClientForm::unlinkClient()
{
    // The presenter hands the external client back to the user's own settings and reads the
    // stored choice for it, so it hears of the unlink before the choice is cleared.
    emit m_viewSignals.unlinkClient();
    // Records an external client with the wizard not completed, so the set-up starts over.
    storeClientChoice(false, false);
    resetWizard();
}

void ClientForm::chooseBuiltinClient()
{
    // Stored before the signal, so a handler reading the settings already finds the built-in
    // choice and a completed wizard.
    storeClientChoice(true, true);
    emit m_viewSignals.useBuiltinClient();
    // Turns to the built-in page directly; changePage would do the same once the setting reads
    // true.
    m_wizard->setCurrentIndex(BuiltinClientIndex);
}

void ClientForm::switchToExternalClient()
{
    // The dialog gets the view signals object, whose view() is this form, to place the question.
    const MvpCore::IDialogs::Button answer = m_dialogs->question(
        &m_viewSignals, tr("Question"),
        tr("Are you sure you want to switch to an external torrent client? All current torrents "
           "will be paused. Downloaded files will stay unchanged."));
    // Any answer but Yes leaves the settings and the page unchanged.
    if (answer != MvpCore::IDialogs::Yes)
        return;
    // Unlike unlinkClient, the wizard is not reset; the page stays as it is until changePage is
    // called.
    storeClientChoice(false, false);
    emit m_viewSignals.useExternalClient();
}

void ClientForm::storeClientChoice(bool useBuiltinClient, bool wizardCompleted)
{
    // Read-modify-write of both parameter groups keeps their other fields as stored.
    Core::ApplicationSettings::GeneralParams general = m_settings->generalParams();
    general.useBuiltinClient = useBuiltinClient;
    m_settings->setGeneralParams(general);
    Core::ApplicationSettings::ClientParams client = m_settings->clientParams();
    // Every caller leaves no external client stored: choosing the built-in client, unlinking and
    // switching all clear it.
    client.selectedClient = Torrent::Client::UndefinedClient;
    client.wizardCompleted = wizardCompleted;
    m_settings->setClientParams(client);
    // One write for both, so the file never holds half of the choice.
    if (!m_settings->write())
        qWarning() << "Unable to save the torrent client choice:" << m_settings->errorString();
}

// Built-in client page ----------------------------------------------------------------------

bool ClientForm::tablesShown() const
{
    // True only while the built-in page is really on screen: the wizard shows it and the form's
    // window is shown.
    return m_clientPage->isVisible();
}

bool ClientForm::eventFilter(QObject* watched, QEvent* event)
{
    // Only Show and Hide of the client page are reported, with true for Show. Every event then
    // goes on to the base filter, which lets it through.
    if (watched == m_clientPage && (event->type() == QEvent::Show || event->type() == QEvent::Hide))
        emit m_viewSignals.tablesShownChanged(event->type() == QEvent::Show);
    return QWidget::eventFilter(watched, event);
}

void ClientForm::connectClientPage()
{
    const Ui_BuiltinClient& ui = m_clientPage->ui;
    // Start and stop share one slot and one signal; only the row reaches the presenter.
    connect(ui.openButton, &QPushButton::clicked, this, &ClientForm::processOpenTorrentAction);
    connect(ui.magnetUriButton, &QPushButton::clicked, this,
            &ClientForm::processOpenMagnetUriAction);
    connect(ui.removeButton, &QPushButton::clicked, this, &ClientForm::processRemoveTorrentAction);
    connect(ui.startButton, &QPushButton::clicked, this,
            &ClientForm::processStartStopTorrentAction);
    connect(ui.stopButton, &QPushButton::clicked, this,
            &ClientForm::processStartStopTorrentAction);
    // Ctrl+V in the table adds the magnet links (or torrent files) of the clipboard.
    auto* paste = new QShortcut(QKeySequence::Paste, ui.torrentsTableView);
    paste->setObjectName(QStringLiteral("pasteTorrentsShortcut"));
    // Ctrl+V fires only while the table or one of its children has focus, so pasting into other
    // fields still works as usual.
    paste->setContext(Qt::WidgetWithChildrenShortcut);
    connect(paste, &QShortcut::activated, this, &ClientForm::pasteTorrents);
}

void ClientForm::pasteTorrents()
{
    // A clipboard without torrent items sends nothing.
    const QStringList items = TorrentMimeData::torrentItems(QGuiApplication::clipboard()->mimeData());
    if (!items.isEmpty())
        emit m_viewSignals.torrentsPasted(items);
}

void ClientForm::setTorrentsTableModel(QAbstractTableModel* torrents, QAbstractTableModel* info,
                                       QAbstractTableModel* files, QAbstractTableModel* peers,
                                       QAbstractTableModel* trackers)
{
    const Ui_BuiltinClient& ui = m_clientPage->ui;
    // Drops only the old torrent model's connections to this form, such as its modelReset, so the
    // old model no longer moves the selection.
    if (QAbstractItemModel* previous = ui.torrentsTableView->model())
        previous->disconnect(this);
    setViewModel(ui.torrentsTableView, torrents);
    setViewModel(ui.informationTableView, info);
    setViewModel(ui.filesTableView, files);
    setViewModel(ui.peersTableView, peers);
    setViewModel(ui.trackersTableView, trackers);
    // Runs after binding, because the column widths and the delegate depend on the new models'
    // columns.
    initTorrentsTable();

    // Binding the same model again keeps its selection model: connect once.
    if (QItemSelectionModel* selection = ui.torrentsTableView->selectionModel()) {
        connect(selection, &QItemSelectionModel::selectionChanged, this,
                &ClientForm::processTorrentSelectionChange, Qt::UniqueConnection);
    }
    // A reset (the number of torrents changed) empties the table's selection without telling
    // its selection model's listeners; without this the buttons and the detail tabs would keep
    // following a row the table no longer shows as selected. Queued: the reset happens inside
    // the client model's statistics refresh, under its locks, and the presenter answers the
    // selection change by calling back into that model.
    if (torrents) {
        connect(torrents, &QAbstractItemModel::modelReset, this,
                &ClientForm::processTorrentsModelReset,
                Qt::ConnectionType(Qt::QueuedConnection | Qt::UniqueConnection));
    }

    // A new model starts without a selected row and the buttons stay off until the user picks one;
    // no selection signal is sent for this.
    m_selectedRow = -1;
    setTorrentButtonsEnabled(false);
}

void ClientForm::initTorrentsTable()
{
    const Ui_BuiltinClient& ui = m_clientPage->ui;
    // All five tables get the same read-only, single-row selection set-up.
    for (QTableView* view : {ui.torrentsTableView, ui.informationTableView, ui.filesTableView,
                             ui.peersTableView, ui.trackersTableView})
        initTable(view);

    if (QAbstractItemModel* torrents = ui.torrentsTableView->model()) {
        const int columns = torrents->columnCount();
        // Widths go only to columns that exist and have an entry in TorrentColumnWidths; any
        // further column keeps the header default of 100.
        for (int column = 0; column < columns && column < int(std::size(TorrentColumnWidths));
             ++column)
            ui.torrentsTableView->setColumnWidth(column, TorrentColumnWidths[column]);
        if (ProgressColumn < columns)
            ui.torrentsTableView->setItemDelegateForColumn(ProgressColumn, m_progressDelegate);
    }
    // The last column of each table stretches over the rest of its width.
    setFirstColumnWidth(ui.informationTableView, 150);
    setFirstColumnWidth(ui.filesTableView, 450);
    setFirstColumnWidth(ui.peersTableView, 150);
    // A tracker's address beside what became of it (its status column).
    setFirstColumnWidth(ui.trackersTableView, 450);
}

void ClientForm::initTable(QTableView* view)
{
    // Single whole-row selection with sorting off makes the selected view row the model row the
    // presenter receives.
    view->setEditTriggers(QAbstractItemView::NoEditTriggers);
    view->setSortingEnabled(false);
    view->setSelectionBehavior(QAbstractItemView::SelectRows);
    view->setSelectionMode(QAbstractItemView::SingleSelection);
    view->verticalHeader()->hide();
    view->horizontalHeader()->show();
    view->horizontalHeader()->setDefaultSectionSize(100);
    view->horizontalHeader()->setStretchLastSection(true);
    view->verticalHeader()->setDefaultSectionSize(38);
}

void ClientForm::processOpenTorrentAction()
{
    emit m_viewSignals.openTorrent();
}

void ClientForm::processOpenMagnetUriAction()
{
    emit m_viewSignals.addMagnetUri();
}

void ClientForm::processRemoveTorrentAction()
{
    // Without a selected row no removal is asked for.
    if (m_selectedRow >= 0)
        emit m_viewSignals.removeTorrent(m_selectedRow);
    // Whatever the user answered to the client's question: the row may be gone.
    clearSelection();
}

void ClientForm::processStartStopTorrentAction()
{
    // The row is announced again after the start or stop, whether or not one is selected.
    const int row = m_selectedRow;
    if (row >= 0) {
        emit m_viewSignals.startStopTorrent(row);
        // All three buttons come back on; a later setCurrentTorrentActive narrows start and stop
        // to the one that fits.
        setTorrentButtonsEnabled(true);
    } else {
        setTorrentButtonsEnabled(false);
    }
    emit m_viewSignals.torrentSelectionChanged(row);
}

void ClientForm::processTorrentSelectionChange(const QItemSelection& selected,
                                               const QItemSelection& /*deselected*/)
{
    // With single selection the first index gives the row; an empty selection, as after a clear,
    // gives -1.
    const QModelIndexList indexes = selected.indexes();
    setSelectedRow(indexes.isEmpty() ? -1 : indexes.first().row());
}

void ClientForm::processTorrentsModelReset()
{
    // The user may have picked a row again since the reset; that choice stands.
    if (m_selectedRow < 0 || m_clientPage->ui.torrentsTableView->selectionModel()->hasSelection())
        return;
    // Runs queued after the reset. The stale row is dropped and announced as -1, which also
    // disables the buttons.
    setSelectedRow(-1);
}

void ClientForm::setSelectedRow(int row)
{
    // The buttons are set before the row is announced, so a handler calling
    // setCurrentTorrentActive reads the new state of removeButton.
    setTorrentButtonsEnabled(row >= 0);
    m_selectedRow = row;
    emit m_viewSignals.torrentSelectionChanged(row);
}

void ClientForm::clearSelection()
{
    QTableView* view = m_clientPage->ui.torrentsTableView;
    if (!view->model() || !view->selectionModel())
        return;
    // The Clear flag empties the selection. The selectionChanged that follows reaches
    // processTorrentSelectionChange, which sets the row to -1; if nothing was selected, no signal
    // comes.
    view->selectionModel()->setCurrentIndex(view->model()->index(0, 0),
                                            QItemSelectionModel::Clear);
}

void ClientForm::setTorrentButtonsEnabled(bool enabled)
{
    const Ui_BuiltinClient& ui = m_clientPage->ui;
    ui.startButton->setEnabled(enabled);
    ui.stopButton->setEnabled(enabled);
    ui.removeButton->setEnabled(enabled);
}

void ClientForm::setCurrentTorrentActive(bool active)
{
    const Ui_BuiltinClient& ui = m_clientPage->ui;
    // removeButton stands for whether a row is selected, since all three are switched together.
    // Active with a row: start off and stop on. No row: both off.
    const bool selected = ui.removeButton->isEnabled();
    ui.startButton->setEnabled(!active && selected);
    ui.stopButton->setEnabled(active && selected);
}

void ClientForm::updateStatus(int downloadRate, int uploadRate, qint64 totalDownload,
                              qint64 totalUpload)
{
    const Ui_BuiltinClient& ui = m_clientPage->ui;
    // The rates get a per-second suffix; the totals are shown as plain sizes.
    ui.dnsLabel->setText(hrSize(downloadRate) + tr("/s"));
    ui.upsLabel->setText(hrSize(uploadRate) + tr("/s"));
    ui.dnLabel->setText(hrSize(totalDownload));
    ui.upLabel->setText(hrSize(totalUpload));
}

QString ClientForm::hrSize(long double value) const
{
    // int rates and qint64 totals both arrive as long double, so one formatting path serves both.
    return Util::Math::scaledSize(value, tr("B"), m_units);
}

} // namespace MvpGui
