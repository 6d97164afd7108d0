// A program that restarts itself through the client model and the real launcher, as the
// program does when the user links another client. Started with "--restart" it asks for the
// restart, quits, and lingers a moment before it ends, as a real program's shutdown does; the
// copy the launcher starts only notes that it ran. Everything goes to the file named by
// CORVALIS_RESTART_MARKER, one line each, with the time in milliseconds.
#include "common/applauncher.h"
#include "core/applicationsettings.h"
#include "mvpcore/clientmodel.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QFile>
#include <QProcess>
#include <QThread>
#include <QTimer>

namespace {

void note(const QString& what)
{
    QFile marker(QString::fromLocal8Bit(qgetenv("CORVALIS_RESTART_MARKER")));
    if (marker.open(QIODevice::Append))
        marker.write(QStringLiteral("%1 %2 %3\n")
                         .arg(what)
                         .arg(QCoreApplication::applicationPid())
                         .arg(QDateTime::currentMSecsSinceEpoch())
                         .toUtf8());
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    if (qEnvironmentVariableIsEmpty("CORVALIS_RESTART_MARKER"))
        return 2;
    if (!app.arguments().contains(QStringLiteral("--restart"))) {
        note(QStringLiteral("restarted") + (app.arguments().size() > 1 ? QStringLiteral("-with-arguments") : QString()));
        return 0;
    }
    note(QStringLiteral("first"));
    MvpCore::ClientModel::Probes probes = MvpCore::ClientModel::Probes::system();
    probes.appConfigDirPath = QString::fromLocal8Bit(qgetenv("CORVALIS_RESTART_CONFIG"));
    const QString launcher = QString::fromLocal8Bit(qgetenv("CORVALIS_RESTART_LAUNCHER"));
    probes.startLauncher = [launcher](const QStringList& processes, const QString& application,
                                      const QStringList& arguments) {
        return QProcess::startDetached(launcher,
                                       Common::AppLauncher::launcherArguments(processes, application, arguments));
    };
    MvpCore::ClientModel model(nullptr, probes);
    QList<Torrent::Client::ClientType> clients;
    if (!qEnvironmentVariableIsEmpty("CORVALIS_RESTART_CLIENT"))
        clients << Torrent::Client::UTorrentClient;
    QTimer::singleShot(0, &model, [&] { model.restartApp(clients); });
    const int code = app.exec();
    QThread::msleep(1500);
    note(QStringLiteral("ended"));
    return code;
}
