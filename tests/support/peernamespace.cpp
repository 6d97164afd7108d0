/*
 * Builds a second network namespace, named after the process id, linked to the test's own
 * namespace by a veth pair. The test's end holds localAddress and the peer end holds peerAddress,
 * both /30, and a default route through the peer. place() gives the "ip netns exec" prefix that
 * runs programs inside it. Host names come from a hosts file under /etc/netns, which "ip netns
 * exec" mounts. create() first sweeps namespaces left by processes that no longer exist, and
 * destroy() removes the folder and the namespace.
 */
#include "support/peernamespace.h"

#include "support/files.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>

#include <cerrno>
#include <cstring>
#include <sched.h>
#include <unistd.h>

namespace TestSupport {

namespace {

const QString ipProgram = QStringLiteral("/usr/sbin/ip");

bool writeSysctl(const QString& path, const QByteArray& value)
{
    QFile file(path);
    // Success only when every byte of the value was written.
    return file.open(QIODevice::WriteOnly) && file.write(value) == value.size();
}

bool runCommand(const QStringList& command, QString* error)
{
    QProcess process;
    process.setProcessChannelMode(QProcess::MergedChannels);
    // The first element is the program, so `command` must not be empty.
    process.start(command.first(), command.mid(1));
    if (!process.waitForFinished(10000) || process.exitStatus() != QProcess::NormalExit
        || process.exitCode() != 0) {
        *error = command.join(QLatin1Char(' ')) + QStringLiteral(": ")
            + QString::fromLocal8Bit(process.readAll()).trimmed() + process.errorString();
        return false;
    }
    return true;
}

} // namespace

bool PeerNamespace::enterPrivateNamespace(QString* error)
{
    if (geteuid() != 0) {
        *error = QStringLiteral("needs root for network namespaces and nftables");
        return false;
    }
    // The sysctl writes below come after unshare, so they change the new namespace's settings and
    // not the machine's.
    if (unshare(CLONE_NEWNET) != 0) {
        *error = QStringLiteral("cannot create a network namespace: ") + QString::fromLocal8Bit(std::strerror(errno));
        return false;
    }
    // No IPv6 on the pair: its neighbour discovery would be traffic the test did not cause.
    if (!writeSysctl(QStringLiteral("/proc/sys/net/ipv6/conf/all/disable_ipv6"), "1")
        || !writeSysctl(QStringLiteral("/proc/sys/net/ipv6/conf/default/disable_ipv6"), "1")) {
        *error = QStringLiteral("cannot switch IPv6 off in the test's namespace");
        return false;
    }
    return runCommand({ipProgram, QStringLiteral("link"), QStringLiteral("set"), QStringLiteral("lo"),
                       QStringLiteral("up")}, error);
}

// The process id suffix is what removeLeftovers() reads back to decide whether the namespace's
// owner is still alive.
PeerNamespace::PeerNamespace()
    : m_name(QStringLiteral("corvalis-peers-%1").arg(QCoreApplication::applicationPid()))
{
}

PeerNamespace::~PeerNamespace()
{
    destroy();
}

ServicePlace PeerNamespace::place() const
{
    return {QString::fromLatin1(peerAddress), {ipProgram, QStringLiteral("netns"), QStringLiteral("exec"), m_name}};
}

QString PeerNamespace::hostsFolder() const
{
    // `ip netns exec` mounts the files of this folder over those of /etc.
    return QStringLiteral("/etc/netns/") + m_name;
}

bool PeerNamespace::run(const QStringList& command)
{
    return runCommand(command, &m_error);
}

bool PeerNamespace::create()
{
    const QString peer = QStringLiteral("cvpeer1");
    const QStringList inPeer{ipProgram, QStringLiteral("netns"), QStringLiteral("exec"), m_name};
    // A namespace named m_name is removed even when its process id belongs to a live process, so
    // the add below cannot collide with it.
    removeLeftovers();
    // m_created is set as soon as the namespace exists, so destroy() removes it even when a later
    // step fails.
    m_created = run({ipProgram, QStringLiteral("netns"), QStringLiteral("add"), m_name});
    if (!m_created)
        return false;
    const QString sysctl = QStringLiteral("/usr/sbin/sysctl");
    // IPv6 is switched off inside before the veth end arrives there, so that end never sends IPv6
    // traffic.
    return run(inPeer + QStringList{sysctl, QStringLiteral("-qw"), QStringLiteral("net.ipv6.conf.all.disable_ipv6=1")})
        && run(inPeer + QStringList{sysctl, QStringLiteral("-qw"), QStringLiteral("net.ipv6.conf.default.disable_ipv6=1")})
        && run({ipProgram, QStringLiteral("link"), QStringLiteral("add"), QString::fromLatin1(localInterface),
                QStringLiteral("type"), QStringLiteral("veth"), QStringLiteral("peer"), QStringLiteral("name"), peer,
                QStringLiteral("netns"), m_name})
        && run({ipProgram, QStringLiteral("address"), QStringLiteral("add"),
                QString::fromLatin1(localAddress) + QStringLiteral("/30"), QStringLiteral("dev"),
                QString::fromLatin1(localInterface)})
        && run({ipProgram, QStringLiteral("link"), QStringLiteral("set"), QString::fromLatin1(localInterface),
                QStringLiteral("up")})
        && run(inPeer + QStringList{ipProgram, QStringLiteral("address"), QStringLiteral("add"),
                                    QString::fromLatin1(peerAddress) + QStringLiteral("/30"), QStringLiteral("dev"), peer})
        && run(inPeer + QStringList{ipProgram, QStringLiteral("link"), QStringLiteral("set"), peer, QStringLiteral("up")})
        && run(inPeer + QStringList{ipProgram, QStringLiteral("link"), QStringLiteral("set"), QStringLiteral("lo"),
                                    QStringLiteral("up")})
        // Whatever the test's side sends anywhere else also goes into the pair.
        && run({ipProgram, QStringLiteral("route"), QStringLiteral("add"), QStringLiteral("default"),
                QStringLiteral("via"), QString::fromLatin1(peerAddress)});
}

// A run that was killed leaves its namespace behind (its servers died with it).
void PeerNamespace::removeLeftovers()
{
    const QString prefix = QStringLiteral("corvalis-peers-");
    const QStringList names = QDir(QStringLiteral("/run/netns")).entryList({prefix + QLatin1Char('*')}, QDir::Files);
    for (const QString& name : names) {
        const QString pid = name.mid(prefix.size());
        // Names whose process id still has a /proc entry belong to live runs and are kept, except
        // this object's own name.
        if (name != m_name && QFileInfo::exists(QStringLiteral("/proc/") + pid))
            continue;
        QString ignored;
        runCommand({ipProgram, QStringLiteral("netns"), QStringLiteral("delete"), name}, &ignored);
        QDir(QStringLiteral("/etc/netns/") + name).removeRecursively();
    }
}

bool PeerNamespace::addHostName(const QString& hostName, const QString& address)
{
    // The file holds localhost and this one name, and nothing more.
    const QByteArray hosts = "127.0.0.1 localhost\n" + address.toLatin1() + ' ' + hostName.toLatin1() + '\n';
    if (!writeFile(hostsFolder() + QStringLiteral("/hosts"), hosts)) {
        m_error = QStringLiteral("cannot write ") + hostsFolder() + QStringLiteral("/hosts");
        return false;
    }
    return true;
}

void PeerNamespace::destroy()
{
    QDir(hostsFolder()).removeRecursively();
    QDir().rmdir(QStringLiteral("/etc/netns")); // only when no other namespace uses it
    if (m_created) {
        QString ignored;
        runCommand({ipProgram, QStringLiteral("netns"), QStringLiteral("delete"), m_name}, &ignored);
        m_created = false;
    }
}

} // namespace TestSupport
