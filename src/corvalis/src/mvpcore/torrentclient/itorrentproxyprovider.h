#pragma once

#include <QString>
#include <QtGlobal>

namespace MvpCore {

// Where the built-in client sends every connection: a SOCKS5 proxy with the account's
// credentials. The client model chooses it: 127.0.0.1 and the tunnel's local port when the
// tunnel is in use, otherwise the selected server's own address and proxy port.
struct TorrentProxyEndpoint
{
    QString host;     // an address or a host name; the session resolves only this one locally
    quint16 port = 0;
    QString userName; // the account's SSH login
    QString password; // the account's SSH password

    bool isUsable() const { return !host.isEmpty() && port != 0; }
    bool operator==(const TorrentProxyEndpoint& other) const
    {
        return host == other.host && port == other.port && userName == other.userName
            && password == other.password;
    }
    bool operator!=(const TorrentProxyEndpoint& other) const { return !(*this == other); }
};

// The source of the proxy endpoint. The session asks once, when it is configured; its owner
// hands it a changed endpoint (TorrentClient::setProxy) before letting it run again.
class ITorrentProxyProvider
{
public:
    virtual ~ITorrentProxyProvider() = default;
    virtual TorrentProxyEndpoint torrentProxyEndpoint() const = 0;
};

} // namespace MvpCore
