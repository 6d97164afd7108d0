#pragma once

#include "core/serviceapi.h"
#include "mvpcore/clientmodel.h"
#include "mvpcore/connectionkeeper.h"
#include "mvpcore/connectionmodel.h"
#include "mvpcore/imainview.h"
#include "mvpcore/presenter.h"

#include <QDateTime>
#include <QMap>
#include <QObject>
#include <QStringList>
#include <QTimer>

#include <functional>

class QAction;
class QActionGroup;

namespace MvpCore {

class AccountRefresher;
class ClientPresenter;
class ConnectionPresenter;
class ConnectionStatePresenter;
class GeneralSettingsPresenter;
class HelpPresenter;
class IDialogs;
class IUrlOpener;
class MainModel;
class ServerListRefresher;
class StatisticsPresenter;
class UpdateCheckSchedule;

// The controller of the main window. It creates the main model, the connection keeper and the
// five page presenters, runs the start-up flow (server list, greeting, the start of the
// connection, update check, clean-up, arrangement of the pages), shows the keeper's state of
// the connection in the window and the tray, keeps the server list and the account fresh,
// and carries out the connection point menu, Connect and Disconnect, and the Apply, OK and
// Cancel buttons. What the connection does lives in the keeper; this class only renders it
// and forwards the user's intents.
class MainPresenter : public QObject, public Presenter
{
    Q_OBJECT

public:
    // What the presenter and its models take from outside. system() gives the program's own;
    // tests replace what they must.
    struct Dependencies
    {
        IDialogs* dialogs = nullptr;     // every box and dialog; must outlive the presenter
        IUrlOpener* urlOpener = nullptr; // the service's pages; must outlive the presenter
        Core::ServiceApi serviceApi;     // the service's web interface
        QStringList arguments;           // the program's command line
        std::function<QDateTime()> clock; // local time, for the daily check
        ConnectionModel::Probes connectionProbes;
        ClientModel::Probes clientProbes;
        // Started at login: the window stays in the tray unless the user must act.
        bool startHidden = false;
        // The keeper's serviceApi is set from serviceApi above.
        ConnectionKeeper::Probes keeperProbes;

        static Dependencies system(IDialogs* dialogs, IUrlOpener* urlOpener);
    };

    static constexpr int trayMessageMs = 10000;
    static constexpr int serverRefreshIntervalMs = 10000;

    MainPresenter(IMainView* view, IDialogs* dialogs, IUrlOpener* urlOpener,
                  QObject* parent = nullptr);
    MainPresenter(IMainView* view, Dependencies dependencies, QObject* parent = nullptr);
    // Stops the tunnel, ends the pages' presenters, then the main model, which gives an
    // external client its own settings back.
    ~MainPresenter() override;

    MainModel* model() const { return m_model; }
    ConnectionKeeper* keeper() const { return m_keeper; }
    IMainView* view() const { return m_view; }
    ConnectionPresenter* connectionPresenter() const { return m_connectionPresenter; }
    ClientPresenter* clientPresenter() const { return m_clientPresenter; }
    GeneralSettingsPresenter* generalSettingsPresenter() const { return m_generalSettingsPresenter; }
    HelpPresenter* helpPresenter() const { return m_helpPresenter; }
    StatisticsPresenter* statisticsPresenter() const { return m_statisticsPresenter; }
    QActionGroup* connectionPoints() const { return m_connectionPoints; }
    bool isSelectingServer() const { return m_selectingServer; }
    bool isAutoStartPending() const { return m_keeper->isAutoStartPending(); }

    // Hands a torrent file to the built-in client.
    void openFile(const QString& path);

    void updateModel() override;
    void updateView() override;
    void connectModelView() override;
    void updateModel(IMainView::Inlay inlay);
    void updateView(IMainView::Inlay inlay);

signals:
    void openTorrent(const QString& filename);
    void addMagnetUri(const QString& uri);

public slots:
    void processActionTriggered(QAction* action);
    // The connection point at `index` of the menu: stores it and connects there; when the
    // client must restart for it (no tunnel), asks first and restarts the program.
    void processActionTriggered(int index);
    void processApplyAction();
    void processCancelAction();
    void processCloseDialogChanged(bool isAlwaysAsk);
    void processClientRestartDialogChanged(bool isAlwaysAsk);
    void processError(const QString& error);
    void processMessage(const QString& text);
    void processOkAction();
    void processRandomActionToggle(bool checked);
    void processSupportAction();
    void refreshServerTable();
    void processUserAccountUpdate();
    void showWindow();
    void checkTunnelForBuiltInClient();
    // The encryption level: 0 Standard, 1 High. The client restarts for it: asked first;
    // a "no" leaves the level as it was.
    void processEncMode(int index);
    void processUnlinkClient();
    void getServersList();
    void getAccountInfo();

private:
    void createPresenters();
    void createConnectionPoints();
    void greetOnFirstRun();
    void showUpdateMessage();
    void removeBackup();
    void checkFirstRunWizard();
    void processServerSelection();
    void checkStartAtStartup();
    void applyPages();
    void setCheckedAction(int row);
    void showChosenServer(int row);
    // The restart question of a change that restarts the client; false: the user said no.
    bool confirmClientRestart();
    // The connection page as a choice of the server at `row` by hand.
    void chooseServerByHand(int row);
    // Stores the pages and restarts the program with the client, for a change the running
    // client cannot follow.
    void restartClientWithPages();
    void showSubscriptionWarning();
    Presenter* presenter(IMainView::Inlay inlay) const;
    void showTrayMessage(const QString& title, const QString& text, IMainView::MessageIcon icon,
                         IMainView::Inlay concerns = IMainView::ConnectionInlay);
    // A notification about the page `concerns`, when the user wants them.
    void notify(const QString& text, IMainView::Inlay concerns);

    MainModel* m_model = nullptr;
    ConnectionKeeper* m_keeper = nullptr;
    ConnectionStatePresenter* m_connectionState = nullptr;
    IMainView* m_view = nullptr;
    Dependencies m_deps;
    QMap<IMainView::Inlay, Presenter*> m_presenters;
    ClientPresenter* m_clientPresenter = nullptr;
    ConnectionPresenter* m_connectionPresenter = nullptr;
    GeneralSettingsPresenter* m_generalSettingsPresenter = nullptr;
    HelpPresenter* m_helpPresenter = nullptr;
    StatisticsPresenter* m_statisticsPresenter = nullptr;
    QActionGroup* m_connectionPoints = nullptr;
    ServerListRefresher* m_serverList = nullptr;
    AccountRefresher* m_account = nullptr;
    QTimer* m_serverRefreshTimer = nullptr;
    UpdateCheckSchedule* m_updateChecks = nullptr;
    bool m_selectingServer = false;
};

} // namespace MvpCore
