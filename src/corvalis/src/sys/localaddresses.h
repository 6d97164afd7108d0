#pragma once

#include <QHostAddress>
#include <QList>

namespace Sys {

// The addresses this machine holds on its own interfaces, of every family and scope: an
// address the swarm reports that is one of these came past the tunnel.
class LocalAddresses
{
public:
    static QList<QHostAddress> all();
};

} // namespace Sys
