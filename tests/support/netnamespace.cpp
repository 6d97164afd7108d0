/*
 * Builds network namespaces for tests in two ways. enterPrivateNamespace() moves the caller into a
 * fresh, unnamed namespace. NetworkNamespace objects create named ones through `ip netns`, fill
 * them with addresses, bridges, routes and host names, and remove them in destroy(). Names carry
 * the process id, so removeStaleNamespaces() can delete those left by processes that have ended.
 * Failing methods leave ip's explanation in m_error.
 */
#include "support/netnamespace.h"

#include "support/files.h"
#include "support/iproute.h"

#include <QAtomicInt>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QRegularExpression>

#include <cerrno>
#include <cstring>
#include <sched.h>
#include <unistd.h>

namespace TestSupport {

namespace {

const QString namePrefix = QStringLiteral("cvt");
const QString ipv6Settings = QStringLiteral("/proc/sys/net/ipv6");

bool writeSetting(const QString& path, const QByteArray& value)
{
    QFile file(path);
    // True only when the whole value was written.
    return file.open(QIODevice::WriteOnly) && file.write(value) == value.size();
}

// A kernel without IPv6 has nothing to switch off.
bool hasIpv6()
{
    return QFile::exists(ipv6Settings);
}

} // namespace

bool NetworkNamespace::enterPrivateNamespace(QString* error)
{
    if (geteuid() != 0) {
        *error = QStringLiteral("needs root for network namespaces and nftables");
        return false;
    }
    if (unshare(CLONE_NEWNET) != 0) {
        *error = QStringLiteral("cannot create a network namespace: ") + QString::fromLocal8Bit(std::strerror(errno));
        return false;
    }
    // After unshare these files belong to the new namespace. "all" covers existing links,
    // "default" those created later; without IPv6 both writes are skipped.
    if (hasIpv6()
        && (!writeSetting(ipv6Settings + QStringLiteral("/conf/all/disable_ipv6"), "1")
            || !writeSetting(ipv6Settings + QStringLiteral("/conf/default/disable_ipv6"), "1"))) {
        *error = QStringLiteral("cannot switch IPv6 off in the test's namespace");
        return false;
    }
    QString output;
    // A new namespace's loopback starts down.
    if (!runIp({QStringLiteral("link"), QStringLiteral("set"), QStringLiteral("lo"), QStringLiteral("up")}, &output)) {
        *error = QStringLiteral("cannot bring up the loopback: ") + output;
        return false;
    }
    return true;
}

NetworkNamespace::~NetworkNamespace()
{
    destroy();
}

bool NetworkNamespace::ip(const QStringList& arguments)
{
    return runIpOrExplain(arguments, &m_error);
}

QString NetworkNamespace::hostsFolder() const
{
    // `ip netns exec` mounts the files of this folder over those of /etc.
    return QStringLiteral("/etc/netns/") + m_name;
}

void NetworkNamespace::removeStaleNamespaces()
{
    // Names look like cvt4242n0: prefix, process id, "n", counter. The id is captured to look for
    // that process in /proc.
    static const QRegularExpression ours(QStringLiteral("^cvt(\\d+)n\\d+$"));
    const QStringList names = QDir(QStringLiteral("/run/netns")).entryList(QDir::Files);
    for (const QString& name : names) {
        const QRegularExpressionMatch match = ours.match(name);
        // A process with that id still exists, so the namespace may still be in use and is kept.
        if (!match.hasMatch() || QFile::exists(QStringLiteral("/proc/") + match.captured(1)))
            continue;
        runIp({QStringLiteral("netns"), QStringLiteral("delete"), name});
        // Also drops the host names written for it.
        QDir(QStringLiteral("/etc/netns/") + name).removeRecursively();
    }
}

bool NetworkNamespace::create()
{
    // A second create() on the same object first removes the first namespace.
    destroy();
    removeStaleNamespaces();
    // Process-wide, so every object in this process gets its own name.
    static QAtomicInt counter;
    const QString name = namePrefix + QString::number(QCoreApplication::applicationPid()) + QLatin1Char('n')
        + QString::number(counter.fetchAndAddRelaxed(1));
    if (!ip({QStringLiteral("netns"), QStringLiteral("add"), name})) {
        // m_error already holds ip's command and output from ip().
        m_error = QStringLiteral("cannot create the namespace %1 (needs root): %2").arg(name, m_error);
        return false;
    }
    // Set before the remaining steps, so destroy() below can remove a half-built namespace.
    m_name = name;
    // Before any link exists, so that every link made here later starts without IPv6.
    const bool ok = (!hasIpv6()
                     || exec({QStringLiteral("/usr/sbin/sysctl"), QStringLiteral("-qw"),
                              QStringLiteral("net.ipv6.conf.all.disable_ipv6=1"),
                              QStringLiteral("net.ipv6.conf.default.disable_ipv6=1")}))
        && ip({QStringLiteral("-n"), m_name, QStringLiteral("link"), QStringLiteral("set"), QStringLiteral("lo"),
               QStringLiteral("up")});
    if (!ok)
        destroy(); // keeps the error text
    return ok;
}

void NetworkNamespace::destroy()
{
    if (m_name.isEmpty())
        return;
    // The namespace's ends of its veth pairs go with it, and with them the other ends.
    runIp({QStringLiteral("netns"), QStringLiteral("delete"), m_name});
    QDir(hostsFolder()).removeRecursively();
    // rmdir removes only an empty folder, so other namespaces' files stay.
    QDir().rmdir(QStringLiteral("/etc/netns")); // only when no other namespace has files there
    m_name.clear();
    m_hosts.clear();
}

bool NetworkNamespace::exec(const QStringList& command)
{
    // Runs `command` with this namespace as its network.
    return ip(QStringList{QStringLiteral("netns"), QStringLiteral("exec"), m_name} + command);
}

bool NetworkNamespace::addAddress(const QString& address, const QString& device)
{
    // A /32 adds just the address, with no subnet route; routes come from addRoute().
    return ip({QStringLiteral("-n"), m_name, QStringLiteral("address"), QStringLiteral("add"),
               address + QStringLiteral("/32"), QStringLiteral("dev"), device});
}

bool NetworkNamespace::addBridge(const QString& bridge)
{
    return ip({QStringLiteral("-n"), m_name, QStringLiteral("link"), QStringLiteral("add"), bridge,
               QStringLiteral("type"), QStringLiteral("bridge")})
        && ip({QStringLiteral("-n"), m_name, QStringLiteral("link"), QStringLiteral("set"), bridge,
               QStringLiteral("up")});
}

bool NetworkNamespace::addRoute(const QString& destination, const QString& gateway)
{
    return ip({QStringLiteral("-n"), m_name, QStringLiteral("route"), QStringLiteral("add"), destination,
               QStringLiteral("via"), gateway});
}

bool NetworkNamespace::ignoreEchoRequests()
{
    return exec({QStringLiteral("/usr/sbin/sysctl"), QStringLiteral("-qw"),
                 QStringLiteral("net.ipv4.icmp_echo_ignore_all=1")});
}

bool NetworkNamespace::addHostName(const QString& hostName, const QString& address)
{
    m_hosts << address + QLatin1Char(' ') + hostName;
    // Names and addresses go out as Latin-1.
    const QByteArray hosts = "127.0.0.1 localhost\n" + m_hosts.join(QLatin1Char('\n')).toLatin1() + '\n';
    if (!writeFile(hostsFolder() + QStringLiteral("/hosts"), hosts)) {
        m_error = QStringLiteral("cannot write ") + hostsFolder() + QStringLiteral("/hosts");
        return false;
    }
    return true;
}

} // namespace TestSupport
