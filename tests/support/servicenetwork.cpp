/*
 * Builds and tears down the namespaced network of the tunnel servers. create() first clears any
 * earlier network, reserves a /24 for the peers, refuses if the test's namespace already routes
 * the peers' address, then builds the peers' namespace and one namespace per server. Every failing
 * step goes through fail(), which records the reason and destroys everything built so far, so a
 * false return leaves nothing behind. The per-server accessors index m_servers in creation order.
 */
#include "support/servicenetwork.h"

#include "support/iproute.h"

namespace TestSupport {

ServiceNetwork::~ServiceNetwork()
{
    destroy();
}

bool ServiceNetwork::fail(const QString& error)
{
    m_error = error;
    destroy();
    return false;
}

bool ServiceNetwork::create(int servers)
{
    destroy();
    // The peers' address is this prefix followed by "1"; an empty prefix means no /24 was free.
    m_peersPrefix = reserveTestSubnet();
    if (m_peersPrefix.isEmpty())
        return fail(QStringLiteral("no free /24 left in 198.18.0.0/16"));
    QString route;
    // A successful route lookup means the address would leave through some interface, so only a
    // failed lookup lets the build go on.
    if (runIp({QStringLiteral("-4"), QStringLiteral("route"), QStringLiteral("get"), peersAddress()}, &route))
        return fail(QStringLiteral("the test's namespace routes %1 (%2); build the servers' network from a "
                                   "private namespace (NetworkNamespace::enterPrivateNamespace())")
                        .arg(peersAddress(), route));
    if (!m_peers.create() || !m_peers.addBridge(QString::fromLatin1(peersBridge))
        || !m_peers.addAddress(peersAddress(), QString::fromLatin1(peersBridge))
        || !m_peers.addHostName(QString::fromLatin1(peersHostName), peersAddress()))
        return fail(m_peers.errorString());
    // addServer() has already recorded its error and torn everything down, so the loop just
    // returns.
    for (int i = 0; i < servers; ++i) {
        if (!addServer())
            return false;
    }
    return true;
}

bool ServiceNetwork::addServer()
{
    auto server = std::make_unique<Server>();
    // The server's namespace also resolves the peers' host name, for the programs started in it.
    if (!server->space.create() || !server->space.ignoreEchoRequests()
        || !server->space.addHostName(QString::fromLatin1(peersHostName), peersAddress()))
        return fail(server->space.errorString());
    if (!server->fromTest.create(server->space))
        return fail(server->fromTest.errorString());
    if (!server->toPeers.create(m_peers, &server->space, QString::fromLatin1(peersBridge)))
        return fail(server->toPeers.errorString());
    if (!server->space.addRoute(peersAddress(), server->toPeers.farAddress()))
        return fail(server->space.errorString());
    m_servers.push_back(std::move(server));
    return true;
}

void ServiceNetwork::destroy()
{
    // The servers, whose links end on the peers' bridge, go before the peers' namespace.
    m_servers.clear();
    m_peers.destroy();
    m_peersPrefix.clear();
}

ServicePlace ServiceNetwork::serverPlace(int index) const
{
    // vector::at throws std::out_of_range for an index outside the servers that were created.
    const Server& server = *m_servers.at(size_t(index));
    return server.space.place(server.fromTest.farAddress());
}

QString ServiceNetwork::serverInterface(int index) const
{
    return m_servers.at(size_t(index))->fromTest.nearInterface();
}

QString ServiceNetwork::serverExitAddress(int index) const
{
    return m_servers.at(size_t(index))->toPeers.nearAddress();
}

} // namespace TestSupport
