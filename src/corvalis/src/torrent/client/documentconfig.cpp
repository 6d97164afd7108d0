#include "torrent/client/documentconfig.h"

namespace Torrent::Client {

bool DocumentConfig::readFile()
{
    m_haveContent = false;
    QByteArray content;
    if (!readWholeFile(&content))
        return false;
    QString why;
    if (!parseDocument(content, &why)) {
        setError(2, QStringLiteral("Unable to read the settings file \"%1\": %2; it is left as it is").arg(m_path, why));
        return false;
    }
    m_haveContent = true;
    return true;
}

bool DocumentConfig::write(bool firstRun)
{
    // Writing what little the steps added would replace the client's settings, which could
    // not be read, with nearly nothing.
    if (!m_haveContent) {
        setError(3, QStringLiteral("No settings read from \"%1\" to write back").arg(m_path));
        return false;
    }
    return ClientConfig::write(firstRun);
}

bool DocumentConfig::writeFile()
{
    // Written beside the file and renamed over it, so a failed write leaves the client's
    // settings as they were.
    return writePrivately(documentContent());
}

} // namespace Torrent::Client
