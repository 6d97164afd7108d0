/*
 * Turns names into forms fit for the torrents folder and for app.conf keys. fileKey escapes each
 * UTF-8 byte outside a small ASCII set. safeFileName replaces unsafe characters, then has
 * cutToUtf8Bytes trim the name to the file system's byte limit. isPlainFileName tells whether a
 * name can leave the folder it is joined to. None of them keeps state between calls.
 */
#include "mvpcore/torrentclient/torrentfilenames.h"

namespace MvpCore {

namespace {

// Its 8 characters are taken off the byte limit in safeFileName, so the suffix always fits.
const QString torrentSuffix = QStringLiteral(".torrent");

// Bytes from 0x80 up fall outside every range here, whether char is signed or not, so each byte of
// a non-ASCII character is escaped.
bool staysInKey(char byte)
{
    return (byte >= 'a' && byte <= 'z') || (byte >= 'A' && byte <= 'Z') || (byte >= '0' && byte <= '9')
        || byte == '-' || byte == '.' || byte == '_' || byte == '~';
}

bool isUnsafe(QChar c)
{
    return c == QLatin1Char('/') || c == QLatin1Char('\\') || c.category() == QChar::Other_Control
        || c.category() == QChar::Other_Format || c.category() == QChar::Separator_Line
        || c.category() == QChar::Separator_Paragraph;
}

// The longest prefix of `text` whose UTF-8 form has at most `bytes` bytes, never splitting
// a surrogate pair.
QString cutToUtf8Bytes(const QString& text, int bytes)
{
    QString result;
    int used = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        // A high surrogate followed by a low one is one character of four UTF-8 bytes, kept or
        // dropped whole; a lone surrogate is measured on its own.
        const bool pair = text.at(i).isHighSurrogate() && i + 1 < text.size()
            && text.at(i + 1).isLowSurrogate();
        const QString piece = text.mid(i, pair ? 2 : 1);
        const int size = int(piece.toUtf8().size());
        // The loop stops at the first piece that does not fit, so the result is a prefix: with 3
        // bytes and "aé", "a" takes 1 and "é" takes 2.
        if (used + size > bytes)
            break;
        result += piece;
        used += size;
        if (pair)
            ++i;
    }
    return result;
}

} // namespace

QString TorrentFileNames::fileKey(const QString& fileName)
{
    const QByteArray bytes = fileName.toUtf8();
    QString key;
    // Three characters is the most one byte becomes, so the key never grows past this.
    key.reserve(bytes.size() * 3);
    for (const char byte : bytes) {
        // The uchar cast keeps a byte such as 0xC3 at 195 rather than negative, so "é" (bytes C3
        // A9) becomes "zC3zA9".
        if (staysInKey(byte))
            key += QLatin1Char(byte);
        else
            key += QLatin1Char('z') + QString::number(uchar(byte), 16).rightJustified(2, QLatin1Char('0')).toUpper();
    }
    return key;
}

QString TorrentFileNames::safeFileName(const QString& torrentName, const QString& infoHashHex)
{
    QString name;
    name.reserve(torrentName.size());
    for (const QChar c : torrentName)
        name += isUnsafe(c) ? QLatin1Char('_') : c;
    name = name.trimmed();
    // Trimming comes first, so " .x" also loses its dot; every leading dot goes, turning
    // "..hidden" into "hidden".
    while (name.startsWith(QLatin1Char('.')))
        name.remove(0, 1);
    // That leaves 247 bytes for the name; trimming again drops a blank the cut left at the end.
    name = cutToUtf8Bytes(name, maxFileNameBytes - int(torrentSuffix.size())).trimmed();
    // A name of only dots and blanks, or none at all, falls back to the info-hash.
    if (name.isEmpty())
        name = infoHashHex;
    return name + torrentSuffix;
}

bool TorrentFileNames::isPlainFileName(const QString& fileName)
{
    // A NUL would end the name early at the operating system, so it is refused like a separator.
    return !fileName.isEmpty() && fileName != QLatin1String(".") && fileName != QLatin1String("..")
        && !fileName.contains(QLatin1Char('/')) && !fileName.contains(QLatin1Char('\\'))
        && !fileName.contains(QChar::Null);
}

} // namespace MvpCore
