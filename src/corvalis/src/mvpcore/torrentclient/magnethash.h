#pragma once

#include <QByteArray>
#include <QString>

namespace MvpCore {

// The BitTorrent info-hash of a magnet link's "urn:btih:" part.
class MagnetHash
{
public:
    // 40 lower-case hex digits, or empty when the link holds no usable hash. A hash of 40
    // characters must be hex; otherwise a base32 hash (RFC 4648, a multiple of 8 characters,
    // more than 20) must decode to at least 20 bytes, of which the first 20 count.
    static QString fromUri(const QString& uri);

    // 20 bytes from 40 hex digits; empty for anything else.
    static QByteArray bytesFromHex(const QString& hex);
    // Decodes RFC 4648 base32 (any case, '=' ends the data); empty on a character outside
    // the alphabet.
    static QByteArray decodeBase32(const QString& text);
};

} // namespace MvpCore
