#pragma once

#include "torrent/client/programclienthelper.h"

namespace Torrent::Client {

// Deluge: its daemon "deluged", which holds "~/.config/deluge/core.conf"; the desktop program
// talks to it as a thin client. The desktop program in its classic mode runs the same core
// in its own process, with the same file, so it counts as a running Deluge too.
class DelugeHelper : public ProgramClientHelper
{
public:
    explicit DelugeHelper(const ClientPlaces& places);

protected:
    // The daemon's engine starts on the privacy settings (DelugeStartModule), from a folder
    // beside the copies of its settings file.
    bool prepareEnvironment(QProcessEnvironment& environment) override;
};

} // namespace Torrent::Client
