/*
 * Builds "TYPE BASE64" key text. The blob is a 4-byte big-endian length, the blob type, then the
 * payload. For seed 1 the payload is 13, 20, 27, … (7i+13 masked to a byte).
 */
#include "support/sshkeytext.h"

#include <QtEndian>

namespace TestSupport {

QString sshKeyText(const QByteArray& type, int seed)
{
    QByteArray payload;
    for (int i = 0; i < 32; ++i)
        payload += char((i * 7 + seed * 13) & 0xff);
    return sshKeyText(type, type, payload);
}

QString sshKeyText(const QByteArray& type, const QByteArray& blobType, const QByteArray& payload)
{
    QByteArray length(4, '\0');
    qToBigEndian<quint32>(quint32(blobType.size()), length.data());
    return QString::fromLatin1(type + ' ' + (length + blobType + payload).toBase64());
}

} // namespace TestSupport
