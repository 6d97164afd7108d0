/*
 * Registers the five client kinds as function-local statics and finds one by type through a linear
 * search of that list.
 */
#include "torrent/client/clientkind.h"

#include "torrent/client/bittorrentkind.h"
#include "torrent/client/delugekind.h"
#include "torrent/client/qbittorrentkind.h"
#include "torrent/client/utorrentkind.h"
#include "torrent/client/vuzekind.h"

namespace Torrent::Client {

QString ClientKind::buttonName() const
{
    const QString clientName = name();
    // Only the first character is lowered: "BitTorrent" gives "bitTorrentButton".
    return clientName.left(1).toLower() + clientName.mid(1) + QStringLiteral("Button");
}

QList<const ClientKind*> ClientKind::all()
{
    static const UTorrentKind uTorrent;
    static const BitTorrentKind bitTorrent;
    static const VuzeKind vuze;
    static const QBittorrentKind qBittorrent;
    static const DelugeKind deluge;
    // The list is built on the first call, and its pointers stay valid for the program's life
    // because the kinds are statics.
    static const QList<const ClientKind*> kinds = {&uTorrent, &bitTorrent, &vuze, &qBittorrent, &deluge};
    return kinds;
}

const ClientKind* ClientKind::of(int type)
{
    for (const ClientKind* kind : all()) {
        if (kind->type() == type)
            return kind;
    }
    return nullptr;
}

} // namespace Torrent::Client
