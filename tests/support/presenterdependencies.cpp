/*
 * Starts from the system's connection probes and swaps in the test's pieces: lag meters from the
 * scripted meters, recorded restarts, and the executable and known_hosts paths under the temporary
 * settings.
 */
#include "support/presenterdependencies.h"

#include "support/recordingrestarts.h"
#include "support/scriptedlagmeter.h"
#include "support/tempprogramsettings.h"

namespace TestSupport {

MvpCore::MainPresenter::Dependencies presenterDependencies(MvpCore::IDialogs* dialogs, MvpCore::IUrlOpener* browser,
                                                           const QUrl& serviceUrl, const TempProgramSettings& settings,
                                                           ScriptedLagMeters* meters, RecordingRestarts* restarts)
{
    MvpCore::MainPresenter::Dependencies deps;
    deps.dialogs = dialogs;
    deps.urlOpener = browser;
    deps.serviceApi = Core::ServiceApi(serviceUrl, settings.configDir());
    deps.arguments = QStringList{QStringLiteral("qvclient"), QStringLiteral("-wu")};
    // A fixed clock makes date-dependent output the same on every run.
    deps.clock = [] { return QDateTime(QDate(2024, 5, 1), QTime(12, 0)); };
    deps.connectionProbes = MvpCore::ConnectionModel::Probes::system();
    deps.connectionProbes.createLagMeter = [meters] { return meters->createMeter(); };
    deps.connectionProbes.executablePath = settings.home().path() + QStringLiteral("/qvclient");
    deps.clientProbes = restarts->probes(settings.configDir());
    deps.keeperProbes.knownHostsPath = settings.configDir() + QStringLiteral("/known_hosts");
    return deps;
}

} // namespace TestSupport
