/*
 * Builds the tray icon's menu, keeps its picture in step with the connection's tone, and sends
 * messages to the desktop's notification service, with Qt's balloon as the fallback. The
 * constructor creates every action through addAction, which ties the action's trigger to one of
 * the icon's own signals, and only then calls retranslate to set the texts. A notice goes first to
 * Sys::DesktopNotifications. When notify returns false, or the service later reports the message
 * undelivered, showBalloon shows it instead and records its kind, so a click on the balloon comes
 * back as noticeClicked with that kind.
 */
#include "mvpgui/maintrayicon.h"

#include <QAction>
#include <QCoreApplication>
#include <QMenu>

namespace MvpGui {

namespace {

// The menu belongs to the main window: its texts are translated in the window's context.
QString windowText(const char* text)
{
    return QCoreApplication::translate("MvpGui::MainWindow", text);
}

// The text of a menu item that shows `text` as it is.
QString literalMenuText(QString text)
{
    // Qt reads a single ampersand as a shortcut marker, so each one is doubled to show it
    // literally: "R&D 1" becomes "R&&D 1".
    text.replace(QLatin1Char('&'), QLatin1String("&&"));
    // A tab in a menu text would split it into a shortcut column, so it becomes a space.
    text.replace(QLatin1Char('\t'), QLatin1Char(' '));
    return text;
}

// Only Critical maps to Critical urgency. Information, Warning and NoIcon all go out as Normal.
Sys::DesktopNotifications::Urgency urgencyOf(QSystemTrayIcon::MessageIcon icon)
{
    return icon == QSystemTrayIcon::Critical ? Sys::DesktopNotifications::Urgency::Critical
                                             : Sys::DesktopNotifications::Urgency::Normal;
}

} // namespace

MainTrayIcon::MainTrayIcon(QObject* parent)
    : QSystemTrayIcon(parent)
    , m_menu(std::make_unique<QMenu>())
    // The icon's name in the desktop's theme, and the desktop entry, as installed.
    , m_notifications(QStringLiteral("Corvalis"), QStringLiteral("corvalis"), QStringLiteral("corvalis"))
{
    m_menu->setObjectName(QStringLiteral("trayMenu"));
    m_connectAction = addAction(m_menu.get(), "connectAction", &MainTrayIcon::connectTriggered);
    m_disconnectAction = addAction(m_menu.get(), "disconnectAction", &MainTrayIcon::disconnectTriggered);
    m_menu->addSeparator();
    m_settingsAction = addAction(m_menu.get(), "settingsAction", &MainTrayIcon::settingsTriggered);
    m_generalSettingsAction = addAction(m_menu.get(), "generalSettingsAction",
                                        &MainTrayIcon::generalSettingsTriggered);
    // Created with an empty title because retranslate sets every text in one place.
    m_connectionPoints = m_menu->addMenu(QString());
    m_connectionPoints->setObjectName(QStringLiteral("connectionPointMenu"));
    m_accountAction = addAction(m_menu.get(), "accountAction", &MainTrayIcon::accountTriggered);
    m_menu->addSeparator();
    m_help = m_menu->addMenu(QString());
    m_help->setObjectName(QStringLiteral("helpMenu"));
    m_faqAction = addAction(m_help, "faqAction", &MainTrayIcon::faqTriggered);
    m_supportAction = addAction(m_help, "supportAction", &MainTrayIcon::supportPageTriggered);
    m_aboutAction = addAction(m_menu.get(), "aboutAction", &MainTrayIcon::aboutTriggered);
    m_exitAction = addAction(m_menu.get(), "exitAction", &MainTrayIcon::exitTriggered);
    // Must follow the creation of every action and submenu, since retranslate dereferences each
    // pointer.
    retranslate();
    setContextMenu(m_menu.get());

    m_pictures.insert(ConnectionTone::Unprotected, QIcon(QStringLiteral(":/trayicons/disconnected_icon.png")));
    m_pictures.insert(ConnectionTone::Connecting, QIcon(QStringLiteral(":/trayicons/connecting_icon.png")));
    m_pictures.insert(ConnectionTone::Protected, QIcon(QStringLiteral(":/trayicons/connected_icon.png")));
    m_pictures.insert(ConnectionTone::Alarm, QIcon(QStringLiteral(":/trayicons/alarm_icon.png")));
    // m_tone starts as Unprotected, so the disconnected picture shows until showTone is given
    // another tone.
    setIcon(m_pictures.value(m_tone));
    // Connect and Disconnect both start disabled, until the window enables them through
    // setConnectionActionsEnabled.
    setConnectionActionsEnabled(false, false);

    connect(&m_notifications, &Sys::DesktopNotifications::activated, this,
            &MainTrayIcon::noticeClicked);
    connect(&m_notifications, &Sys::DesktopNotifications::undelivered, this,
            [this](int kind, const QString& title, const QString& text,
                   Sys::DesktopNotifications::Urgency urgency, int durationMs) {
                // Critical urgency comes back as the Critical icon and anything else as
                // Information, so a Warning sent through the service returns as Information.
                showBalloon(kind, title, text,
                            urgency == Sys::DesktopNotifications::Urgency::Critical ? Critical
                                                                                     : Information,
                            durationMs);
            });
    connect(this, &QSystemTrayIcon::messageClicked, this, [this] {
        // m_balloonKind stays -1 until a balloon has been shown, so a click before that announces
        // nothing.
        if (m_balloonKind >= 0)
            emit noticeClicked(m_balloonKind);
    });
}

void MainTrayIcon::showNotice(int kind, const QString& title, const QString& text,
                              MessageIcon icon, int durationMs)
{
    if (!m_notifications.notify(kind, title, text, urgencyOf(icon), durationMs))
        showBalloon(kind, title, text, icon, durationMs);
}

void MainTrayIcon::showBalloon(int kind, const QString& title, const QString& text,
                               MessageIcon icon, int durationMs)
{
    // Set before showing, so a click reports the balloon now on screen; a newer balloon overwrites
    // the kind of the older one.
    m_balloonKind = kind;
    showMessage(title, text, icon, durationMs);
}

MainTrayIcon::~MainTrayIcon() = default;

QAction* MainTrayIcon::addAction(QMenu* menu, const char* objectName,
                                 void (MainTrayIcon::*signal)())
{
    QAction* action = menu->addAction(QString());
    action->setObjectName(QLatin1String(objectName));
    connect(action, &QAction::triggered, this, signal);
    return action;
}

void MainTrayIcon::retranslate()
{
    m_connectAction->setText(windowText("Connect"));
    m_disconnectAction->setText(windowText("Disconnect"));
    m_settingsAction->setText(windowText("Settings"));
    m_generalSettingsAction->setText(windowText("General settings"));
    m_connectionPoints->setTitle(windowText("Co&nnection Point"));
    m_accountAction->setText(windowText("My account"));
    m_help->setTitle(windowText("Help"));
    m_faqAction->setText(windowText("FAQ"));
    m_supportAction->setText(windowText("Visit support page"));
    m_aboutAction->setText(windowText("About"));
    m_exitAction->setText(windowText("Exit"));
}

void MainTrayIcon::showTone(ConnectionTone tone)
{
    // Returns early for the same tone, so setIcon is not called again.
    if (tone == m_tone)
        return;
    m_tone = tone;
    setIcon(m_pictures.value(tone));
}

void MainTrayIcon::setConnectionActionsEnabled(bool connect, bool disconnect)
{
    m_connectAction->setEnabled(connect);
    m_disconnectAction->setEnabled(disconnect);
}

void MainTrayIcon::addConnectionPoint(QAction* action)
{
    // This changes the caller's action itself, so its text() afterwards returns the doubled
    // ampersands.
    action->setText(literalMenuText(action->text()));
    m_connectionPoints->addAction(action);
}

} // namespace MvpGui
