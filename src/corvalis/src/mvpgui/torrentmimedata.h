#pragma once

#include <QStringList>

class QMimeData;

namespace MvpGui {

// The torrents in what the user drags onto the window or pastes into the torrents table: the
// dragged files (absolute paths) and links, and the magnet links among the lines of a text.
// What names no local file or magnet link (a web address) is kept as it is, so that the
// program can say why it does not take it; plain text that is no link is not a torrent at all.
class TorrentMimeData
{
public:
    static QStringList torrentItems(const QMimeData* data);
};

} // namespace MvpGui
