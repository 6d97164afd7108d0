#pragma once

#include <QByteArray>
#include <QString>

namespace TestSupport {

// An SSH public key as a known_hosts line and the service's list carry it, "TYPE BASE64":
// the key blob starts with the SSH string `blobType` (normally `type` itself), then
// `payload` (by default 32 bytes that differ with `seed`, the size of an Ed25519 key).
QString sshKeyText(const QByteArray& type, int seed = 1);
QString sshKeyText(const QByteArray& type, const QByteArray& blobType, const QByteArray& payload);

} // namespace TestSupport
