/*
 * Scans the process list for known clients that lack proxy support. Each client name is reported
 * at most once, and only when one of its processes shares this program's network.
 */
#include "torrent/client/unsupportedclients.h"

#include "sys/processprober.h"

#include <QList>
#include <QPair>

namespace Torrent::Client {

QStringList UnsupportedClients::running(const Sys::ProcessProber& processes)
{
    // Transmission has no proxy setting at all; rTorrent proxies only its HTTP trackers.
    static const QList<QPair<QString, QStringList>> clients = {
        {QStringLiteral("Transmission"),
         {QStringLiteral("transmission-gtk"), QStringLiteral("transmission-qt"), QStringLiteral("transmission-daemon"),
          QStringLiteral("transmission-cli")}},
        {QStringLiteral("rTorrent"), {QStringLiteral("rtorrent")}},
    };
    QStringList names;
    for (const auto& [name, programs] : clients) {
        for (const int pid : processes.pidsOfPrograms(programs)) {
            // One process on the shared network is enough: the break skips the client's other
            // pids, so its name is not added twice.
            if (Sys::ProcessProber::sharesNetwork(pid)) {
                names << name;
                break;
            }
        }
    }
    return names;
}

} // namespace Torrent::Client
