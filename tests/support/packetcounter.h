#pragma once

#include <QString>

namespace TestSupport {

// nftables counters in the test's own network namespace (see PeerNamespace) around one
// network interface: every packet sent through it except TCP to one allowed address and
// port, every new connection that arrives through it, and every name-server query sent
// anywhere. A table of its own, removed on destruction.
class PacketCounter
{
public:
    PacketCounter() = default;
    ~PacketCounter();
    PacketCounter(const PacketCounter&) = delete;
    PacketCounter& operator=(const PacketCounter&) = delete;

    bool install(const QString& interface, const QString& allowedAddress, quint16 allowedPort);
    void remove();

    // -1 when the counters cannot be read.
    qint64 packetsOut() const { return read(QStringLiteral("packets_out")); }
    qint64 connectionsIn() const { return read(QStringLiteral("connections_in")); }
    qint64 nameQueries() const { return read(QStringLiteral("name_queries")); }
    // Packets to the allowed address and port: shows that traffic did flow.
    qint64 allowedPackets() const { return read(QStringLiteral("allowed_out")); }
    QString errorString() const { return m_error; }

private:
    qint64 read(const QString& counter) const;

    bool m_installed = false;
    QString m_error;
};

} // namespace TestSupport
