#include "sys/portholder.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>

#include <cctype>

#include <unistd.h>

namespace Sys {

namespace {

constexpr int tcpListenState = 0x0A;
// A socket table is a few lines per socket; more than this is no table of this machine.
constexpr qint64 maxTableSize = 64 * 1024 * 1024;

QByteArray readTable(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return file.read(maxTableSize);
}

bool isHex(const QByteArray& text)
{
    if (text.isEmpty())
        return false;
    for (char c : text) {
        if (!std::isxdigit(static_cast<unsigned char>(c)))
            return false;
    }
    return true;
}

// The table writes each 32-bit word of an address in the machine's byte order: on this
// platform's little-endian machines 127.0.0.1 is 0100007F.
bool takesIpv4Loopback(const QByteArray& address, bool ipv6)
{
    static const QByteArray any4("00000000");
    static const QByteArray loopback4("0100007F");
    if (!ipv6)
        return address == any4 || address == loopback4;
    static const QByteArray any6("00000000000000000000000000000000");
    static const QByteArray mappedPrefix("0000000000000000FFFF0000");
    if (address == any6)
        return true;
    return address.startsWith(mappedPrefix)
        && takesIpv4Loopback(address.mid(mappedPrefix.size()), false);
}

// The link's own text: fd links name their socket as "socket:[INODE]", not as a path.
QByteArray linkText(const QByteArray& path)
{
    char buffer[64];
    const ssize_t length = ::readlink(path.constData(), buffer, sizeof buffer);
    return length > 0 ? QByteArray(buffer, int(length)) : QByteArray();
}

qint64 ownerOfSocket(quint64 inode)
{
    const QByteArray target = "socket:[" + QByteArray::number(inode) + ']';
    const QStringList processes = QDir(QStringLiteral("/proc")).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QString& entry : processes) {
        bool isPid = false;
        const qint64 pid = entry.toLongLong(&isPid);
        if (!isPid)
            continue;
        const QString fdDir = QStringLiteral("/proc/%1/fd/").arg(pid);
        // Another user's process cannot be read without root: it stays unnamed.
        for (const QString& fd : QDir(fdDir).entryList(QDir::System | QDir::NoDotAndDotDot)) {
            if (linkText(QFile::encodeName(fdDir + fd)) == target)
                return pid;
        }
    }
    return -1;
}

} // namespace

QString PortHolder::Holder::description() const
{
    if (!found())
        return QCoreApplication::translate("Sys::PortHolder", "a program that cannot be named");
    const QString shown = name.isEmpty() ? QCoreApplication::translate("Sys::PortHolder", "unknown") : name;
    return QCoreApplication::translate("Sys::PortHolder", "%1 (process ID %2)").arg(shown).arg(pid);
}

QList<quint64> PortHolder::listeningInodes(const QByteArray& table, bool ipv6, quint16 port)
{
    const int addressLength = ipv6 ? 32 : 8;
    QList<quint64> inodes;
    const QList<QByteArray> lines = table.split('\n');
    // The first line names the columns.
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const QList<QByteArray> fields = lines.at(i).simplified().split(' ');
        // sl local_address rem_address st tx:rx tr:when retrnsmt uid timeout inode ...
        if (fields.size() < 10)
            continue;
        const QList<QByteArray> local = fields.at(1).split(':');
        if (local.size() != 2 || local.at(0).size() != addressLength || !isHex(local.at(0))
            || local.at(1).size() != 4 || !isHex(local.at(1)))
            continue;
        bool ok = false;
        if (local.at(1).toUInt(&ok, 16) != port || !ok)
            continue;
        if (fields.at(3).toInt(&ok, 16) != tcpListenState || !ok)
            continue;
        if (!takesIpv4Loopback(local.at(0).toUpper(), ipv6))
            continue;
        const quint64 inode = fields.at(9).toULongLong(&ok, 10);
        if (ok && inode != 0)
            inodes << inode;
    }
    return inodes;
}

PortHolder::Holder PortHolder::find(quint16 port)
{
    QList<quint64> inodes = listeningInodes(readTable(QStringLiteral("/proc/net/tcp")), false, port);
    inodes += listeningInodes(readTable(QStringLiteral("/proc/net/tcp6")), true, port);
    Holder holder;
    for (quint64 inode : std::as_const(inodes)) {
        const qint64 pid = ownerOfSocket(inode);
        if (pid <= 0)
            continue;
        holder.pid = pid;
        QFile comm(QStringLiteral("/proc/%1/comm").arg(pid));
        if (comm.open(QIODevice::ReadOnly))
            holder.name = QString::fromUtf8(comm.read(256)).trimmed();
        break;
    }
    return holder;
}

} // namespace Sys
