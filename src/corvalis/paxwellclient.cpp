#include "paxwellclient.h"

#include "core/applicationsettings.h"
#include "core/global.h"
#include "core/torrentsettings.h"
#include "core/usersettings.h"
#include "gui/desktopurlopener.h"
#include "gui/widgetdialogs.h"
#include "mvpcore/mainpresenter.h"
#include "mvpgui/mainwindow.h"
#include "util/graphics/graphics.h"
#include "util/loggers.h"

#include <hollowway/hollowway.h>

#include <QApplication>
#include <QDebug>
#include <QDir>
#include <QFontDatabase>
#include <QMessageBox>

PaxwellClient::PaxwellClient(QObject* parent)
    : QObject(parent)
    , m_dialogs(std::make_unique<Gui::WidgetDialogs>())
    , m_urlOpener(std::make_unique<Gui::DesktopUrlOpener>())
{
    if (QFontDatabase::addApplicationFont(QStringLiteral(":/fonts/Plumb-Regular.otf")) < 0)
        qWarning("Unable to load fonts");
    Util::Graphics::setStyleSheet(QStringLiteral(":/qss/qvclient.qss"), qApp);
}

PaxwellClient::~PaxwellClient()
{
    delete m_presenter;
    m_presenter = nullptr;
    delete m_window;
    m_window = nullptr;
    Core::TorrentSettings::freeInstance();
    Core::ApplicationSettings::freeInstance();
    Core::UserSettings::freeInstance();
}

bool PaxwellClient::exec()
{
    qInstallMessageHandler(msgHandler);
    hollowway_set_logger(libMsgHandler);
    if (!readUserSettings() || !readApplicationSettings() || !readTorrentSettings())
        return false;
    m_window = new MvpGui::MainWindow(m_dialogs.get(), m_urlOpener.get());
    m_presenter = new MvpCore::MainPresenter(m_window, m_dialogs.get(), m_urlOpener.get());
    return true;
}

QWidget* PaxwellClient::activationWindow() const
{
    return m_window;
}

void PaxwellClient::handleMessage(const QString& message)
{
    // The client page says where a file goes when no built-in client takes it.
    if (message.isEmpty())
        return;
    if (m_presenter)
        m_presenter->openFile(message);
}

QString PaxwellClient::settingsFilePath(const QString& fileName)
{
    return Core::Global().appConfigDirPath() + QDir::separator() + fileName;
}

bool PaxwellClient::readUserSettings()
{
    Core::UserSettings* settings = Core::UserSettings::instance();
    if (settings->open(settingsFilePath(Core::UserSettingsFileName)) && settings->read()) {
        if (settings->errorOccurred())
            qWarning().noquote() << "The server list of the user settings is damaged (" + settings->errorString()
                    + "); the service's list replaces it";
        return true;
    }
    qWarning() << "Error: Unable to read user settings;" << settings->errorString();
    QMessageBox::critical(nullptr, tr("Error"), tr("Unable to read user settings file"), QMessageBox::Ok);
    return false;
}

bool PaxwellClient::readApplicationSettings()
{
    // A damaged file is rebuilt with defaults, so this never stops the start.
    return Core::ApplicationSettings::instance()->read(settingsFilePath(Core::AppSettingsFileName));
}

bool PaxwellClient::readTorrentSettings()
{
    Core::TorrentSettings* settings = Core::TorrentSettings::instance();
    if (settings->read(settingsFilePath(Core::TorrentSettingsFileName)))
        return true;
    qWarning().noquote() << "Error: Unable to read torrent clients settings;" << settings->errorsString();
    QMessageBox::critical(nullptr, tr("Error"), tr("Unable to read torrent clients settings file"),
                          QMessageBox::Ok);
    return false;
}
