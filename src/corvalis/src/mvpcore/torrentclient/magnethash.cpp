/*
 * Extracts a BitTorrent info-hash from a magnet link and returns it as 40 lower-case hex digits.
 * It first tries a 40-character hex capture and otherwise falls back to base32. bytesFromHex and
 * decodeBase32 do the conversions and can also be called on their own.
 */
#include "mvpcore/torrentclient/magnethash.h"

#include <QDebug>
#include <QRegularExpression>

namespace MvpCore {

namespace {

constexpr int hashBytes = 20;
constexpr int hexLength = 40;
const char* const operationName = "QString MvpCore::TorrentClient::magnetUriToHash(QString)";

bool isHex(const QString& text)
{
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        if (!((u >= '0' && u <= '9') || (u >= 'a' && u <= 'f') || (u >= 'A' && u <= 'F')))
            return false;
    }
    return true;
}

} // namespace

QString MagnetHash::fromUri(const QString& uri)
{
    // The hex pattern accepts every letter, so a 32-character base32 hash matches it too; the
    // length check below decides which decoding applies.
    static const QRegularExpression hexPattern(QStringLiteral("urn:btih:([0-9A-Za-z]+)"));
    static const QRegularExpression base32Pattern(QStringLiteral("urn:btih:([A-Za-z2-7=]+)"));

    const QRegularExpressionMatch hexMatch = hexPattern.match(uri);
    if (hexMatch.hasMatch()) {
        const QString capture = hexMatch.captured(1);
        qDebug() << operationName << "regex found: " << capture;
        if (capture.size() == hexLength) {
            // A 40-character capture that is not hex gives an empty result at once and is not
            // tried as base32.
            if (!isHex(capture))
                return QString();
            // The round trip through bytes lowers the case: "ABCDEF…" comes back as "abcdef…".
            const QString hash = QString::fromLatin1(bytesFromHex(capture).toHex());
            qDebug("magnetUriToHash (Hex): hash: %s", qPrintable(hash));
            return hash;
        }
    }

    QString hash;
    const QRegularExpressionMatch base32Match = base32Pattern.match(uri);
    if (base32Match.hasMatch()) {
        const QString capture = base32Match.captured(1);
        // The length must be a multiple of 8 characters (8 × 5 = 40 bits) and above 20: a
        // 32-character base32 hash gives 32 × 5 = 160 bits, exactly 20 bytes.
        if (capture.size() > hashBytes && (capture.size() * 5) % 40 == 0) {
            const QByteArray decoded = decodeBase32(capture);
            if (decoded.size() >= hashBytes)
                hash = QString::fromLatin1(decoded.left(hashBytes).toHex());
        }
    }
    qDebug("magnetUriToHash (base32): hash: %s", qPrintable(hash));
    return hash;
}

QByteArray MagnetHash::bytesFromHex(const QString& hex)
{
    if (hex.size() != hexLength || !isHex(hex))
        return QByteArray();
    return QByteArray::fromHex(hex.toLatin1());
}

QByteArray MagnetHash::decodeBase32(const QString& text)
{
    QByteArray result;
    quint32 buffer = 0;
    int bits = 0;
    for (const QChar c : text) {
        if (c == QLatin1Char('='))
            break;
        const char letter = char(c.toUpper().toLatin1());
        int value = -1;
        if (letter >= 'A' && letter <= 'Z')
            value = letter - 'A';
        else if (letter >= '2' && letter <= '7')
            value = letter - '2' + 26;
        if (value < 0)
            return QByteArray();
        // Each character adds 5 bits, and a byte is emitted once 8 are held, taken from the top of
        // the held bits. For example, 'B' (1) then 'A' (0) hold 10 bits worth 32, and 32 >> 2
        // gives the byte 8 with 2 bits left over. Bits that never fill a byte at the end are
        // dropped.
        buffer = (buffer << 5) | quint32(value);
        bits += 5;
        if (bits >= 8) {
            bits -= 8;
            result.append(char((buffer >> bits) & 0xff));
        }
    }
    return result;
}

} // namespace MvpCore
