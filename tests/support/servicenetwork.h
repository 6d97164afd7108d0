#pragma once

#include "support/netnamespace.h"
#include "support/serviceplace.h"
#include "support/vethlink.h"

#include <QString>

#include <memory>
#include <vector>

namespace TestSupport {

// The network of the service's tunnel servers, as far away from the user as real ones, in
// the layout scripts/local-stack.sh builds for the run command:
//
//   test's namespace ── VethLink ── server 1 ── VethLink ──┐
//                   ├── VethLink ── server 2 ── VethLink ──┼── peers
//                   └── VethLink ── server 3 ── VethLink ──┘
//
// Every server has a namespace of its own whose kernel ignores ping, so that the stand-in's
// echo responder can answer after the server's delay. The peers (tracker, seeders, any target
// of the servers' proxies) live in one more namespace at peersAddress() (hostname
// peersHostName for the programs started in the servers' namespaces), which the servers reach
// and the test's namespace does not: it has no route there. The servers' links end there in
// one bridge (peersBridge), which also holds peersAddress(): a torrent engine binds its
// listener to the device of its address and hears connections from every server.
//
// Build it from a test in a private namespace (NetworkNamespace::enterPrivateNamespace()):
// create() refuses when the test's namespace would route the peers' address anywhere, since
// on the machine's own namespace that would be out of the machine. Needs root.
class ServiceNetwork
{
public:
    static constexpr char peersHostName[] = "peers.corvalis.test";
    static constexpr char peersBridge[] = "peers";

    ServiceNetwork() = default;
    ~ServiceNetwork();
    ServiceNetwork(const ServiceNetwork&) = delete;
    ServiceNetwork& operator=(const ServiceNetwork&) = delete;

    bool create(int servers);
    void destroy();

    int serverCount() const { return int(m_servers.size()); }
    // Where server `index` runs, at its address on the link from the test's namespace.
    ServicePlace serverPlace(int index) const;
    // The test's end of that link (for PacketCounter::watch()).
    QString serverInterface(int index) const;
    // The server's address on its link to the peers: where its traffic comes from for them.
    QString serverExitAddress(int index) const;
    // Where the peers run, at their address.
    ServicePlace peersPlace() const { return m_peers.place(peersAddress()); }
    QString peersAddress() const { return m_peersPrefix + QStringLiteral("1"); }
    QString errorString() const { return m_error; }

private:
    struct Server
    {
        NetworkNamespace space;
        VethLink fromTest;
        VethLink toPeers;
    };

    bool addServer();
    bool fail(const QString& error);

    NetworkNamespace m_peers;
    QString m_peersPrefix;
    std::vector<std::unique_ptr<Server>> m_servers;
    QString m_error;
};

} // namespace TestSupport
