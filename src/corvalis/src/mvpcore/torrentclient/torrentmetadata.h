#pragma once

#include <libtorrent/fwd.hpp>
#include <libtorrent/info_hash.hpp>
#include <libtorrent/sha1_hash.hpp>

#include <QString>
#include <QStringList>

#include <memory>

namespace MvpCore {

// Reading and writing .torrent files, and the info-hash as text.
class TorrentMetadata
{
public:
    // The library refuses larger .torrent files anyway; reading stops there.
    static constexpr qint64 maxFileBytes = 10'000'000;

    // Reads through Qt, so that any file name works whatever the library makes of path
    // texts; null for a file that cannot be read or is no torrent, with the reason in `error`.
    static std::shared_ptr<lt::torrent_info> load(const QString& path, QString* error = nullptr);
    // The torrent in `bytes`; null with the library's reason in `error` for anything else.
    static std::shared_ptr<lt::torrent_info> parse(const QByteArray& bytes, QString* error = nullptr);

    // 40 lower-case hex digits: the v1 hash, or the truncated v2 hash of a v2-only torrent
    // (the hash a magnet link names).
    static QString hashText(const lt::info_hash_t& hashes);
    static QString hashText(const lt::sha1_hash& hash);
    // From 40 hex digits; all zero for anything else.
    static lt::sha1_hash hashFromText(const QString& text);

    // Writes the metadata of a torrent of the session as a .torrent file into `folder` and
    // returns its file name, or an empty string. The name comes from the torrent's own,
    // which its peers chose: it is made safe, stays inside the folder, and never replaces
    // the copy of another torrent ("<info-hash>.torrent" then). The copy lists the torrent's
    // trackers and then `moreTrackers`, each in a tier of its own.
    static QString writeCopy(const lt::torrent_handle& handle, const QString& infoHash, const QString& folder,
                             const QStringList& moreTrackers = QStringList());
};

} // namespace MvpCore
