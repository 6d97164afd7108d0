#pragma once

#include <QString>
#include <QStringList>

namespace TestSupport {

// nftables counters in the test's network namespace around the interfaces it watches (the
// test's ends of its VethLinks): every packet sent out through them except the traffic
// allowed, every new connection that arrives through them, and every name-server query sent
// anywhere. A table of its own, removed on destruction.
//
//   PacketCounter counter;
//   counter.watch(link.nearInterface());
//   counter.allowTcp(server, 2222);        // the SSH connection the program must make
//   counter.allowEchoRequests(server);     // and its ping
//   QVERIFY2(counter.install(), qPrintable(counter.errorString()));
//   ... QCOMPARE(counter.packetsOut(), 0);
class PacketCounter
{
public:
    PacketCounter() = default;
    ~PacketCounter();
    PacketCounter(const PacketCounter&) = delete;
    PacketCounter& operator=(const PacketCounter&) = delete;

    // Before install().
    void watch(const QString& interface);
    void allowTcp(const QString& address, quint16 port);
    void allowEchoRequests(const QString& address);
    // Counts apart (and also in packetsOut()) the packets sent out to this address: a peer's,
    // a tracker's.
    void watchDestination(const QString& address);
    // Also counts the TCP connections opened to address:port on any interface (loopback
    // too), each once, by its first packet; read with connectionsTo().
    void countConnectionsTo(const QString& address, quint16 port);

    bool install();
    void remove();

    // -1 when the counters cannot be read.
    qint64 packetsOut() const { return read(QStringLiteral("packets_out")); }
    qint64 connectionsIn() const { return read(QStringLiteral("connections_in")); }
    qint64 nameQueries() const { return read(QStringLiteral("name_queries")); }
    // Packets of the allowed traffic: shows that traffic did flow.
    qint64 allowedPackets() const { return read(QStringLiteral("allowed_out")); }
    // Of packetsOut(): those of TCP, and those to the watched destinations.
    qint64 tcpPacketsOut() const { return read(QStringLiteral("tcp_out")); }
    qint64 packetsToDestinations() const { return read(QStringLiteral("to_destinations")); }
    // Connections opened the allowed way (their first packets): shows when nothing even
    // tried to go out.
    qint64 allowedConnections() const { return read(QStringLiteral("allowed_connections")); }
    qint64 connectionsTo(const QString& address, quint16 port) const;
    QString errorString() const { return m_error; }

private:
    qint64 read(const QString& counter) const;
    QString tableName() const;

    QStringList m_interfaces;
    QStringList m_destinations;
    QStringList m_allowRules; // what follows the interface match
    QStringList m_countedTargets; // "address port"
    bool m_installed = false;
    QString m_error;
};

} // namespace TestSupport
