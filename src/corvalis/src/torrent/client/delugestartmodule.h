#pragma once

#include <QByteArray>
#include <QString>

namespace Torrent::Client {

// Deluge 2.0 creates its engine on the engine's own defaults and applies its settings file a
// moment later: in between, the engine asks the local network for a router (UPnP), the
// gateway for a port (NAT-PMP) and looks up its DHT routers, past any proxy. No setting of
// Deluge's prevents it. What does is the engine's first settings: Deluge is a Python program,
// and Python runs a module named "sitecustomize" from its search path before the program
// itself. This one makes every engine the program creates start with its discovery off, its
// sockets on the loopback interface and the tunnel's local port as its proxy (no credentials:
// those come with the settings file, which the engine applies as before), and keeps a saved
// engine state of the user's from switching any of that back on. It then runs the system's
// own "sitecustomize", as the interpreter would have.
class DelugeStartModule
{
public:
    static constexpr char FileName[] = "sitecustomize.py";

    static QByteArray source();
    // Writes the module into `folder` (made if missing); the folder is then the first entry
    // of the daemon's PYTHONPATH.
    static bool install(const QString& folder, QString* error);
};

} // namespace Torrent::Client
