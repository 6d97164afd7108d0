#pragma once

#include <QHostAddress>
#include <QList>
#include <QMetaType>
#include <QString>

namespace MvpCore {

// Judges the addresses at which the swarm says it sees this machine. Trackers report the
// address an announce came from, peers the one their connection came from, and the engine
// settles on one by a vote of both: while the connection is protected each of these must be
// the server's exit, never one of the machine's own addresses, or the torrents' traffic is
// leaving outside the tunnel.
//
// A tracker's report and the engine's settled vote decide alone. A single peer's report
// never does: any peer may answer with any address, and one hostile peer must not be able to
// stop the user's downloads.
class SwarmAddressJudge
{
public:
    enum class Source {
        Tracker, // a tracker's answer to an announce
        Peer,    // one peer's handshake
        Vote,    // the engine's vote over every report so far has settled
    };
    enum class Verdict {
        Expected,      // the server's exit, or (when none is published) none of the machine's own
        Unconfirmed,   // one peer's word: noted, never acted on
        OwnAddress,    // one of the machine's own addresses: the tunnel is bypassed
        NotExitAddress // another address than the exit the service publishes for the server
    };

    // `ownAddresses`: the machine's own, from its interfaces; `exitAddress`: the address the
    // service publishes for the server's traffic, null when it publishes none.
    SwarmAddressJudge(const QList<QHostAddress>& ownAddresses, const QHostAddress& exitAddress);

    Verdict judge(Source source, const QHostAddress& seen) const;
    // For the log: "a tracker", "one peer", "the engine's vote".
    static QString sourceName(Source source);
    // The verdict stops the torrents.
    static bool isExposure(Verdict verdict)
    {
        return verdict == Verdict::OwnAddress || verdict == Verdict::NotExitAddress;
    }

private:
    bool isOwn(const QHostAddress& address) const;

    QList<QHostAddress> m_ownAddresses;
    QHostAddress m_exitAddress;
};

} // namespace MvpCore

Q_DECLARE_METATYPE(MvpCore::SwarmAddressJudge::Source)
