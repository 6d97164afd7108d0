#pragma once

#include "support/serviceplace.h"

#include <QString>

namespace TestSupport {

// A network namespace for a test's servers (tracker, seeders, proxy), joined to the test's
// own namespace by a veth pair that carries the pair's two addresses and nothing else:
// IPv6 is off on both sides, and the test's side routes everything else into the pair too,
// so that any stray packet shows up on it. Needs root.
//
// Call enterPrivateNamespace() first, at the start of main() before any thread exists: the
// test then runs in a namespace of its own, whose firewall and routes it may change without
// touching the machine.
class PeerNamespace
{
public:
    static constexpr char peerAddress[] = "10.213.7.1";
    static constexpr char localAddress[] = "10.213.7.2";
    static constexpr char localInterface[] = "cvpeer0";

    // Moves the whole process into a fresh network namespace with its loopback up. False,
    // with the reason, when that is not possible (not root).
    static bool enterPrivateNamespace(QString* error);

    PeerNamespace();
    ~PeerNamespace();
    PeerNamespace(const PeerNamespace&) = delete;
    PeerNamespace& operator=(const PeerNamespace&) = delete;

    bool create();
    void destroy();

    // Makes `hostName` resolve to `address` for the programs started in the namespace (and
    // nowhere else).
    bool addHostName(const QString& hostName, const QString& address);

    QString name() const { return m_name; }
    // Programs started through this place run in the namespace and serve on its address.
    ServicePlace place() const;
    QString errorString() const { return m_error; }

private:
    bool run(const QStringList& command);
    void removeLeftovers();
    QString hostsFolder() const;

    QString m_name;
    bool m_created = false;
    QString m_error;
};

} // namespace TestSupport
