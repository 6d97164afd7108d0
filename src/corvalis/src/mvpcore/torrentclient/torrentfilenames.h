#pragma once

#include <QString>

namespace MvpCore {

// Names of the .torrent copies in the torrents folder and their keys in app.conf.
class TorrentFileNames
{
public:
    // The app.conf key of a .torrent copy: the UTF-8 bytes of the name, where every byte
    // other than an ASCII letter or digit, '-', '.', '_' or '~' becomes 'z' and two
    // upper-case hex digits ("My File.torrent" -> "Myz20File.torrent"). The 'z' itself is
    // not escaped: the key is for lookups only and is never decoded.
    static QString fileKey(const QString& fileName);

    // A plain file name ending in ".torrent" for a torrent whose name a peer chose. Path
    // separators and control characters become '_', leading dots and surrounding blanks go
    // (a hidden file would never be restored), and the name is cut, on a character
    // boundary, to what a file system accepts. A name with nothing left becomes the
    // info-hash.
    static QString safeFileName(const QString& torrentName, const QString& infoHashHex);

    // Whether the name stays inside the folder it is joined to: not empty, no separator,
    // not "." or "..".
    static bool isPlainFileName(const QString& fileName);

    // `fileName` when `taken` says no file of that name exists; otherwise the first of
    // "name (2).torrent", "name (3).torrent"... that is free.
    template<typename Taken>
    static QString freeFileName(const QString& fileName, Taken taken)
    {
        if (!taken(fileName))
            return fileName;
        const qsizetype dot = fileName.lastIndexOf(QLatin1Char('.'));
        const QString stem = dot > 0 ? fileName.left(dot) : fileName;
        const QString suffix = dot > 0 ? fileName.mid(dot) : QString();
        for (int n = 2;; ++n) {
            const QString candidate = QStringLiteral("%1 (%2)%3").arg(stem).arg(n).arg(suffix);
            if (!taken(candidate))
                return candidate;
        }
    }

    static constexpr int maxFileNameBytes = 255;
};

} // namespace MvpCore
