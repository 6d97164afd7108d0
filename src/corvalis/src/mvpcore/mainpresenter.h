#pragma once

#include "core/serviceapi.h"
#include "mvpcore/clientmodel.h"
#include "mvpcore/connectionmodel.h"
#include "mvpcore/hollowwayadapter.h"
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
class QNetworkAccessManager;
class QNetworkReply;
class QTime;

namespace MvpCore {

class ClientPresenter;
class ConnectionPresenter;
class GeneralSettingsPresenter;
class HelpPresenter;
class IDialogs;
class IUrlOpener;
class MainModel;
class StatisticsPresenter;

// The controller of the main window. It creates the main model and the five page presenters,
// runs the start-up flow (server list, greeting, choice of the server and the automatic
// start, update check, clean-up, arrangement of the pages), follows the tunnel's status,
// keeps the server list and the account fresh, and carries out the connection point menu and
// the Apply, OK and Cancel buttons.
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

        static Dependencies system(IDialogs* dialogs, IUrlOpener* urlOpener);
    };

    static constexpr int trayMessageMs = 10000;
    static constexpr int autoStartIntervalMs = 500;
    static constexpr int serverRefreshIntervalMs = 10000;
    static constexpr int serviceRefreshIntervalMs = 14400000; // four hours
    static constexpr int dailyCheckMinuteOfDay = 21 * 60;

    MainPresenter(IMainView* view, IDialogs* dialogs, IUrlOpener* urlOpener,
                  QObject* parent = nullptr);
    MainPresenter(IMainView* view, Dependencies dependencies, QObject* parent = nullptr);
    // Stops the tunnel, ends the pages' presenters, then the main model, which gives an
    // external client its own settings back.
    ~MainPresenter() override;

    MainModel* model() const { return m_model; }
    IMainView* view() const { return m_view; }
    ConnectionPresenter* connectionPresenter() const { return m_connectionPresenter; }
    ClientPresenter* clientPresenter() const { return m_clientPresenter; }
    GeneralSettingsPresenter* generalSettingsPresenter() const { return m_generalSettingsPresenter; }
    HelpPresenter* helpPresenter() const { return m_helpPresenter; }
    StatisticsPresenter* statisticsPresenter() const { return m_statisticsPresenter; }
    QActionGroup* connectionPoints() const { return m_connectionPoints; }
    bool isSelectingServer() const { return m_selectingServer; }
    bool isAutoStartPending() const { return m_autoStartPending; }

    // Hands a torrent file to the built-in client.
    void openFile(const QString& path);
    // Starts with the server of the table's row: prepares the client and starts the tunnel
    // (or points the client at the server's own proxy).
    bool startClient(int row);

    // Minutes from `now` to the next 21:00; 1440 at 21:00 itself.
    static int minutesUntilDailyCheck(const QTime& now);

    void updateModel() override;
    void updateView() override;
    void connectModelView() override;
    void updateModel(IMainView::Inlay inlay);
    void updateView(IMainView::Inlay inlay);

signals:
    void openTorrent(const QString& filename);
    void addMagnetUri(const QString& uri);

public slots:
    void changeStatus(HollowwayAdapter::Status status);
    void processActionTriggered(QAction* action);
    // The connection point at `index` of the menu: asks, stores it and restarts.
    void processActionTriggered(int index);
    void processApplyAction();
    void processCancelAction();
    void processCloseDialogChanged(bool isAlwaysAsk);
    void processClientRestartDialogChanged(bool isAlwaysAsk);
    void processError(const QString& error);
    void processMessage(const QString& text);
    void processOkAction();
    void processRandomActionToggle(bool checked);
    void processStartClient();
    void processRestartClient();
    void processSupportAction();
    void refreshServerTable();
    void tryAutoStart();
    void processUserAccountUpdate();
    void checkUpdatesSilent();
    void showWindow();
    void checkTunnelForBuiltInClient();
    void loginRequestFinished(QNetworkReply* reply);
    void serversRequestFinished(QNetworkReply* reply);
    void processEncMode(int index);
    void processUnlinkClient();
    void processServerStatus(bool pinged);
    void getServersList();
    void getAccountInfo();

private:
    void createPresenters();
    void createConnectionPoints();
    void greetOnFirstRun();
    void showUpdateMessage();
    void checkUpdates();
    void scheduleDailyCheck();
    void removeBackup();
    void checkFirstRunWizard();
    void processServerSelection();
    void checkStartAtStartup();
    void applyPages();
    void setCheckedAction(int row);
    Presenter* presenter(IMainView::Inlay inlay) const;
    void showTrayMessage(const QString& title, const QString& text, IMainView::MessageIcon icon);

    MainModel* m_model = nullptr;
    IMainView* m_view = nullptr;
    Dependencies m_deps;
    QMap<IMainView::Inlay, Presenter*> m_presenters;
    ClientPresenter* m_clientPresenter = nullptr;
    ConnectionPresenter* m_connectionPresenter = nullptr;
    GeneralSettingsPresenter* m_generalSettingsPresenter = nullptr;
    HelpPresenter* m_helpPresenter = nullptr;
    StatisticsPresenter* m_statisticsPresenter = nullptr;
    QActionGroup* m_connectionPoints = nullptr;
    QNetworkAccessManager* m_network = nullptr;
    QTimer* m_serverRefreshTimer = nullptr;
    QTimer* m_autoStartTimer = nullptr;
    // Single-shot: the next server list, account and daily update check.
    QTimer* m_serverListTimer = nullptr;
    QTimer* m_accountTimer = nullptr;
    QTimer* m_dailyCheckTimer = nullptr;
    bool m_selectingServer = false;
    bool m_autoStartPending = false;
};

} // namespace MvpCore
