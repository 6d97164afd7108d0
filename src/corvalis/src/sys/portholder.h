#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

namespace Sys {

// Which program listens on a TCP port of this machine's IPv4 loopback: the one to name when
// the program cannot claim its local port. A listener on the IPv6 loopback alone does not
// hold the IPv4 port and is not named.
class PortHolder
{
public:
    struct Holder
    {
        qint64 pid = -1; // -1: not readable (another user's process) or none found
        QString name;    // the process's name; empty when not readable

        bool found() const { return pid > 0; }
        // "NAME (process ID PID)"; the user's words for a holder that cannot be read.
        QString description() const;
    };

    // The listener of `port` on 127.0.0.1, on every IPv4 address, or on every address of a
    // socket that takes IPv4 too; none when no such listener is found or it is not readable.
    static Holder find(quint16 port);

    // The inode numbers of the sockets that listen on `port` in one of the system's socket
    // tables (the text of /proc/net/tcp, or of /proc/net/tcp6 with `ipv6`), on an address
    // that takes connections to 127.0.0.1. Lines that do not read as table rows are skipped.
    static QList<quint64> listeningInodes(const QByteArray& table, bool ipv6, quint16 port);
};

} // namespace Sys
