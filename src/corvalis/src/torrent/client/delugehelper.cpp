#include "torrent/client/delugehelper.h"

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

} // namespace Torrent::Client
