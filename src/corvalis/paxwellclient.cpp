/*
 * Reads the three settings files, then builds the main window, the presenter and the torrent
 * hand-over that later starts feed. exec must succeed before handleMessage or openStartTorrents do
 * anything, since both check for the objects it creates. The destructor takes these objects down
 * in order of dependence and frees the settings singletons last.
 */
#include "paxwellclient.h"

#include "core/applicationsettings.h"
#include "core/global.h"
#include "core/torrentsettings.h"
#include "core/usersettings.h"
#include "gui/desktopurlopener.h"
#include "gui/widgetdialogs.h"
#include "mvpcore/mainmodel.h"
#include "mvpcore/mainpresenter.h"
#include "mvpcore/torrenthandover.h"
#include "mvpgui/mainwindow.h"
#include "util/graphics/graphics.h"
#include "util/loggers.h"

#include <hollowway/hollowway.h>

#include <QApplication>
#include <QDebug>
#include <QDir>
#include <QFontDatabase>
#include <QMessageBox>

PaxwellClient::PaxwellClient(bool startHidden, QObject* parent)
    : QObject(parent)
    , m_dialogs(std::make_unique<Gui::WidgetDialogs>())
    , m_urlOpener(std::make_unique<Gui::DesktopUrlOpener>())
    , m_startHidden(startHidden)
{
    // A font that fails to load only warns; the start goes on and still applies the style sheet
    // below.
    if (QFontDatabase::addApplicationFont(QStringLiteral(":/fonts/Plumb-Regular.otf")) < 0)
        qWarning("Unable to load fonts");
    Util::Graphics::setStyleSheet(QStringLiteral(":/qss/qvclient.qss"), qApp);
}

PaxwellClient::~PaxwellClient()
{
    // The hand-over goes first since it uses the presenter's model and client presenter; the
    // settings are freed after everything that may still read them.
    m_handOver.reset();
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
    // Installed before any settings are read, so their warnings already pass through these
    // handlers.
    qInstallMessageHandler(msgHandler);
    hollowway_set_logger(libMsgHandler);
    // Short-circuit order: a failed user settings read stops the start before the other two files
    // are read, and no window is made.
    if (!readUserSettings() || !readApplicationSettings() || !readTorrentSettings())
        return false;
    m_window = new MvpGui::MainWindow(m_dialogs.get(), m_urlOpener.get());
    MvpCore::MainPresenter::Dependencies dependencies =
        MvpCore::MainPresenter::Dependencies::system(m_dialogs.get(), m_urlOpener.get());
    dependencies.startHidden = m_startHidden;
    m_presenter = new MvpCore::MainPresenter(m_window, std::move(dependencies));
    m_handOver = std::make_unique<MvpCore::TorrentHandOver>(
        m_window, m_presenter->model()->clientModel(), m_presenter->clientPresenter(),
        m_dialogs.get());
    return true;
}

QWidget* PaxwellClient::activationWindow() const
{
    return m_window;
}

void PaxwellClient::openStartTorrents(const QStringList& items)
{
    // Nothing happens before exec has made the hand-over, and an empty list is not passed on.
    if (m_handOver && !items.isEmpty())
        m_handOver->take(items);
}

void PaxwellClient::handleMessage(const QStringList& items)
{
    // Messages that arrive before exec succeeded are dropped.
    if (!m_presenter)
        return;
    // A start from the menu or a file manager means the user wants to see the program.
    m_presenter->showWindow();
    openStartTorrents(items);
}

QString PaxwellClient::settingsFilePath(const QString& fileName)
{
    return Core::Global().appConfigDirPath() + QDir::separator() + fileName;
}

bool PaxwellClient::readUserSettings()
{
    Core::UserSettings* settings = Core::UserSettings::instance();
    // Both open and read must succeed; a damaged server list after that only warns, and the start
    // continues.
    if (settings->open(settingsFilePath(Core::UserSettingsFileName)) && settings->read()) {
        if (settings->errorOccurred())
            qWarning().noquote() << "The server list of the user settings is damaged (" + settings->errorString()
                    + "); the service's list replaces it";
        return true;
    }
    qWarning() << "Error: Unable to read user settings;" << settings->errorString();
    // No window exists yet, so the box has no parent and stands alone.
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
