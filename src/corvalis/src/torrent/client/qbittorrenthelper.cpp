/*
 * Gives the shared program helper qBittorrent's display name, its two program names in two lists,
 * and the folder and file names of its settings. This class itself decides only which of the two
 * programs may be started.
 */
#include "torrent/client/qbittorrenthelper.h"

namespace Torrent::Client {

namespace {

const QString Desktop = QStringLiteral("qbittorrent");
const QString Headless = QStringLiteral("qbittorrent-nox");

} // namespace

QBittorrentHelper::QBittorrentHelper(const ClientPlaces& places)
    : ProgramClientHelper(places, {QStringLiteral("qBittorrent"), {Desktop, Headless}, {Desktop, Headless},
                                   QStringLiteral("qBittorrent"), QStringLiteral("qBittorrent.conf"), {}})
{
}

QStringList QBittorrentHelper::programsToStart() const
{
    // Without a display the desktop program cannot show itself.
    const bool display = qEnvironmentVariableIsSet("DISPLAY") || qEnvironmentVariableIsSet("WAYLAND_DISPLAY");
    // With DISPLAY or WAYLAND_DISPLAY set, both programs are offered, the desktop one first; with
    // neither set, only qbittorrent-nox is offered.
    return display ? QStringList{Desktop, Headless} : QStringList{Headless};
}

} // namespace Torrent::Client
