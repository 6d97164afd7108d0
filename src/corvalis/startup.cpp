/*
 * Start-up steps: the window icon and style, the log files, checks that a system tray and the
 * settings files exist, copying of settings templates, and claiming the fixed local port. Each
 * failing check shows a critical message box itself and returns false, leaving it to the caller to
 * stop. All user-facing texts are translated in one shared context.
 */
#include "startup.h"

#include "core/global.h"
#include "core/settingstemplates.h"
#include "mvpcore/connectionstate.h"
#include "sys/pathprober.h"
#include "sys/portholder.h"
#include "util/loggers.h"
#include "util/logwriter.h"

#include <QApplication>
#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QIcon>
#include <QMessageBox>
#include <QStyleFactory>
#include <QSystemTrayIcon>

#include <hollowway/hollowway.h>

namespace Startup {

void init(bool debug)
{
    // Qt 6 already takes C strings and translations as UTF-8.
    QApplication::setWindowIcon(QIcon(QStringLiteral(":/appicon/appicon.icns")));
    QApplication::setStyle(QStyleFactory::create(QStringLiteral("Fusion")));
    // The result is ignored: when the data path is unknown, the log writers are simply left
    // unconfigured.
    adjustLoggers(debug);
}

bool adjustLoggers(bool debug)
{
    bool ok = false;
    QString base = Sys::PathProber().programDataPath(&ok);
    if (!ok) {
        qWarning("Unable to retrieve ProgramData path");
        return false;
    }
    // Backslashes become slashes, so the paths built below use a single separator.
    base.replace(QLatin1Char('\\'), QLatin1Char('/'));
    const Core::Global global;
    const QString folder = base + QLatin1Char('/') + global.appName() + QLatin1Char('/');
    const QString appLogPath = folder + global.appLogFileName();
    const QString libLogPath = folder + global.libLogFileName();
    // Old logs are deleted, so each run starts with empty files.
    for (const QString& path : {appLogPath, libLogPath}) {
        if (QFileInfo::exists(path))
            QFile::remove(path);
    }

    Util::LogWriter& app = gAppLogger();
    app.setFilePath(appLogPath);
    // The app log marks date, time and level on each line; the library log marks only date and
    // time.
    app.setHeader(Util::LogWriter::DateTimeHeader | Util::LogWriter::LevelHeader);

    Util::LogWriter& lib = gLibLogger();
    lib.setFilePath(libLogPath);
    lib.setHeader(Util::LogWriter::DateTimeHeader);
    // Debug runs keep every library message; otherwise only warnings and worse are kept.
    lib.setLevel(debug ? QtDebugMsg : QtWarningMsg);
    return true;
}

bool checkTrayAvailability()
{
    if (QSystemTrayIcon::isSystemTrayAvailable())
        return true;
    // The same text goes to the log untranslated and to the message box translated.
    const QString text = QApplication::translate("PaxwellClient", "Couldn't detect any system tray on this system.");
    qWarning("Couldn't detect any system tray on this system.");
    QMessageBox::critical(nullptr, QApplication::translate("PaxwellClient", "Systray"), text, QMessageBox::Ok);
    return false;
}

void seedSettings()
{
    const QString config = Core::Global().appConfigDirPath();
    // In a build folder or a per-user installation the settings lie next to the program.
    if (config.isEmpty() || config == QCoreApplication::applicationDirPath())
        return;
    Core::SettingsTemplates templates(Core::SettingsTemplates::installedFolder());
    // A template folder that is not complete is skipped silently.
    if (!templates.isComplete())
        return; // not installed system-wide: nothing to copy from
    // A failed copy is only logged; seedSettings never stops start-up.
    if (!templates.copyMissingInto(config))
        qWarning().noquote() << "Unable to copy the settings templates:" << templates.errorString();
}

bool checkAppDataAvailability()
{
    const QString dir = Core::Global().appConfigDirPath();
    for (const QString& name : {Core::UserSettingsFileName, Core::AppSettingsFileName,
                                Core::TorrentSettingsFileName}) {
        // All three settings files must exist. An empty config path fails at the first one, and
        // one message box covers any missing file.
        if (dir.isEmpty() || !QFileInfo::exists(dir + QDir::separator() + name)) {
            QMessageBox::critical(nullptr, QApplication::translate("PaxwellClient", "Error"),
                                  QApplication::translate("PaxwellClient", "Unable to retrieve app data path"),
                                  QMessageBox::Ok);
            return false;
        }
    }
    return true;
}

// Shows the message and returns; the program is not ended here.
void refuseSecondSession()
{
    qWarning("Corvalis runs in another session with the same settings");
    QMessageBox::critical(
        nullptr, QApplication::translate("PaxwellClient", "Corvalis"),
        QApplication::translate("PaxwellClient",
                                "Corvalis is already running in another session of your user "
                                "account, with the same settings. Quit it there first: only one "
                                "Corvalis can protect your connection at a time."),
        QMessageBox::Ok);
}

void reportSilentInstance()
{
    qWarning("Corvalis is running but does not answer");
    QMessageBox::critical(
        nullptr, QApplication::translate("PaxwellClient", "Corvalis"),
        QApplication::translate("PaxwellClient",
                                "Corvalis is already running but does not answer. Nothing was "
                                "handed to it; try again in a moment."),
        QMessageBox::Ok);
}

bool claimLocalPort()
{
    // The library call returns 0 once the port is claimed; any other value is handled as the port
    // being taken.
    if (hollowway_claim_local_port() == 0)
        return true;
    // The same port the log line names. It is used here only to look up what currently holds it.
    constexpr quint16 localPort = 26268;
    MvpCore::ConnectionState state;
    state.phase = MvpCore::ConnectionState::Stopped;
    state.reason = MvpCore::ConnectionState::LocalPortTaken;
    // The detail describes whatever holds the port, so the sentence can tell the user which
    // program to end.
    state.detail = Sys::PortHolder::find(localPort).description();
    const QString text = MvpCore::ConnectionStateText::sentence(state) + QLatin1Char(' ')
        + QApplication::translate("PaxwellClient",
                                  "Corvalis cannot protect your connection while it does. Please end "
                                  "that program, then start Corvalis again.");
    // The log writers are not installed yet: this goes to the program's error output.
    qWarning().noquote() << "Unable to claim 127.0.0.1:26268:" << hollowway_last_error() << "-" << text;
    QMessageBox::critical(nullptr, QApplication::translate("PaxwellClient", "Error"), text, QMessageBox::Ok);
    return false;
}

} // namespace Startup
