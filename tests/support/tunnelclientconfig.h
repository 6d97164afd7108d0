#pragma once

#include "torrent/client/clientconfig.h"

#include <QString>

namespace TestSupport {

// Points a client's configuration at the tunnel's local proxy with an account, as the main
// model does once the tunnel is up.
inline void pointAtTunnel(Torrent::Client::ClientConfig& config, const QString& login, const QString& password)
{
    config.setProxyType(Torrent::Client::ClientConfig::Socks5);
    config.setProxyAddress("127.0.0.1");
    config.setProxyPort(26268);
    config.setAccount(login, password);
}

} // namespace TestSupport
