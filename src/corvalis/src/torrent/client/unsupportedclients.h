#pragma once

#include <QStringList>

namespace Sys {
class ProcessProber;
}

namespace Torrent::Client {

// Torrent clients of this platform that cannot send their traffic through a proxy, so that
// no settings of theirs can protect them: this program only tells the user when one runs,
// and never touches its files.
class UnsupportedClients
{
public:
    // The names of those running now on this program's network (a client in a network
    // namespace of its own sends nothing from here), by a process list the caller has read.
    static QStringList running(const Sys::ProcessProber& processes);
};

} // namespace Torrent::Client
