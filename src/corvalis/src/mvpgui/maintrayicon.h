#pragma once

#include "mvpgui/connectiontone.h"
#include "sys/desktopnotifications.h"

#include <QIcon>
#include <QMap>
#include <QSystemTrayIcon>

#include <memory>

class QAction;
class QMenu;

namespace MvpGui {

// The program's icon in the system tray: one picture per tone of the connection's state, and
// its menu, in this order: Connect, Disconnect, a separator, Settings, General settings,
// "Co&nnection Point" (the servers, filled by the main presenter), My account, a separator,
// Help (FAQ, Visit support page), About, Exit. The menu's actions are only announced; the main
// window decides what they do and when Connect and Disconnect may be chosen.
class MainTrayIcon : public QSystemTrayIcon
{
    Q_OBJECT

public:
    explicit MainTrayIcon(QObject* parent = nullptr);
    ~MainTrayIcon() override;

    void showTone(ConnectionTone tone);
    ConnectionTone tone() const { return m_tone; }
    void setConnectionActionsEnabled(bool connect, bool disconnect);

    // Appends a server to the connection point menu. Server names come from the service and
    // are shown as they are: an ampersand in one is no shortcut marker (the action's text is
    // changed to say so), a tab starts no shortcut column.
    void addConnectionPoint(QAction* action);

    QMenu* menu() const { return m_menu.get(); }
    QMenu* connectionPointMenu() const { return m_connectionPoints; }

    // Sets the menu's texts in the current language.
    void retranslate();

    // Shows a message of `kind` (the caller's number): through the desktop's notification
    // service where one runs, with the program's name and icon, replacing the last message of
    // the same kind; otherwise, and when the service does not take it, in Qt's own balloon
    // at the icon. A click on it is announced with its kind.
    void showNotice(int kind, const QString& title, const QString& text, MessageIcon icon,
                    int durationMs);

signals:
    void connectTriggered();
    void disconnectTriggered();
    void settingsTriggered();
    void generalSettingsTriggered();
    void accountTriggered();
    void aboutTriggered();
    void exitTriggered();
    void faqTriggered();
    void supportPageTriggered();
    void noticeClicked(int kind);

private:
    void showBalloon(int kind, const QString& title, const QString& text, MessageIcon icon,
                     int durationMs);
    QAction* addAction(QMenu* menu, const char* objectName, void (MainTrayIcon::*signal)());

    // A menu has no parent to belong to here: the tray icon is no widget.
    std::unique_ptr<QMenu> m_menu;
    QMenu* m_connectionPoints = nullptr;
    QMenu* m_help = nullptr;
    QAction* m_connectAction = nullptr;
    QAction* m_disconnectAction = nullptr;
    QAction* m_settingsAction = nullptr;
    QAction* m_generalSettingsAction = nullptr;
    QAction* m_accountAction = nullptr;
    QAction* m_faqAction = nullptr;
    QAction* m_supportAction = nullptr;
    QAction* m_aboutAction = nullptr;
    QAction* m_exitAction = nullptr;
    QMap<ConnectionTone, QIcon> m_pictures;
    ConnectionTone m_tone = ConnectionTone::Unprotected;
    Sys::DesktopNotifications m_notifications;
    // The kind of the message the balloon shows, for its click.
    int m_balloonKind = -1;
};

} // namespace MvpGui
