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
};

// The source of the proxy endpoint. The session asks once, when it is configured; later
// changes of the tunnel or the server do not reach an existing session.
class ITorrentProxyProvider
{
public:
    virtual ~ITorrentProxyProvider() = default;
    virtual TorrentProxyEndpoint torrentProxyEndpoint() const = 0;
};

} // namespace MvpCore
