#include "paxwellclient.h"
#include "startup.h"

#include "common/singleapplication.h"
#include "common/terminationsignals.h"
#include "core/commandline.h"
#include "core/global.h"
#include "sys/memoryprober.h"
#include "util/stalldetector.h"

#include <QDebug>
#include <QDir>
#include <QFileInfo>

#include <cstdio>

namespace {

void print(std::FILE* stream, const QString& text)
{
    std::fputs(text.toLocal8Bit().constData(), stream);
}

} // namespace

int main(int argc, char** argv)
{
    Sys::MemoryProber::limitHeapAreas();

    // Before the application object: --help and --version answer on a terminal without a
    // display, and a mistyped option costs no window.
    const QStringList arguments = Core::CommandLine::fromArgv(argc, argv);
    const QString program = QFileInfo(arguments.value(0, QStringLiteral("qvclient"))).fileName();
    Core::CommandLine commandLine;
    if (!commandLine.parse(arguments, QDir::currentPath())) {
        print(stderr, QStringLiteral("%1: %2\nTry '%1 --help' for more information.\n")
                          .arg(program, commandLine.errorString()));
        return 2;
    }
    if (commandLine.helpRequested()) {
        print(stdout, Core::CommandLine::helpText(program));
        return 0;
    }
    if (commandLine.versionRequested()) {
        print(stdout, Core::CommandLine::versionText());
        return 0;
    }

    // One instance per configuration folder: its lock also keeps out a start from another
    // login session, which would empty the running one's logs and fight over its tunnel.
    Common::SingleApplication app(QStringLiteral("Corvalis"), argc, argv,
                                  [] { return Core::Global().appConfigDirPath(); });
    if (app.isRunningElsewhere()) {
        Startup::refuseSecondSession();
        return 1;
    }
    // A second login item, or the session starting one while the user already has: the running
    // program stays as it is, in the tray.
    if (app.isRunning() && commandLine.hidden() && commandLine.torrents().isEmpty())
        return 0;
    if (app.sendMessage(commandLine.torrents(), 5000)) {
        qDebug("There is already exists one instance of application");
        return 0;
    }
    if (app.isRunning()) {
        // What this start was given must not vanish without a word.
        Startup::reportSilentInstance();
        return 1;
    }

    Startup::init(commandLine.debug());

    QApplication::setQuitOnLastWindowClosed(true);
    if (!Startup::checkTrayAvailability())
        return 1;
    Startup::seedSettings();
    if (!Startup::checkAppDataAvailability())
        return 1;
    if (!Startup::claimLocalPort())
        return 1;
    QApplication::setQuitOnLastWindowClosed(false);

    // Debug builds name whatever holds the GUI thread, from the start on; so does any build
    // started with CORVALIS_STALL_LOG set (the program's benchmark does).
    Util::StallDetector stalls;
    if (Util::StallDetector::inThisBuild || qEnvironmentVariableIsSet("CORVALIS_STALL_LOG"))
        stalls.start();

    PaxwellClient client(commandLine.hidden());
    QObject::connect(&app, &Common::SingleApplication::messageReceived, &client,
                     &PaxwellClient::handleMessage);
    if (!client.exec())
        return 1;
    // The window opens on every later start (handleMessage), also when it is hidden.
    app.setActivationWindow(client.activationWindow(), false);
    app.startDelivering();
    // The end of a desktop session or a Ctrl-C quits as Exit does, through the destructors.
    Common::TerminationSignals termination;
    if (termination.install())
        QObject::connect(&termination, &Common::TerminationSignals::received, &app, &QCoreApplication::quit);
    client.openStartTorrents(commandLine.torrents());
    return app.exec();
}
