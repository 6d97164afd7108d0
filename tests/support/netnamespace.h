#pragma once

#include <QString>
#include <QStringList>

namespace TestSupport {

// A network namespace of the test's own, joined to the host by a veth pair on a /24 of the
// benchmarking range 198.18.0.0/15 that nothing else on the host uses: the host side is .1,
// the namespace side .2, and nothing answers at unusedAddress(). Removed on destruction
// (namespaces of tests that died are swept by the next create()). Needs root.
class NetworkNamespace
{
public:
    NetworkNamespace() = default;
    ~NetworkNamespace();
    NetworkNamespace(const NetworkNamespace&) = delete;
    NetworkNamespace& operator=(const NetworkNamespace&) = delete;

    bool create();
    void destroy();

    QString name() const { return m_name; }
    QString hostAddress() const { return m_prefix + QStringLiteral("1"); }
    QString namespaceAddress() const { return m_prefix + QStringLiteral("2"); }
    QString unusedAddress() const { return m_prefix + QStringLiteral("9"); }
    // Whether the host sends packets for `address` into this namespace's link, so a test
    // can make sure nothing it sends there leaves the machine.
    bool routesThrough(const QString& address) const;
    // Runs a command inside the namespace; bounded.
    bool exec(const QStringList& command);
    QString errorString() const { return m_error; }

private:
    static bool ip(const QStringList& arguments, QString* output = nullptr);
    static void removeStaleNamespaces();

    QString m_name;
    QString m_hostLink;
    QString m_prefix;
    QString m_error;
};

} // namespace TestSupport
