#include "sys/localaddresses.h"

#include <QNetworkInterface>

namespace Sys {

QList<QHostAddress> LocalAddresses::all()
{
    // Qt reads the interfaces the same way on every system this program runs on.
    return QNetworkInterface::allAddresses();
}

} // namespace Sys
