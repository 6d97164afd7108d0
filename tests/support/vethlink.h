#pragma once

#include <QString>

namespace TestSupport {

class NetworkNamespace;

// A veth pair joining a NetworkNamespace (the far side) to the namespace the test runs in or
// to another NetworkNamespace (the near side), on a /24 of the test range that
// reserveTestSubnet() hands out: the near end is .1, the far end .2, and nothing answers at
// unusedAddress(). Both ends carry IPv4 only. Removed on destruction, and with either
// namespace. Needs root.
class VethLink
{
public:
    VethLink() = default;
    ~VethLink();
    VethLink(const VethLink&) = delete;
    VethLink& operator=(const VethLink&) = delete;

    // `near` nullptr: the namespace the test runs in. With `farBridge`, the far end joins that
    // bridge of the far namespace (NetworkNamespace::addBridge()), which takes its address.
    bool create(const NetworkNamespace& far, const NetworkNamespace* near = nullptr,
                const QString& farBridge = QString());
    void destroy();

    QString nearAddress() const { return m_prefix + QStringLiteral("1"); }
    QString farAddress() const { return m_prefix + QStringLiteral("2"); }
    QString unusedAddress() const { return m_prefix + QStringLiteral("9"); }
    // The ends' interface names, each in its own namespace (for nftables counters, say).
    QString nearInterface() const { return m_nearInterface; }
    QString farInterface() const { return m_farInterface; }

    // Whether the near side sends packets for `address` into this link, so that a test can
    // make sure nothing it sends there leaves the machine.
    bool routesThrough(const QString& address) const;
    // The near side sends whatever it has no other route for into this link (a default
    // route), so that any stray packet shows up on the link.
    bool routeEverythingElseHere();

    QString errorString() const { return m_error; }

private:
    // `ip` in the near side's namespace.
    QStringList nearIp(const QStringList& arguments) const;
    bool ip(const QStringList& arguments);

    QString m_nearNamespace; // empty: the test's own
    QString m_nearInterface;
    QString m_farInterface;
    QString m_prefix;
    QString m_error;
};

} // namespace TestSupport
