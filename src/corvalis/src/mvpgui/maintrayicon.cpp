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
    text.replace(QLatin1Char('&'), QLatin1String("&&"));
    text.replace(QLatin1Char('\t'), QLatin1Char(' '));
    return text;
}

} // namespace

MainTrayIcon::MainTrayIcon(QObject* parent)
    : QSystemTrayIcon(parent)
    , m_menu(std::make_unique<QMenu>())
{
    m_menu->setObjectName(QStringLiteral("trayMenu"));
    m_connectAction = addAction(m_menu.get(), "connectAction", &MainTrayIcon::connectTriggered);
    m_disconnectAction = addAction(m_menu.get(), "disconnectAction", &MainTrayIcon::disconnectTriggered);
    m_menu->addSeparator();
    m_settingsAction = addAction(m_menu.get(), "settingsAction", &MainTrayIcon::settingsTriggered);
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
    retranslate();
    setContextMenu(m_menu.get());

    m_pictures.insert(ConnectionTone::Unprotected, QIcon(QStringLiteral(":/trayicons/disconnected_icon.png")));
    m_pictures.insert(ConnectionTone::Connecting, QIcon(QStringLiteral(":/trayicons/connecting_icon.png")));
    m_pictures.insert(ConnectionTone::Protected, QIcon(QStringLiteral(":/trayicons/connected_icon.png")));
    m_pictures.insert(ConnectionTone::Alarm, QIcon(QStringLiteral(":/trayicons/alarm_icon.png")));
    setIcon(m_pictures.value(m_tone));
    setConnectionActionsEnabled(false, false);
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
    action->setText(literalMenuText(action->text()));
    m_connectionPoints->addAction(action);
}

} // namespace MvpGui
