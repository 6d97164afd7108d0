#pragma once

#include "support/serviceplace.h"

#include <QString>
#include <QStringList>

namespace TestSupport {

// A network namespace of the test's own, with its loopback up and IPv6 off (its neighbour
// discovery would be traffic nobody asked for), and nothing else until the test joins it to
// another by a VethLink. Removed on destruction, together with the processes' host names;
// namespaces of tests that died are swept by the next create(). Needs root.
//
// Programs run inside through place(); they die with the test when started by the fixtures
// (ServiceProcess). A test that builds servers in namespaces should itself run in a private
// namespace (enterPrivateNamespace()): whatever it changes there is gone with it, and an
// address that no link of the test's covers has no route out of the machine.
class NetworkNamespace
{
public:
    // Moves the whole process into a fresh network namespace with its loopback up and IPv6
    // off. Call at the start of main(), before any thread exists: a thread made earlier
    // stays where it was. False, with the reason, when that is not possible (not root).
    static bool enterPrivateNamespace(QString* error);

    NetworkNamespace() = default;
    ~NetworkNamespace();
    NetworkNamespace(const NetworkNamespace&) = delete;
    NetworkNamespace& operator=(const NetworkNamespace&) = delete;

    bool create();
    void destroy();
    bool isCreated() const { return !m_name.isEmpty(); }
    QString name() const { return m_name; }

    // Programs started through the place run in this namespace and serve on `address`.
    ServicePlace place(const QString& address) const { return {address, m_name}; }
    // Runs a command inside the namespace to its end; bounded.
    bool exec(const QStringList& command);

    // An address of a host living here (on the loopback: no link needed), for instance
    // the peers' address behind a server.
    // `address`/32 on `device` (the loopback device unless named).
    bool addAddress(const QString& address, const QString& device = QStringLiteral("lo"));
    // A bridge device, up. A host whose address lies on a bridge of its links receives every
    // connection on the device that holds the address, whichever link it comes in by; a
    // listener bound to that device (as a torrent engine binds its listeners) hears them all.
    bool addBridge(const QString& bridge);
    // Sends the packets for `destination` (an address or ADDRESS/BITS) to `gateway`, an
    // address on one of this namespace's links.
    bool addRoute(const QString& destination, const QString& gateway);
    // The kernel here stops answering ping, so that a responder of the test's may answer
    // instead (after a delay, say).
    bool ignoreEchoRequests();
    // Makes `hostName` resolve to `address` for the programs started here afterwards (and
    // nowhere else).
    bool addHostName(const QString& hostName, const QString& address);

    QString errorString() const { return m_error; }

private:
    bool ip(const QStringList& arguments);
    QString hostsFolder() const;
    static void removeStaleNamespaces();

    QString m_name;
    QStringList m_hosts;
    QString m_error;
};

} // namespace TestSupport
