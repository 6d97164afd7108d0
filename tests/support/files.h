#pragma once

#include <QByteArray>
#include <QString>

namespace TestSupport {

// The whole file, or `fallback` when it cannot be read.
QByteArray readFile(const QString& path, const QByteArray& fallback = QByteArray());
// Replaces the file with `bytes`, creating missing parent folders; true when all was written.
bool writeFile(const QString& path, const QByteArray& bytes);
// The file's SHA-256, or an empty array when it cannot be read: whether a download came whole.
QByteArray fileDigest(const QString& path);
// How much of `original` its download at `path` holds so far, in whole blocks: what a torrent
// client has received, whether or not the kernel has written it out yet (the clients' files
// are sparse, and blocks on disk come and go with the kernel's write-back).
qint64 receivedBytes(const QString& path, const QString& original);

} // namespace TestSupport
