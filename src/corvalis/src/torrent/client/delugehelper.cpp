/*
 * Gives ProgramClientHelper Deluge's program and process names, settings folder and file, and its
 * start argument. Before the daemon starts, it installs the start module and puts the module's
 * folder first on the daemon's PYTHONPATH.
 */
#include "torrent/client/delugehelper.h"

#include "torrent/client/delugestartmodule.h"

#include <QDir>

namespace Torrent::Client {

DelugeHelper::DelugeHelper(const ClientPlaces& places)
    : ProgramClientHelper(places,
                          {QStringLiteral("Deluge"),
                           {QStringLiteral("deluged")},
                           {QStringLiteral("deluged"), QStringLiteral("deluge-gtk"), QStringLiteral("deluge")},
                           QStringLiteral("deluge"),
                           QStringLiteral("core.conf"),
                           // In the foreground, so that it stays the process this program started.
                           {QStringLiteral("--do-not-daemonize")}})
{
}

bool DelugeHelper::prepareEnvironment(QProcessEnvironment& environment)
{
    // A "start" folder under configsDirPath(), beside the copies of the settings file.
    const QString folder = QDir(configsDirPath()).filePath(QStringLiteral("start"));
    QString error;
    // This is rewritten before every start; if it fails, the daemon is not started without it.
    if (!DelugeStartModule::install(folder, &error)) {
        setError(8, error);
        return false;
    }
    const QString own = environment.value(QStringLiteral("PYTHONPATH"));
    // Prepended so that Python finds this sitecustomize first; any PYTHONPATH already set follows
    // after the list separator.
    environment.insert(QStringLiteral("PYTHONPATH"), own.isEmpty() ? folder : folder + QDir::listSeparator() + own);
    return true;
}

} // namespace Torrent::Client
