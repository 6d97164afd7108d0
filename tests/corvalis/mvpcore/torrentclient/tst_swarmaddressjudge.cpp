/*
 * Table-driven checks of how SwarmAddressJudge rates an address that a tracker, a single peer or a
 * settled vote reports for this machine. Each row gives the published exit address (empty for
 * none), the source, the seen address and the expected verdict. judge() builds the judge from a
 * fixed list of the machine's own addresses and that exit. It then compares the verdict and checks
 * that isExposure holds for exactly the OwnAddress and NotExitAddress verdicts.
 */
#include "mvpcore/torrentclient/swarmaddressjudge.h"

#include <QTest>

using MvpCore::SwarmAddressJudge;
using Source = SwarmAddressJudge::Source;
using Verdict = SwarmAddressJudge::Verdict;

// Verdict needs a registered metatype to serve as a QTest column and a QFETCH type.
Q_DECLARE_METATYPE(SwarmAddressJudge::Verdict)

class TestSwarmAddressJudge : public QObject
{
    Q_OBJECT

private slots:
    void judge_data();
    void judge();
};

void TestSwarmAddressJudge::judge_data()
{
    QTest::addColumn<QString>("exitAddress");
    QTest::addColumn<Source>("source");
    QTest::addColumn<QString>("seen");
    QTest::addColumn<Verdict>("verdict");

    // The machine holds 198.18.0.2, 2001:db8::2 and 192.168.1.20; the server's exit is 198.19.11.2.
    const QString exit = QStringLiteral("198.19.11.2");
    QTest::newRow("tracker says own address") << exit << Source::Tracker << "198.18.0.2" << Verdict::OwnAddress;
    QTest::newRow("tracker says own private address") << exit << Source::Tracker << "192.168.1.20"
                                                      << Verdict::OwnAddress;
    QTest::newRow("tracker says own IPv6 address") << exit << Source::Tracker << "2001:db8::2" << Verdict::OwnAddress;
    // The IPv4-mapped IPv6 form of an own address still counts as own, so the judge must compare
    // it as the plain IPv4 address.
    QTest::newRow("tracker says own address, IPv6-mapped") << exit << Source::Tracker << "::ffff:198.18.0.2"
                                                           << Verdict::OwnAddress;
    QTest::newRow("tracker says exit address") << exit << Source::Tracker << exit << Verdict::Expected;
    QTest::newRow("tracker says exit address, IPv6-mapped") << exit << Source::Tracker << "::ffff:198.19.11.2"
                                                            << Verdict::Expected;
    QTest::newRow("tracker says another address") << exit << Source::Tracker << "203.0.113.9"
                                                  << Verdict::NotExitAddress;
    // A lone peer's report is never enough to decide, even when it names the machine's own
    // address.
    QTest::newRow("one peer says own address") << exit << Source::Peer << "198.18.0.2" << Verdict::Unconfirmed;
    QTest::newRow("one peer says another address") << exit << Source::Peer << "203.0.113.9" << Verdict::Unconfirmed;
    QTest::newRow("vote settles on exit address") << exit << Source::Vote << exit << Verdict::Expected;
    QTest::newRow("vote settles on another address") << exit << Source::Vote << "203.0.113.9"
                                                     << Verdict::NotExitAddress;
    QTest::newRow("vote settles on own address") << exit << Source::Vote << "198.18.0.2" << Verdict::OwnAddress;
    // Without a published exit only the machine's own addresses tell a leak.
    QTest::newRow("no exit: tracker says another address") << QString() << Source::Tracker << "203.0.113.9"
                                                           << Verdict::Expected;
    // With no exit to compare against, a foreign address from a vote or a tracker passes as
    // Expected.
    QTest::newRow("no exit: vote settles on another address") << QString() << Source::Vote << "203.0.113.9"
                                                              << Verdict::Expected;
    QTest::newRow("no exit: tracker says own address") << QString() << Source::Tracker << "198.18.0.2"
                                                       << Verdict::OwnAddress;
    QTest::newRow("no exit: vote settles on own address") << QString() << Source::Vote << "2001:db8::2"
                                                          << Verdict::OwnAddress;
    // A single peer still gives Unconfirmed here, so the exit's absence does not lower the bar for
    // peer reports.
    QTest::newRow("no exit: one peer says own address") << QString() << Source::Peer << "198.18.0.2"
                                                        << Verdict::Unconfirmed;
}

void TestSwarmAddressJudge::judge()
{
    QFETCH(QString, exitAddress);
    QFETCH(Source, source);
    QFETCH(QString, seen);
    QFETCH(Verdict, verdict);

    const QList<QHostAddress> own{QHostAddress(QStringLiteral("127.0.0.1")), QHostAddress(QStringLiteral("198.18.0.2")),
                                  QHostAddress(QStringLiteral("2001:db8::2")),
                                  QHostAddress(QStringLiteral("192.168.1.20"))};
    // An empty exit column becomes a null QHostAddress, which the judge takes as no published
    // exit.
    const SwarmAddressJudge judge(own, exitAddress.isEmpty() ? QHostAddress() : QHostAddress(exitAddress));
    QCOMPARE(judge.judge(source, QHostAddress(seen)), verdict);
    QCOMPARE(SwarmAddressJudge::isExposure(verdict),
             verdict == Verdict::OwnAddress || verdict == Verdict::NotExitAddress);
}

// The judge needs no event loop, so the test runs without an application object.
QTEST_APPLESS_MAIN(TestSwarmAddressJudge)
#include "tst_swarmaddressjudge.moc"
