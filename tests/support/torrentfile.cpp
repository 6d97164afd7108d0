/*
 * Builds a single-file v1 torrent by hand-written bencoding: the content's 16384-byte pieces are
 * hashed with SHA-1, an info dictionary is written and wrapped in an outer dictionary with the
 * optional keys, and the info-hash is the SHA-1 of exactly those info bytes, as lower-case hex.
 */
#include "support/torrentfile.h"

#include <QCryptographicHash>

namespace TestSupport {

namespace {

constexpr int pieceLength = 16384;

// A bencoded string puts its length first, so "name" becomes 4:name.
QByteArray text(const QByteArray& value)
{
    return QByteArray::number(value.size()) + ':' + value;
}

QByteArray number(qint64 value)
{
    return 'i' + QByteArray::number(value) + 'e';
}

} // namespace

TorrentFile TorrentFile::make(const QByteArray& name, const QByteArray& content, const QString& announceUrl,
                              const QByteArray& comment, const QStringList& moreTrackers)
{
    QByteArray pieces;
    // The offset == 0 clause gives empty content one piece, the hash of nothing; 40000 bytes give
    // offsets 0, 16384 and 32768, so three 20-byte digests.
    for (qsizetype offset = 0; offset < content.size() || offset == 0; offset += pieceLength)
        pieces += QCryptographicHash::hash(content.mid(offset, pieceLength), QCryptographicHash::Sha1);
    // Keys in sorted order, as bencoding requires.
    const QByteArray info = "d" + text("length") + number(content.size()) + text("name") + text(name)
        + text("piece length") + number(pieceLength) + text("pieces") + text(pieces) + "e";
    QByteArray torrent = "d";
    if (!announceUrl.isEmpty())
        torrent += text("announce") + text(announceUrl.toUtf8());
    if (!moreTrackers.isEmpty()) {
        // With a list the announce URL counts only as one of its tiers.
        torrent += text("announce-list") + "l";
        for (const QString& url : QStringList{announceUrl} + moreTrackers) {
            if (!url.isEmpty())
                torrent += "l" + text(url.toUtf8()) + "e";
        }
        torrent += "e";
    }
    if (!comment.isEmpty())
        torrent += text("comment") + text(comment);
    torrent += text("info") + info + "e";
    return {torrent, QString::fromLatin1(QCryptographicHash::hash(info, QCryptographicHash::Sha1).toHex())};
}

} // namespace TestSupport
