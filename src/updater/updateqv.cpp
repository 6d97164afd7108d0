/*
 * Drives the updater. It fetches the status file from the update server over FTP into this run's
 * private folder. Then it either compares versions and exits with a code saying which is newer, or
 * tells the user where a newer release can be downloaded and restarts the client. init() opens the
 * connection and changes into the update folder. checkVersion() or update() then prepares the
 * folder, hooks fileRetrieved to the matching handler and queues the download. The handlers end
 * through terminate(), which leaves by std::exit, so they never return to their caller.
 */
#include "updateqv.h"

#include "common/commonglobal.h"
#include "common/singleapplication.h"
#include "core/global.h"
#include "core/statusconfigparser.h"
#include "gui/checkversionwindow.h"
#include "gui/messageboxes.h"
#include "util/graphics/graphics.h"
#include "util/ver.h"

#include <QApplication>
#include <QUrl>

#include <cstdlib>

namespace {

// The status file is a few lines of text. Anything much larger, or slower than a minute,
// comes from a server (or someone on the plain FTP path) that must not fill the disk or
// keep a silent updater running.
const Network::DownloadLimits StatusFileLimits{1024 * 1024, 60};

} // namespace

UpdateQv::UpdateQv(QObject* parent)
    : QObject(parent),
      m_ftpGetter(std::make_unique<Network::FtpGetter>()),
      m_statusConfig(std::make_unique<Core::StatusConfigParser>())
{
    // Texts are looked up by the action and error codes the FTP getter reports; a code missing
    // here gives an empty text.
    m_actionTexts = {
        {Network::ConnectAction, tr("Connecting to ftp-server...")},
        {Network::LoginAction, tr("Login to ftp-server...")},
        {Network::ChangeDirAction, tr("Changing directory on ftp-server...")},
        {Network::GetFileAction, tr("Getting file...")},
        {Network::CloseAction, tr("Closing connection...")},
    };
    m_errorTexts = {
        {Network::FtpGetter::UnknownError, tr("Unknown error")},
        {Network::FtpGetter::ConnectError, tr("Connection error")},
        {Network::FtpGetter::LoginError, tr("Login error")},
        {Network::FtpGetter::ChangeDirError, tr("Error when changing directory")},
        {Network::FtpGetter::GetFileError, tr("Error when getting file")},
        {Network::FtpGetter::CloseError, tr("Connection closing error")},
    };
    // Connected once for the object's life, so a getter error at any step of either flow ends in
    // processFtpError().
    connect(m_ftpGetter.get(), &Network::FtpGetter::errorOccurred, this, &UpdateQv::processFtpError);
}

UpdateQv::~UpdateQv() = default;

bool UpdateQv::init()
{
    // The results of both calls are not checked, so init() answers true in every case; a getter
    // failure can surface only through errorOccurred.
    m_ftpGetter->open(CommonGlobal::ftpParams());
    m_ftpGetter->cd(Core::Global::qvRootDir());
    return true;
}

bool UpdateQv::queueStatusFile()
{
    // The run's own folder exists only once the goal has prepared it.
    if (!m_ftpGetter->setDownloadDir(Core::Global::appTempDirPath())) {
        Gui::MessageBoxes::critical(tr("Unable to set download dir"));
        // This call does not return, because terminate() ends in std::exit, so no download is
        // queued without a folder.
        runClientWoUpdAndQuit();
    }
    // The status file lands in the download folder under its own name.
    if (!m_ftpGetter->getFile(Core::Global::statusFileName(), QString(), StatusFileLimits)) {
        m_errorString = m_ftpGetter->errorString();
        return false;
    }
    return true;
}

bool UpdateQv::checkVersion(const QString& version, bool silent)
{
    m_currentVersion = version;
    // The window and connections are made only after the folder exists, so a failure here leaves
    // nothing to tear down.
    if (!Core::Global::prepareTempStorage()) {
        m_errorString = tr("Unable to prepare temp storage dir");
        return false;
    }
    m_checkVersionWindow = std::make_unique<Gui::CheckVersionWindow>();
    // Under a SingleApplication, a second start brings this window forward. Under a plain
    // QApplication the cast gives null and this step is left out.
    if (auto* app = qobject_cast<Common::SingleApplication*>(QCoreApplication::instance()))
        app->setActivationWindow(m_checkVersionWindow.get());
    m_checkVersionWindow->setWindowTitle(tr("Paxwell Updater"));
    m_checkVersionWindow->setMessage(tr("Preparing for check version..."));

    // Both handlers are connected before the download is queued, so no retrieved file or action
    // change can arrive before its handler.
    connect(m_ftpGetter.get(), &Network::FtpGetter::fileRetrieved, this, &UpdateQv::compareVersions);
    connect(m_ftpGetter.get(), &Network::FtpGetter::actionChanged, this,
            &UpdateQv::setCheckVerWindowMessage);

    Util::Graphics::moveWindowToCenter(m_checkVersionWindow.get(), QPoint(0, -110));
    // A silent check still builds the window and updates its message; the window is only kept
    // hidden.
    if (!silent)
        m_checkVersionWindow->show();
    return queueStatusFile();
}

void UpdateQv::setCheckVerWindowMessage(Network::Action action)
{
    if (m_checkVersionWindow)
        m_checkVersionWindow->setMessage(m_actionTexts.value(action));
}

void UpdateQv::compareVersions()
{
    if (!m_statusConfig->read(Core::Global::statusFilePath())) {
        Gui::MessageBoxes::critical(
            tr("Unable to read status file config: %1").arg(m_statusConfig->errorString()));
        runClientWoUpdAndQuit();
    }
    // Only a strictly newer server version gives DifferentVerExitCode; an equal or older one gives
    // SameVerExitCode. The caller learns the result from the exit code alone.
    const bool newer = Util::Ver::isNewerVer(m_statusConfig->actualVersion(), m_currentVersion);
    terminate(newer ? CommonGlobal::DifferentVerExitCode : CommonGlobal::SameVerExitCode);
}

bool UpdateQv::update(const QString& version)
{
    m_currentVersion = version;
    if (!Core::Global::prepareTempStorage()) {
        m_errorString = tr("Unable to prepare temp storage dir");
        return false;
    }
    connect(m_ftpGetter.get(), &Network::FtpGetter::fileRetrieved, this, &UpdateQv::continueUpdate);
    return queueStatusFile();
}

void UpdateQv::continueUpdate()
{
    // Disconnecting first keeps a later fileRetrieved from running this update step a second time.
    disconnect(m_ftpGetter.get(), &Network::FtpGetter::fileRetrieved, this,
               &UpdateQv::continueUpdate);
    if (!m_ftpGetter->setDownloadDir(Core::Global::appTempRepoPath())) {
        Gui::MessageBoxes::critical(tr("Unable to set download dir"));
        runClientWoUpdAndQuit();
    }
    m_statusConfig = std::make_unique<Core::StatusConfigParser>();
    if (!m_statusConfig->read(Core::Global::statusFilePath())) {
        Gui::MessageBoxes::critical(
            tr("Unable to read status config: %1").arg(m_statusConfig->errorString()));
        runClientWoUpdAndQuit();
    }
    // For example, installed "1.0.1" against server "1.0.0" is not newer, so the client restarts
    // without any message.
    const QString actual = m_statusConfig->actualVersion();
    // Only a newer release is worth the user's attention; a server that lags behind the
    // installed version (or names one that does not parse) offers nothing to download.
    if (m_currentVersion == actual || !Util::Ver::isNewerVer(actual, m_currentVersion))
        runClientWoUpdAndQuit();

    const QUrl site(CommonGlobal::webBaseUrl());
    // Both the link target and its visible host name are HTML-escaped, because the message box
    // renders rich text.
    const QString link = QStringLiteral("<a href=\"%1\">%2</a>")
                             .arg(site.toString(QUrl::FullyEncoded).toHtmlEscaped(),
                                  site.host().toHtmlEscaped());
    Gui::MessageBoxes::information(
        tr("Corvalis"), tr("New version available for download on our site %1.").arg(link),
        Qt::RichText);
    runClientWoUpdAndQuit();
}

void UpdateQv::processFtpError()
{
    QString text;
    const int code = m_ftpGetter->error();
    // With NoError only the getter's own message is shown. With both parts the text reads
    // "Connection error: " followed by that message.
    if (code != Network::FtpGetter::NoError)
        text = m_errorTexts.value(code);
    if (!m_ftpGetter->errorString().isEmpty())
        text += QStringLiteral(": ") + m_ftpGetter->errorString();
    Gui::MessageBoxes::critical(text);
    runClientWoUpdAndQuit();
}

void UpdateQv::runClientWoUpdAndQuit()
{
    // A client that fails to start is only logged; the updater exits with 0 either way.
    if (!Core::Global::runClientAppWoUpdate())
        qWarning() << "Unable to start the client";
    terminate(0);
}

void UpdateQv::terminate(int code)
{
    // exit() only ends a running event loop, and processEvents() lets queued work run once.
    // std::exit() then ends the process even without a loop, running static destructors such as
    // the one that removes the run folder.
    QCoreApplication::exit(code);
    QCoreApplication::processEvents();
    std::exit(code);
}
