#include "torrent/client/bencodeconfig.h"

#include <QStringDecoder>

namespace Torrent::Client {

bool BencodeConfig::readFile()
{
    m_haveContent = false;
    m_pathRead.clear();
    m_pathReadBytes.clear();
    QByteArray content;
    if (!readWholeFile(&content))
        return false;
    if (!m_parser.parse(content)) {
        setError(2, QStringLiteral("Error when parsing file: \"%1\"").arg(m_parser.errorString()));
        return false;
    }
    m_haveContent = true;
    m_contentSize = content.size();
    m_unreadFrom = m_parser.stopPosition() < content.size() ? m_parser.stopPosition() : -1;
    return true;
}

bool BencodeConfig::parseParams()
{
    return parseListenPort() && parseProxyType() && parseProxyAddress() && parseProxyPort()
        && parseDownloadPath();
}

bool BencodeConfig::writeParams()
{
    return writeListenPort() && writeProxyType() && writeProxyAddress() && writeProxyPort()
        && writeDownloadPath();
}

bool BencodeConfig::writeFile()
{
    // Writing what little the steps added would replace the client's settings, which could
    // not be read, with nearly nothing.
    if (!m_haveContent) {
        setError(3, QStringLiteral("No settings read from \"%1\" to write back").arg(m_path));
        return false;
    }
    // Reading is lenient and may stop at a stray byte; the settings after it are not in the
    // working copy, and the client still has them.
    if (m_unreadFrom >= 0) {
        setError(3, QStringLiteral("Settings file \"%1\" could be read only up to position %2 of "
                                   "%3 bytes; it is left as it is, since writing it would lose "
                                   "the rest")
                        .arg(m_path)
                        .arg(m_unreadFrom)
                        .arg(m_contentSize));
        return false;
    }
    bool ok = false;
    const QByteArray content = m_writer.makeContent(m_parser.dictionary(), &ok);
    if (!ok) {
        setError(3, QStringLiteral("Error when making content for bencode-file"));
        return false;
    }
    if (content.isEmpty()) {
        setError(3, QStringLiteral("Empty content for write"));
        return false;
    }
    // Written beside the file and renamed over it, so a failed write leaves the client's
    // settings as they were.
    return writePrivately(content);
}

QString BencodeConfig::pathFromBytes(const QByteArray& bytes)
{
    QStringDecoder utf8(QStringDecoder::Utf8,
                        QStringDecoder::Flag::Stateless | QStringDecoder::Flag::ConvertInitialBom);
    const QString text = utf8.decode(bytes);
    m_pathReadBytes = bytes;
    m_pathRead = utf8.hasError() ? QString::fromLatin1(bytes) : text;
    return m_pathRead;
}

QByteArray BencodeConfig::bytesFromPath(const QString& path) const
{
    if (path == m_pathRead && !m_pathReadBytes.isEmpty())
        return m_pathReadBytes;
    return path.toUtf8();
}

void BencodeConfig::applyFields(const QList<QPair<QByteArray, QVariant>>& fields)
{
    for (const auto& field : fields) {
        if (field.second.isValid())
            values().insert(field.first, field.second);
        else
            values().remove(field.first);
    }
}

bool BencodeConfig::isInteger(const QVariant& value)
{
    return value.typeId() == QMetaType::LongLong || value.typeId() == QMetaType::Int;
}

} // namespace Torrent::Client
