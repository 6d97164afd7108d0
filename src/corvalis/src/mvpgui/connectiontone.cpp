#include "mvpgui/connectiontone.h"

namespace MvpGui {

ConnectionTone connectionTone(const MvpCore::ConnectionState& state)
{
    using MvpCore::ConnectionState;
    switch (state.phase) {
    case ConnectionState::Protected: return ConnectionTone::Protected;
    case ConnectionState::Connecting:
    case ConnectionState::Reconnecting: return ConnectionTone::Connecting;
    case ConnectionState::Disconnected: return ConnectionTone::Unprotected;
    case ConnectionState::Stopped: break;
    }
    // Only the user's own Disconnect (or a stop with nothing to say) is a quiet stop; every
    // other reason is one the connection cannot get past without the user.
    const bool quiet = state.reason == ConnectionState::NoReason || state.reason == ConnectionState::UserRequest;
    return quiet ? ConnectionTone::Unprotected : ConnectionTone::Alarm;
}

} // namespace MvpGui
