#include "mvpgui/mainwindow.h"

#include "core/applicationsettings.h"
#include "core/global.h"
#include "core/usersettings.h"
#include "gui/closedialog.h"
#include "mvpcore/idialogs.h"
#include "mvpgui/clientform.h"
#include "mvpgui/connectionform.h"
#include "mvpgui/generalsettingsform.h"
#include "mvpgui/helpform.h"
#include "mvpgui/loginform.h"
#include "mvpgui/maintrayicon.h"
#include "mvpgui/statuspill.h"
#include "mvpgui/statisticsform.h"
#include "mvpgui/torrentmimedata.h"
#include "torrent/client/clienttype.h"
#include "torrent/client/clientkind.h"
#include "util/graphics/graphics.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QComboBox>
#include <QDebug>
#include <QDragEnterEvent>
#include <QDragLeaveEvent>
#include <QDragMoveEvent>
#include <QDropEvent>
#include <QMimeData>
#include <QLabel>
#include <QPushButton>
#include <QShortcut>
#include <QStackedWidget>

namespace MvpGui {

using MvpCore::IDialogs;

// The view's message icons are the tray icon's own values.
static_assert(int(MvpCore::IMainView::NoIcon) == QSystemTrayIcon::NoIcon);
static_assert(int(MvpCore::IMainView::Information) == QSystemTrayIcon::Information);
static_assert(int(MvpCore::IMainView::Warning) == QSystemTrayIcon::Warning);
static_assert(int(MvpCore::IMainView::Critical) == QSystemTrayIcon::Critical);

namespace {

// Pages of the stacked area.
enum PageIndex {
    GeneralSettingsIndex = 0,
    ConnectionIndex = 1,
    ClientIndex = 2,
    StatisticsIndex = 3,
    HelpIndex = 4,
};

// The message icons there are (NoIcon to Critical): a message's kind counts in them.
constexpr int MessageIconCount = 4;

} // namespace

MainWindow::Dependencies MainWindow::Dependencies::system(IDialogs* dialogs,
                                                          MvpCore::IUrlOpener* urlOpener)
{
    Dependencies dependencies;
    dependencies.dialogs = dialogs;
    dependencies.urlOpener = urlOpener;
    dependencies.userSettings = Core::UserSettings::instance();
    dependencies.appSettings = Core::ApplicationSettings::instance();
    return dependencies;
}

MainWindow::MainWindow(IDialogs* dialogs, MvpCore::IUrlOpener* urlOpener, QWidget* parent)
    : MainWindow(Dependencies::system(dialogs, urlOpener), parent)
{
}

MainWindow::MainWindow(const Dependencies& dependencies, QWidget* parent)
    : QWidget(parent)
    , m_deps(dependencies)
    , m_appName(Core::Global().appName())
{
    // The layout, the look, the icon.
    setFixedSize(823, 499);
    ui.setupUi(this);
    createPages();
    ui.retranslateUi(this);
    Util::Graphics::setStyleSheet(QStringLiteral(":/qss/mainwindow.qss"), this);
    setWindowIcon(QIcon(QStringLiteral(":/appicon/appicon.png")));

    // The selectors, and the account page's logout.
    setupSelectors();
    connect(m_statisticsPage->viewSignals(), &MvpCore::StatisticsViewSignals::lostUserSettings,
            this, &MainWindow::processUserSettings);

    // The widgets' first state. The encryption level shows the setting; only the user's
    // choices afterwards are checked and announced.
    ui.statisticsButton->setChecked(true);
    ui.comboBox->setCurrentIndex(m_deps.appSettings->generalParams().useTunnel ? 1 : 0);
    connect(ui.comboBox, &QComboBox::currentIndexChanged, this,
            &MainWindow::on_comboBox_currentIndexChanged);
    connect(m_loginForm, &LoginForm::accountStored, this, [this] {
        processUserSettings();
        ui.comboBox->show();
    });

    // The account: the pages, or the login form.
    if (accountComplete()) {
        showAccountState(true);
    } else {
        const Core::UserSettings::Account account = m_deps.userSettings->account();
        if (!account.login.isEmpty() && !account.password.isEmpty()) {
            // An account stored by an earlier version, without the service account.
            m_deps.dialogs->information(
                &m_viewSignals, tr("Incomplete account data"),
                tr("This version of Corvalis requires your account data from ")
                    + m_deps.serviceApi.baseUrl().host()
                    + tr(". After entering it you will be able to have an access to your "
                         "account directly from Corvalis."));
        }
        showAccountState(false);
        ui.comboBox->hide();
    }

    // The tray.
    setupTray();
    setupShortcuts();
    setupDrops();

    // Closing the window only hides it in the tray, except when the application ends: then
    // it must close, or the application cannot end while the window is shown.
    qApp->installEventFilter(this);

    // Whether the window is shown is the presenter's choice.
    activateWindow();
}

MainWindow::~MainWindow() = default;

void MainWindow::createPages()
{
    QStackedWidget* stack = ui.inlayStackedWidget;
    m_generalSettingsPage = new GeneralSettingsForm(stack);
    m_connectionPage = new ConnectionForm(stack);
    m_clientPage = new ClientForm(m_deps.dialogs, m_deps.appSettings, stack);
    m_statisticsPage = new StatisticsForm(m_deps.dialogs, m_deps.urlOpener, m_deps.userSettings,
                                          m_deps.serviceApi, stack);
    m_helpPage = new HelpForm(stack);
    const struct
    {
        QWidget* page;
        const char* name;
    } pages[] = {{m_generalSettingsPage, "generalSettingsPage"},
                 {m_connectionPage, "connectionPage"},
                 {m_clientPage, "clientPage"},
                 {m_statisticsPage, "statisticsPage"},
                 {m_helpPage, "helpPage"}};
    for (const auto& page : pages) {
        page.page->setObjectName(QLatin1String(page.name));
        stack->addWidget(page.page);
    }

    m_loginForm = new LoginForm(m_deps.dialogs, m_deps.urlOpener, m_deps.serviceApi,
                                m_deps.userSettings, &m_viewSignals, this);
}

void MainWindow::setupSelectors()
{
    m_selectorPages.insert(ui.connectionButton, ConnectionIndex);
    m_selectorPages.insert(ui.clientButton, ClientIndex);
    m_selectorPages.insert(ui.statisticsButton, StatisticsIndex);
    m_selectorPages.insert(ui.helpButton, HelpIndex);
    m_inlayButtons.insert(ConnectionInlay, ui.connectionButton);
    m_inlayButtons.insert(ClientInlay, ui.clientButton);
    m_inlayButtons.insert(StatisticsInlay, ui.statisticsButton);
    m_inlayButtons.insert(HelpInlay, ui.helpButton);
    for (QAbstractButton* button : m_selectorPages.keys())
        connect(button, &QAbstractButton::toggled, this,
                &MainWindow::processSelectorButtonToggling);
}

void MainWindow::setupTray()
{
    m_tray = new MainTrayIcon(this);
    m_tray->setObjectName(QStringLiteral("trayIcon"));
    connect(m_tray, &MainTrayIcon::connectTriggered, &m_viewSignals, &MvpCore::MainViewSignals::connectTriggered);
    connect(m_tray, &MainTrayIcon::disconnectTriggered, &m_viewSignals,
            &MvpCore::MainViewSignals::disconnectTriggered);
    connect(m_tray, &MainTrayIcon::settingsTriggered, this, &MainWindow::openSettingsDialog);
    connect(m_tray, &MainTrayIcon::generalSettingsTriggered, this, &MainWindow::openGeneralSettings);
    connect(m_tray, &MainTrayIcon::accountTriggered, this, &MainWindow::openStatisticsDialog);
    connect(m_tray, &MainTrayIcon::aboutTriggered, this, &MainWindow::openAboutDialog);
    connect(m_tray, &MainTrayIcon::exitTriggered, this, &MainWindow::quitWithAsk);
    connect(m_tray, &MainTrayIcon::faqTriggered, m_helpPage->viewSignals(),
            &MvpCore::HelpViewSignals::faqLinkActivated);
    connect(m_tray, &MainTrayIcon::supportPageTriggered, m_helpPage->viewSignals(),
            &MvpCore::HelpViewSignals::supportLinkActivated);
    setConnectionState(MvpCore::ConnectionState());
    connect(m_tray, &QSystemTrayIcon::activated, this, &MainWindow::processTrayIconActivating);
    connect(m_tray, &MainTrayIcon::noticeClicked, this, &MainWindow::openNotice);
    m_tray->show();
}

void MainWindow::setupShortcuts()
{
    // The desktop's usual key for a program's preferences, where the window has the focus.
    auto* preferences = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_Comma), this);
    preferences->setObjectName(QStringLiteral("generalSettingsShortcut"));
    connect(preferences, &QShortcut::activated, this, &MainWindow::openGeneralSettings);
}

void MainWindow::setupDrops()
{
    setAcceptDrops(true);
    m_dropHint = new QLabel(tr("Drop torrent files or magnet links to add them"), this);
    m_dropHint->setObjectName(QStringLiteral("dropHint"));
    m_dropHint->setAlignment(Qt::AlignCenter);
    m_dropHint->setWordWrap(true);
    m_dropHint->setGeometry(rect());
    // The drop goes to the window under it; the hint only shows where it lands.
    m_dropHint->setAttribute(Qt::WA_TransparentForMouseEvents);
    m_dropHint->hide();
}

// The account -------------------------------------------------------------------------------------

bool MainWindow::accountComplete() const
{
    const Core::UserSettings::Account account = m_deps.userSettings->account();
    return !account.login.isEmpty() && !account.password.isEmpty() && !account.qvLogin.isEmpty()
           && !account.qvPassword.isEmpty();
}

void MainWindow::showAccountState(bool complete)
{
    ui.titleWidget->setVisible(complete);
    ui.mainAreaWidget->setVisible(complete);
    m_loginForm->setVisible(!complete);
}

void MainWindow::processUserSettings()
{
    showAccountState(accountComplete());
    updateConnectionActions();
    emit m_viewSignals.userAccountUpdated();
}

// Pages -------------------------------------------------------------------------------------------

void MainWindow::processSelectorButtonToggling(bool checked)
{
    auto* button = qobject_cast<QAbstractButton*>(sender());
    if (!button) {
        qCritical("Sender button pointer is null!");
        return;
    }
    const auto page = m_selectorPages.constFind(button);
    if (page == m_selectorPages.cend()) {
        qCritical("Inlay map not contains received button pointer");
        return;
    }
    QFont font = button->font();
    font.setBold(checked);
    button->setFont(font);
    // The buttons exclude each other: the one that is unchecked first hands over to the one
    // that is checked, whose page stays.
    if (checked)
        ui.inlayStackedWidget->setCurrentIndex(*page);
}

MvpCore::IMainView::Inlay MainWindow::currentInlay() const
{
    for (auto inlay = m_inlayButtons.cbegin(); inlay != m_inlayButtons.cend(); ++inlay) {
        if (inlay.value()->isChecked())
            return inlay.key();
    }
    qCritical() << "Unknown inlay in" << "currentInlay";
    return StatisticsInlay;
}

void MainWindow::setCurrentInlay(Inlay inlay)
{
    if (QAbstractButton* button = m_inlayButtons.value(inlay))
        button->click();
    else
        qCritical() << "Unknown inlay in" << "setCurrentInlay";
}

void MainWindow::setInlayEnabled(Inlay inlay, bool enabled)
{
    if (QAbstractButton* button = m_inlayButtons.value(inlay))
        button->setEnabled(enabled);
    else
        qCritical() << "Unknown inlay in" << "setInlayEnabled";
}

MvpCore::IGeneralSettingsView* MainWindow::generalSettingsView()
{
    return m_generalSettingsPage;
}

MvpCore::IConnectionView* MainWindow::connectionView()
{
    return m_connectionPage;
}

MvpCore::IClientView* MainWindow::clientView()
{
    return m_clientPage;
}

MvpCore::IStatisticsView* MainWindow::statisticsView()
{
    return m_statisticsPage;
}

MvpCore::IHelpView* MainWindow::helpView()
{
    return m_helpPage;
}

// The encryption level ----------------------------------------------------------------------------

void MainWindow::on_comboBox_currentIndexChanged(int index)
{
    const Torrent::Client::ClientKind* client =
        Torrent::Client::ClientKind::of(m_deps.appSettings->clientParams().selectedClient);
    if (index != 0 && client && !client->usesTunnel()) {
        m_deps.dialogs->warning(
            &m_viewSignals, QString(),
            tr("Because of the Mac OS limitations you can't use a high level of encryption with "
               "uTorrent and BitTorrent. If you want to use a high level of encryption, please, "
               "reconfigure Corvalis to work with Vuze or built-in torrent client."));
        // Back to Standard, which announces itself through this slot.
        ui.comboBox->setCurrentIndex(0);
        return;
    }
    emit m_viewSignals.encModeChanged(index);
}

// Window and tray ---------------------------------------------------------------------------------

void MainWindow::setAskBeforeQuit(bool ask)
{
    m_askBeforeQuit = ask;
}

void MainWindow::setAppName(const QString& name)
{
    m_appName = name;
    m_tray->setToolTip(MvpCore::ConnectionStateText::toolTip(m_connectionState, m_appName));
}

void MainWindow::showTrayMessage(const QString& title, const QString& text, MessageIcon icon,
                                 int durationMs, Inlay concerns)
{
    // The log keeps what the user was told, also when the desktop shows it only for a moment.
    qDebug().noquote() << QStringLiteral("Tray message: %1: %2").arg(title, text);
    // One kind per page and icon: a newer message about the connection replaces the older
    // one, an error stays beside it.
    const int kind = int(concerns) * MessageIconCount + int(icon);
    m_tray->showNotice(kind, title, text, QSystemTrayIcon::MessageIcon(icon), durationMs);
}

void MainWindow::openNotice(int kind)
{
    const int page = kind / MessageIconCount;
    if (m_inlayButtons.contains(Inlay(page)) && m_inlayButtons.value(Inlay(page))->isEnabled())
        setCurrentInlay(Inlay(page));
    show();
}

void MainWindow::setStatus(HollowwayAdapter::Status status)
{
    // The tunnel's own status, shown as the connection's state it amounts to.
    MvpCore::ConnectionState state;
    switch (status) {
    case HollowwayAdapter::Disconnected: state.phase = MvpCore::ConnectionState::Disconnected; break;
    case HollowwayAdapter::Connecting: state.phase = MvpCore::ConnectionState::Connecting; break;
    case HollowwayAdapter::Connected: state.phase = MvpCore::ConnectionState::Protected; break;
    default:
        qCritical().noquote() << QStringLiteral("Status map not contains status #%1").arg(int(status));
        return;
    }
    setConnectionState(state);
}

void MainWindow::setEncryptionLevel(int level)
{
    const QSignalBlocker quiet(ui.comboBox);
    ui.comboBox->setCurrentIndex(level);
}

void MainWindow::setConnectionState(const MvpCore::ConnectionState& state)
{
    // The log keeps what the tray says, as it keeps the tray's messages.
    qDebug().noquote() << QStringLiteral("Tray tooltip: %1").arg(MvpCore::ConnectionStateText::sentence(state));
    m_connectionState = state;
    m_tray->showTone(connectionTone(state));
    m_tray->setToolTip(MvpCore::ConnectionStateText::toolTip(state, m_appName));
    ui.statusPill->showState(state);
    updateConnectionActions();
}

// Disconnect while a connection is up or being made; Connect once it is down, with an account
// to connect with.
void MainWindow::updateConnectionActions()
{
    using MvpCore::ConnectionState;
    const ConnectionState::Phase phase = m_connectionState.phase;
    const bool down = phase == ConnectionState::Disconnected || phase == ConnectionState::Stopped;
    m_tray->setConnectionActionsEnabled(down && accountComplete(), !down);
}

void MainWindow::addConnectionPoint(QAction* action)
{
    m_tray->addConnectionPoint(action);
}

bool MainWindow::isVisible() const
{
    return QWidget::isVisible();
}

void MainWindow::show()
{
    // Out of the minimised state before showing: shown first, it would be shown minimised.
    setWindowState((windowState() & ~Qt::WindowMinimized) | Qt::WindowActive);
    QWidget::show();
    raise();
    activateWindow();
    // The focus goes where it was in the window (the login form's field), else to the window.
    (focusWidget() ? focusWidget() : static_cast<QWidget*>(this))->setFocus();
}

void MainWindow::minimizeToTray()
{
    close();
}

void MainWindow::processTrayIconActivating(QSystemTrayIcon::ActivationReason reason)
{
    if (reason != QSystemTrayIcon::DoubleClick)
        return;
    if (!isVisible()) {
        show();
    } else if (isActiveWindow()) {
        hide();
    } else {
        raise();
        activateWindow();
    }
}

void MainWindow::showInlay(Inlay inlay)
{
    setCurrentInlay(inlay);
    show();
}

void MainWindow::openSettingsDialog()
{
    showInlay(ConnectionInlay);
}

void MainWindow::openGeneralSettings()
{
    // Only with an account, as every page; the login form stays otherwise.
    if (accountComplete()) {
        // No selector stands for this page: none is shown as chosen.
        for (QAbstractButton* button : m_selectorPages.keys()) {
            if (!button->isChecked())
                continue;
            button->setAutoExclusive(false);
            button->setChecked(false);
            button->setAutoExclusive(true);
        }
        ui.inlayStackedWidget->setCurrentIndex(GeneralSettingsIndex);
    }
    show();
}

void MainWindow::openStatisticsDialog()
{
    showInlay(StatisticsInlay);
}

void MainWindow::openAboutDialog()
{
    showInlay(HelpInlay);
}

void MainWindow::closeEvent(QCloseEvent* event)
{
    if (m_tray->isVisible() && !m_quitting) {
        hide();
        event->ignore();
        return;
    }
    QWidget::closeEvent(event);
}

void MainWindow::dragEnterEvent(QDragEnterEvent* event)
{
    if (TorrentMimeData::torrentItems(event->mimeData()).isEmpty())
        return; // ignored: the pointer shows that nothing would be taken
    event->setDropAction(Qt::CopyAction);
    event->accept();
    m_dropHint->raise();
    m_dropHint->show();
}

void MainWindow::dragMoveEvent(QDragMoveEvent* event)
{
    event->setDropAction(Qt::CopyAction);
    event->accept();
}

void MainWindow::dragLeaveEvent(QDragLeaveEvent* event)
{
    m_dropHint->hide();
    QWidget::dragLeaveEvent(event);
}

void MainWindow::dropEvent(QDropEvent* event)
{
    m_dropHint->hide();
    const QStringList items = TorrentMimeData::torrentItems(event->mimeData());
    if (items.isEmpty())
        return;
    event->setDropAction(Qt::CopyAction);
    event->accept();
    qDebug().noquote() << "Dropped on the window:" << items.join(QLatin1String("; "));
    // After the drop has finished: the source waits for its answer, and adding may ask the
    // user for a folder in a modal dialog.
    QMetaObject::invokeMethod(
        this, [this, items] { emit m_viewSignals.torrentsDropped(items); }, Qt::QueuedConnection);
}

bool MainWindow::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == QCoreApplication::instance() && event->type() == QEvent::Quit)
        m_quitting = true;
    return QWidget::eventFilter(watched, event);
}

void MainWindow::quitWithAsk()
{
    if (!m_askBeforeQuit) {
        quit();
        return;
    }
    if (m_closeDialogOpen && m_closeDialog) {
        m_closeDialog->raise();
        m_closeDialog->activateWindow();
        m_closeDialog->setFocus();
        return;
    }
    if (!m_closeDialog) {
        m_closeDialog = new Gui::CloseDialog(this);
        // Modal to the window only, so the tray's menu stays at hand while it asks.
        m_closeDialog->setWindowModality(Qt::WindowModal);
    }
    m_closeDialog->setAppName(m_appName);
    m_closeDialog->setWindowTitle(m_appName);

    m_closeDialogOpen = true;
    const QPointer<MainWindow> self(this);
    const int answer = m_closeDialog->exec();
    if (!self)
        return;
    m_closeDialogOpen = false;
    if (answer != QDialog::Accepted || !m_closeDialog)
        return;
    if (!m_closeDialog->isAlwaysAskChecked())
        emit m_viewSignals.closeDialogAlwaysAskChanged(false);
    quit();
}

void MainWindow::quit()
{
    m_quitting = true;
    QCoreApplication::quit();
}

void MainWindow::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::LanguageChange && m_tray) {
        ui.retranslateUi(this);
        m_tray->retranslate();
    }
    QWidget::changeEvent(event);
}

} // namespace MvpGui
