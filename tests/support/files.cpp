/*
 * Small QFile helpers for tests: whole-file reads and writes, a SHA-256 digest, and a
 * block-by-block comparison of a download with its source.
 */
#include "support/files.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace TestSupport {

QByteArray readFile(const QString& path, const QByteArray& fallback)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : fallback;
}

bool writeFile(const QString& path, const QByteArray& bytes)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(bytes) == bytes.size();
}

QByteArray fileDigest(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return QByteArray();
    QCryptographicHash hash(QCryptographicHash::Sha256);
    hash.addData(&file);
    return hash.result();
}

qint64 receivedBytes(const QString& path, const QString& original)
{
    // 16 << 10 is 16384 bytes per block.
    constexpr qint64 block = 16 << 10;
    QFile download(path);
    QFile source(original);
    if (!download.open(QIODevice::ReadOnly) || !source.open(QIODevice::ReadOnly))
        return 0;
    qint64 received = 0;
    while (!source.atEnd()) {
        const QByteArray expected = source.read(block);
        // Only a block equal to the source's counts; sparse holes read as zeros and the end of a
        // short download reads empty, so neither counts. A 40 KiB source with only its first two
        // blocks present gives 32768.
        if (download.read(block) == expected)
            received += expected.size();
    }
    return received;
}

} // namespace TestSupport
