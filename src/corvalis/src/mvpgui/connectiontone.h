#pragma once

#include "mvpcore/connectionstate.h"

namespace MvpGui {

// The colour a connection state shows in, wherever it shows: the tray icon's picture and
// the window's status pill take it from here, so that the two always agree.
enum class ConnectionTone {
    Protected,   // the tunnel is verified
    Connecting,  // the first attempt or a reconnection is under way
    Unprotected, // nothing asked, or stopped by the user
    Alarm,       // stopped for a reason the user must see to (a changed server key, refused
                 // credentials, an exposed address, an unsafe client, ...)
};

ConnectionTone connectionTone(const MvpCore::ConnectionState& state);

} // namespace MvpGui
