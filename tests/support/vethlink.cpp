/*
 * Creates and removes a veth pair through ip: create() names both ends, adds the pair from the
 * near side with the peer placed straight into the far namespace, then addresses and raises both
 * ends on a reserved /24. nearIp() adds -n for a near namespace, and ip() keeps the failure text.
 */
#include "support/vethlink.h"

#include "support/iproute.h"
#include "support/netnamespace.h"

#include <QAtomicInt>
#include <QCoreApplication>
#include <QFile>

namespace TestSupport {

VethLink::~VethLink()
{
    destroy();
}

QStringList VethLink::nearIp(const QStringList& arguments) const
{
    return m_nearNamespace.isEmpty() ? arguments : QStringList{QStringLiteral("-n"), m_nearNamespace} + arguments;
}

bool VethLink::ip(const QStringList& arguments)
{
    return runIpOrExplain(arguments, &m_error);
}

bool VethLink::create(const NetworkNamespace& far, const NetworkNamespace* near, const QString& farBridge)
{
    // Starting with destroy() lets create() be called again on the same object without leaving the
    // old pair behind.
    destroy();
    m_error.clear();
    static QAtomicInt counter;
    // Process 4242's third link gets id 4242l2, so ends cvh4242l2 and cvn4242l2; pid and counter
    // keep test processes and repeated links apart.
    const QString id = QString::number(QCoreApplication::applicationPid()) + QLatin1Char('l')
        + QString::number(counter.fetchAndAddRelaxed(1));
    m_nearNamespace = near ? near->name() : QString();
    m_nearInterface = QStringLiteral("cvh") + id;
    m_farInterface = QStringLiteral("cvn") + id;
    if (!ip(nearIp({QStringLiteral("link"), QStringLiteral("add"), m_nearInterface, QStringLiteral("type"),
                    QStringLiteral("veth"), QStringLiteral("peer"), QStringLiteral("name"), m_farInterface,
                    QStringLiteral("netns"), far.name()}))) {
        // Clearing the name makes destroy() do nothing, since no pair exists.
        m_nearInterface.clear();
        return false;
    }
    // A NetworkNamespace starts its links without IPv6; the test's own namespace may not.
    const QString ipv6 = QStringLiteral("/proc/sys/net/ipv6/conf/%1/disable_ipv6").arg(m_nearInterface);
    // Only the test's own namespace is touched, and only when the setting file exists.
    if (!near && QFile::exists(ipv6)) {
        QFile setting(ipv6);
        if (!setting.open(QIODevice::WriteOnly) || setting.write("1") != 1) {
            m_error = QStringLiteral("cannot switch IPv6 off on ") + m_nearInterface;
            destroy();
            return false;
        }
    }
    m_prefix = reserveTestSubnet();
    const bool ok = !m_prefix.isEmpty()
        && ip(nearIp({QStringLiteral("address"), QStringLiteral("add"), nearAddress() + QStringLiteral("/24"),
                      QStringLiteral("dev"), m_nearInterface}))
        && ip(nearIp({QStringLiteral("link"), QStringLiteral("set"), m_nearInterface, QStringLiteral("up")}))
        && (farBridge.isEmpty()
            || ip({QStringLiteral("-n"), far.name(), QStringLiteral("link"), QStringLiteral("set"),
                   m_farInterface, QStringLiteral("master"), farBridge}))
        && ip({QStringLiteral("-n"), far.name(), QStringLiteral("address"), QStringLiteral("add"),
               farAddress() + QStringLiteral("/24"), QStringLiteral("dev"),
               farBridge.isEmpty() ? m_farInterface : farBridge})
        && ip({QStringLiteral("-n"), far.name(), QStringLiteral("link"), QStringLiteral("set"), m_farInterface,
               QStringLiteral("up")});
    if (!ok) {
        // An empty prefix stops the chain before any ip call, so m_error would otherwise stay
        // empty.
        if (m_prefix.isEmpty())
            m_error = QStringLiteral("no free /24 left in 198.18.0.0/16");
        destroy(); // keeps the error text
    }
    return ok;
}

void VethLink::destroy()
{
    if (m_nearInterface.isEmpty())
        return;
    // Deleting one end deletes the pair; a namespace already gone took it along.
    runIp(nearIp({QStringLiteral("link"), QStringLiteral("delete"), m_nearInterface}));
    // A failed delete is ignored; the names are cleared anyway.
    m_nearInterface.clear();
    m_farInterface.clear();
    m_prefix.clear();
}

bool VethLink::routesThrough(const QString& address) const
{
    QString route;
    if (m_nearInterface.isEmpty()
        || !runIp(nearIp({QStringLiteral("-4"), QStringLiteral("route"), QStringLiteral("get"), address}), &route))
        return false;
    // The spaces around the name keep cvh42l1 from matching a route through cvh42l10.
    return route.contains(QStringLiteral(" dev ") + m_nearInterface + QLatin1Char(' '));
}

bool VethLink::routeEverythingElseHere()
{
    return ip(nearIp({QStringLiteral("route"), QStringLiteral("add"), QStringLiteral("default"), QStringLiteral("via"),
                      farAddress()}));
}

} // namespace TestSupport
