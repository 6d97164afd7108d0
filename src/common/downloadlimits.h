#pragma once

#include <QtGlobal>

namespace Network {

// Bounds on one file's download. The update server is reached over plain FTP, so anyone on
// the path can answer with a file that never ends or arrives a byte at a time: the size
// bound keeps the disk, the time bound keeps the caller (and a silent updater) from waiting
// for ever. The defaults suit a client installer.
struct DownloadLimits
{
    qint64 maxBytes = qint64(512) * 1024 * 1024;
    int maxSeconds = 2 * 60 * 60;
};

} // namespace Network
