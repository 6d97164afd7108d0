/*
 * Wraps libtorrent's reading and writing of .torrent files in Qt file access, and gives the
 * info-hash as 40-digit hex text. load reads through QFile under the size limit and hands the
 * bytes to parse, which returns a torrent_info or the library's error message. writeCopy goes the
 * other way: it rebuilds a .torrent from a live torrent handle together with its trackers. It
 * picks a safe name with TorrentFileNames, uses load to see whether a file of that name holds the
 * same torrent, and writes through QSaveFile.
 */
#include "mvpcore/torrentclient/torrentmetadata.h"

#include "mvpcore/torrentclient/magnethash.h"
#include "mvpcore/torrentclient/torrentfilenames.h"

#include <libtorrent/add_torrent_params.hpp>
#include <libtorrent/announce_entry.hpp>
#include <libtorrent/bencode.hpp>
#include <libtorrent/torrent_handle.hpp>
#include <libtorrent/torrent_info.hpp>
#include <libtorrent/write_resume_data.hpp>

#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include <algorithm>
#include <exception>
#include <iterator>
#include <vector>

namespace MvpCore {

std::shared_ptr<lt::torrent_info> TorrentMetadata::load(const QString& path, QString* error)
{
    QFile file(path);
    // When the file opened, it must have failed on size; the message below tells the two cases
    // apart that way.
    if (!file.open(QIODevice::ReadOnly) || file.size() > maxFileBytes) {
        qDebug() << "Cannot read torrent file" << path;
        if (error)
            *error = file.isOpen() ? QStringLiteral("larger than a torrent file can be") : file.errorString();
        return nullptr;
    }
    QString reason;
    std::shared_ptr<lt::torrent_info> info = parse(file.readAll(), &reason);
    if (!info)
        qDebug() << "Not a torrent file:" << path << reason;
    // The reason is set on success too, to the empty string, so no text from an earlier call stays
    // in the caller's variable.
    if (error)
        *error = reason;
    return info;
}

std::shared_ptr<lt::torrent_info> TorrentMetadata::parse(const QByteArray& bytes, QString* error)
{
    lt::error_code code;
    // This form reports a bad file through `code` instead of throwing.
    auto info = std::make_shared<lt::torrent_info>(lt::span<const char>(bytes.constData(), bytes.size()),
                                                   code, lt::from_span);
    if (code) {
        if (error)
            *error = QString::fromStdString(code.message());
        return nullptr;
    }
    return info;
}

QString TorrentMetadata::hashText(const lt::sha1_hash& hash)
{
    // toHex gives two lower-case digits per byte, so a 20-byte SHA-1 always gives 40 characters.
    return QString::fromLatin1(QByteArray(hash.data(), int(hash.size())).toHex());
}

QString TorrentMetadata::hashText(const lt::info_hash_t& hashes)
{
    return hashText(hashes.get_best());
}

lt::sha1_hash TorrentMetadata::hashFromText(const QString& text)
{
    const QByteArray bytes = MagnetHash::bytesFromHex(text);
    // Anything that does not decode to exactly 20 bytes gives the default-constructed hash, which
    // is all zero.
    return bytes.size() == int(lt::sha1_hash::size()) ? lt::sha1_hash(bytes.constData()) : lt::sha1_hash();
}

QString TorrentMetadata::writeCopy(const lt::torrent_handle& handle, const QString& infoHash, const QString& folder,
                                   const QStringList& moreTrackers)
{
    std::vector<char> bytes;
    QString name;
    try {
        lt::add_torrent_params params;
        // This is null while the torrent has no metadata, as for a magnet link still waiting for
        // it; no copy can be written then.
        params.ti = handle.torrent_file_with_hashes();
        if (!params.ti)
            return QString();
        int tier = 0;
        for (const lt::announce_entry& tracker : handle.trackers()) {
            params.trackers.push_back(tracker.url);
            params.tracker_tiers.push_back(tracker.tier);
            // Afterwards, tier is one past the highest tier in use: with trackers in tiers 0, 0
            // and 1 it is 2, and two extra URLs go into tiers 2 and 3.
            tier = std::max(tier, int(tracker.tier) + 1);
        }
        for (const QString& url : moreTrackers) {
            params.trackers.push_back(url.toStdString());
            params.tracker_tiers.push_back(tier++);
        }
        // The flag lets the file be written even when the v2 piece layers are not all known.
        const lt::entry torrent = lt::write_torrent_file(params, lt::write_flags::allow_missing_piece_layer);
        lt::bencode(std::back_inserter(bytes), torrent);
        name = QString::fromStdString(params.ti->name());
    } catch (const std::exception& e) {
        qWarning("Error: %s", e.what());
        return QString();
    }
    QString fileName = TorrentFileNames::safeFileName(name, infoHash);
    const QString taken = folder + QDir::separator() + fileName;
    // An existing file of the chosen name is kept when it is unreadable or holds another torrent,
    // and this copy goes to "<info-hash>.torrent" instead. When it holds this same torrent, the
    // fresh copy replaces it.
    if (QFileInfo::exists(taken)) {
        const std::shared_ptr<lt::torrent_info> existing = load(taken);
        if (!existing || hashText(existing->info_hashes()) != infoHash)
            fileName = infoHash + QStringLiteral(".torrent");
    }
    // QSaveFile writes to a temporary file and replaces the target only on commit, so a failed
    // write leaves any earlier copy whole.
    QSaveFile file(folder + QDir::separator() + fileName);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes.data(), qint64(bytes.size())) != qint64(bytes.size())
        || !file.commit()) {
        qWarning("Cannot write %s: %s", qPrintable(file.fileName()), qPrintable(file.errorString()));
        return QString();
    }
    // The name alone is returned, without the folder.
    return fileName;
}

} // namespace MvpCore
