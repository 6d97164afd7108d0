#include "core/publishedidentity.h"

#include <QByteArray>
#include <QHostAddress>
#include <QRegularExpression>
#include <QStringList>
#include <QtEndian>

namespace Core {

namespace {

// The key types the SSH client checks host keys of.
const QStringList knownKeyTypes = {
    QStringLiteral("ssh-ed25519"),
    QStringLiteral("ecdsa-sha2-nistp256"),
    QStringLiteral("ecdsa-sha2-nistp384"),
    QStringLiteral("ecdsa-sha2-nistp521"),
    QStringLiteral("ssh-rsa"),
    QStringLiteral("sk-ssh-ed25519@openssh.com"),
    QStringLiteral("sk-ecdsa-sha2-nistp256@openssh.com"),
};

// The first string of an SSH key blob: a 32-bit big-endian length and that many bytes.
QByteArray blobType(const QByteArray& blob)
{
    if (blob.size() < 4)
        return QByteArray();
    const quint32 length = qFromBigEndian<quint32>(blob.constData());
    if (length == 0 || length > quint32(blob.size() - 4))
        return QByteArray();
    return blob.mid(4, qsizetype(length));
}

} // namespace

QString PublishedIdentity::hostKey(const QString& text, QString* problem)
{
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty())
        return QString();
    if (trimmed.size() > maxHostKeyLength) {
        *problem = QStringLiteral("the host key is longer than %1 characters").arg(maxHostKeyLength);
        return QString();
    }
    const QStringList parts = trimmed.split(QRegularExpression(QStringLiteral("\\s+")));
    if (parts.size() != 2) {
        *problem = QStringLiteral("the host key is not \"TYPE BASE64\"");
        return QString();
    }
    const QString type = parts.at(0);
    if (!knownKeyTypes.contains(type)) {
        *problem = QStringLiteral("the host key's type is not a known SSH key type");
        return QString();
    }
    // Strict base64: the alphabet, padding only at the end, whole groups of four.
    static const QRegularExpression base64(QStringLiteral("^[A-Za-z0-9+/]+={0,2}$"));
    const QString encoded = parts.at(1);
    const QByteArray::FromBase64Result decoded =
        QByteArray::fromBase64Encoding(encoded.toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
    if (encoded.size() % 4 != 0 || !base64.match(encoded).hasMatch() || !decoded) {
        *problem = QStringLiteral("the host key is not valid base64");
        return QString();
    }
    if (blobType(*decoded) != type.toLatin1()) {
        *problem = QStringLiteral("the host key's data is not a key of its type");
        return QString();
    }
    return type + QLatin1Char(' ') + encoded;
}

QString PublishedIdentity::exitAddress(const QString& text, QString* problem)
{
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty())
        return QString();
    const QHostAddress address(trimmed);
    // Scope ids and the like belong to this machine's interfaces, not to a server's.
    if (address.isNull() || !address.scopeId().isEmpty()
        || (address.protocol() != QAbstractSocket::IPv4Protocol && address.protocol() != QAbstractSocket::IPv6Protocol)) {
        *problem = QStringLiteral("the exit address is not an IP address");
        return QString();
    }
    return address.toString();
}

} // namespace Core
