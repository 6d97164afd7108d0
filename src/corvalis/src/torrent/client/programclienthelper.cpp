#include "torrent/client/programclienthelper.h"

#include "sys/processprober.h"

#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

#include <utility>

namespace Torrent::Client {

ProgramClientHelper::ProgramClientHelper(const ClientPlaces& places, Names names)
    : ClientHelper(places.appConfigDirPath, names.clientName)
    , m_programFolders(places.programFolders)
    , m_names(std::move(names))
{
}

QList<int> ProgramClientHelper::pidsIn(const Sys::ProcessProber& listing) const
{
    // A daemon of the system (Debian's deluged service, say) runs for another user, and a
    // client started with another home keeps its settings there: neither holds this file.
    const QString configHome = configHomePath();
    QList<int> pids = listing.pidsOfPrograms(m_names.processes);
    pids.removeIf([&configHome](int pid) {
        // One that has ended but waits to be collected by its parent (another program's,
        // whose environment can no longer be read) holds nothing either.
        if (!Sys::ProcessProber::belongsToThisUser(pid) || !Sys::ProcessProber::isRunning(pid))
            return true;
        const QString itsHome = Sys::ProcessProber::configHomeOf(pid);
        return !itsHome.isEmpty() && QDir::cleanPath(itsHome) != QDir::cleanPath(configHome);
    });
    return pids;
}

QString ProgramClientHelper::findProgram()
{
    for (const QString& program : programsToStart()) {
        const QString path = QStandardPaths::findExecutable(program, m_programFolders);
        if (!path.isEmpty())
            return path;
    }
    // Installed where the search does not look (a folder of its own): the running one shows
    // where.
    for (const int pid : runningPids()) {
        for (const QString& word : m_processProber->processes().value(pid).split(QLatin1Char(' '))) {
            if (m_names.programs.contains(QFileInfo(word).fileName()) && QFileInfo(word).isExecutable()
                && QFileInfo(word).isAbsolute())
                return word;
        }
    }
    return QString();
}

QString ProgramClientHelper::configHomePath()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
}

bool ProgramClientHelper::populateData()
{
    const QString configHome = configHomePath();
    if (configHome.isEmpty()) {
        setError(3, QStringLiteral("Unable to find the configuration folder"));
        return false;
    }
    const QString program = findProgram();
    if (program.isEmpty()) {
        setError(6, QStringLiteral("Client program \"%1\" is not installed").arg(m_names.programs.join(QStringLiteral("\" or \""))));
        return false;
    }
    m_appFilePath = program;
    m_appDirPath = QDir::homePath();
    m_configFileName = m_names.settingsFileName;
    m_configFilePath = configHome + QLatin1Char('/') + m_names.settingsFolder + QLatin1Char('/') + m_names.settingsFileName;
    m_clientName = m_names.clientName;
    m_processName = program;
    if (!QFileInfo::exists(m_configFilePath)) {
        setError(7, QStringLiteral("Client config file path \"%1\" does not exist").arg(m_configFilePath));
        return false;
    }
    return true;
}

} // namespace Torrent::Client
