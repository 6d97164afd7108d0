/*
 * Decides whether an address the swarm reports fits the protected connection. A peer's report is
 * never judged; otherwise the machine's own addresses are checked first, then the published exit
 * if there is one. Comparisons treat an IPv4 address and its IPv6-mapped form as equal.
 */
#include "mvpcore/torrentclient/swarmaddressjudge.h"

namespace MvpCore {

namespace {

// An IPv4 address may arrive as an IPv6-mapped one from a dual-stack socket; it is the same
// address.
bool sameAddress(const QHostAddress& a, const QHostAddress& b)
{
    return a.isEqual(b, QHostAddress::ConvertV4MappedToIPv4);
}

} // namespace

SwarmAddressJudge::SwarmAddressJudge(const QList<QHostAddress>& ownAddresses,
                                     const QHostAddress& exitAddress)
    : m_ownAddresses(ownAddresses)
    , m_exitAddress(exitAddress)
{
}

bool SwarmAddressJudge::isOwn(const QHostAddress& address) const
{
    for (const QHostAddress& own : m_ownAddresses) {
        if (sameAddress(own, address))
            return true;
    }
    return false;
}

QString SwarmAddressJudge::sourceName(Source source)
{
    switch (source) {
    case Source::Tracker: return QStringLiteral("a tracker");
    case Source::Peer: return QStringLiteral("one peer");
    // Vote falls through to the return after the switch, which also catches any value outside the
    // enum.
    case Source::Vote: break;
    }
    return QStringLiteral("the engine's vote");
}

SwarmAddressJudge::Verdict SwarmAddressJudge::judge(Source source, const QHostAddress& seen) const
{
    // This is checked first, so a peer reporting one of the machine's own addresses is still only
    // Unconfirmed.
    if (source == Source::Peer)
        return Verdict::Unconfirmed;
    if (isOwn(seen))
        return Verdict::OwnAddress;
    if (!m_exitAddress.isNull() && !sameAddress(m_exitAddress, seen))
        return Verdict::NotExitAddress;
    return Verdict::Expected;
}

} // namespace MvpCore
