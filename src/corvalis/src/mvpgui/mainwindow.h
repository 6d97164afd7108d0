#pragma once

#include "core/serviceapi.h"
#include "mvpcore/imainview.h"
#include "mvpgui/ui_mainwindow.h"

#include <QMap>
#include <QPointer>
#include <QString>
#include <QSystemTrayIcon>
#include <QWidget>

class QAbstractButton;
class QCloseEvent;
class QDragEnterEvent;
class QDragLeaveEvent;
class QDragMoveEvent;
class QDropEvent;
class QEvent;
class QLabel;

namespace Core {
class ApplicationSettings;
class UserSettings;
} // namespace Core

namespace Gui {
class CloseDialog;
}

namespace MvpCore {
class IDialogs;
class IUrlOpener;
} // namespace MvpCore

namespace MvpGui {

class ClientForm;
class ConnectionForm;
class GeneralSettingsForm;
class HelpForm;
class LoginForm;
class MainTrayIcon;
class StatisticsForm;

// The program's window (823 x 499) and its icon in the system tray.
//
// Without a complete account (SSH login and password, account name and password digest) the
// window is the login form; with one, a header band (page selectors, encryption level, the
// connection's state) over the five pages: general settings (0), connection (1), torrent
// client (2), the account (3) and help (4). Closing the window hides it in the tray; the tray
// menu's Exit ends the program, after asking when the main presenter says so.
//
// The connection's state shows in the tray icon's picture, its tooltip and the header's
// status pill, all from the one ConnectionState; the tray menu offers Connect and Disconnect
// as the state allows.
class MainWindow : public QWidget, public MvpCore::IMainView
{
    Q_OBJECT

public:
    // What the window and its pages take from outside. system() gives the program's own
    // service address and settings; tests replace what they must.
    struct Dependencies
    {
        MvpCore::IDialogs* dialogs = nullptr;     // every box; must outlive the window
        MvpCore::IUrlOpener* urlOpener = nullptr; // the service's pages; must outlive it
        Core::ServiceApi serviceApi;               // the login and the account's key refresh
        Core::UserSettings* userSettings = nullptr;        // the account; must outlive it
        Core::ApplicationSettings* appSettings = nullptr;  // must outlive the window

        static Dependencies system(MvpCore::IDialogs* dialogs, MvpCore::IUrlOpener* urlOpener);
    };

    // The program's window: the settings singletons and the deployment's service. The
    // program hands in the same dialogs and browser as it gives the main presenter.
    MainWindow(MvpCore::IDialogs* dialogs, MvpCore::IUrlOpener* urlOpener,
               QWidget* parent = nullptr);
    explicit MainWindow(const Dependencies& dependencies, QWidget* parent = nullptr);
    ~MainWindow() override;

    void setAskBeforeQuit(bool ask) override;
    void setAppName(const QString& name) override;
    void showTrayMessage(const QString& title, const QString& text, MessageIcon icon,
                         int durationMs, Inlay concerns) override;
    void setStatus(HollowwayAdapter::Status status) override;
    void setEncryptionLevel(int level) override;
    void setConnectionState(const MvpCore::ConnectionState& state) override;
    void addConnectionPoint(QAction* action) override;
    Inlay currentInlay() const override;
    void setCurrentInlay(Inlay inlay) override;
    void minimizeToTray() override;
    MvpCore::IGeneralSettingsView* generalSettingsView() override;
    MvpCore::IConnectionView* connectionView() override;
    MvpCore::IClientView* clientView() override;
    MvpCore::IStatisticsView* statisticsView() override;
    MvpCore::IHelpView* helpView() override;
    bool isVisible() const override;
    void show() override;
    void setInlayEnabled(Inlay inlay, bool enabled) override;
    QWidget* mainWindow() override { return this; }
    MvpCore::MainViewSignals* viewSignals() override { return &m_viewSignals; }

protected:
    void closeEvent(QCloseEvent* event) override;
    // Torrent files and magnet links dropped anywhere on the window (the torrents table
    // included) are handed to the presenters.
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dragLeaveEvent(QDragLeaveEvent* event) override;
    void dropEvent(QDropEvent* event) override;
    void changeEvent(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private slots:
    void processSelectorButtonToggling(bool checked);
    void processTrayIconActivating(QSystemTrayIcon::ActivationReason reason);
    void openSettingsDialog();
    // The General Settings page, which has no selector of its own.
    void openGeneralSettings();
    void openStatisticsDialog();
    void openAboutDialog();
    void quitWithAsk();
    // A click on a tray message: the window opens on the page the message concerns.
    void openNotice(int kind);
    void processUserSettings();
    void on_comboBox_currentIndexChanged(int index);

private:
    void createPages();
    void setupSelectors();
    void setupTray();
    void setupShortcuts();
    void setupDrops();
    void showAccountState(bool complete);
    bool accountComplete() const;
    void showInlay(Inlay inlay);
    void quit();
    void updateConnectionActions();

    MvpCore::MainViewSignals m_viewSignals{this};
    Dependencies m_deps;
    Ui_MainWindow ui;

    GeneralSettingsForm* m_generalSettingsPage = nullptr;
    ConnectionForm* m_connectionPage = nullptr;
    ClientForm* m_clientPage = nullptr;
    StatisticsForm* m_statisticsPage = nullptr;
    HelpForm* m_helpPage = nullptr;
    LoginForm* m_loginForm = nullptr;
    MainTrayIcon* m_tray = nullptr;
    // Covers the window while torrents are dragged over it.
    QLabel* m_dropHint = nullptr;

    // Selector button -> page index; inlay -> selector button.
    QMap<QAbstractButton*, int> m_selectorPages;
    QMap<Inlay, QAbstractButton*> m_inlayButtons;

    bool m_askBeforeQuit = true;
    QString m_appName;
    MvpCore::ConnectionState m_connectionState;
    QPointer<Gui::CloseDialog> m_closeDialog;
    bool m_closeDialogOpen = false;
    // The application is ending: the window's close is no longer a move to the tray.
    bool m_quitting = false;
};

} // namespace MvpGui
