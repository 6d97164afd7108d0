// The reconnection's arithmetic: the waits between attempts and the order of the servers a
// failover goes through.
#include "core/servertablemodel.h"
#include "mvpcore/reconnectbackoff.h"
#include "mvpcore/serverranking.h"

#include <QTest>

using Core::ServerTableModel;
using MvpCore::ReconnectBackoff;
using MvpCore::ServerRanking;

class TestReconnectPolicy : public QObject
{
    Q_OBJECT

private slots:
    void backoff_data();
    void backoff();
    void jitterOnlyShortens();
    void ranking_data();
    void ranking();
};

// The rows expect 1000 ms after the first failure, doubling with each failure and capped at 60000.
// Six failures give 1000·2^5 = 32000; seven would give 64000, so they cap. Counts below 1 act as
// one failure, and the largest int still yields the cap.
void TestReconnectPolicy::backoff_data()
{
    QTest::addColumn<int>("failures");
    QTest::addColumn<double>("random");
    QTest::addColumn<int>("delayMs");
    QTest::newRow("first") << 1 << 0.0 << 1000;
    QTest::newRow("second") << 2 << 0.0 << 2000;
    QTest::newRow("third") << 3 << 0.0 << 4000;
    QTest::newRow("sixth") << 6 << 0.0 << 32000;
    QTest::newRow("seventh: capped") << 7 << 0.0 << 60000;
    QTest::newRow("hundredth: capped") << 100 << 0.0 << 60000;
    QTest::newRow("largest count") << 2147483647 << 0.0 << 60000;
    QTest::newRow("no failure yet counts as the first") << 0 << 0.0 << 1000;
    QTest::newRow("negative counts as the first") << -5 << 0.0 << 1000;
    // Jitter takes off up to a fifth. Three failures give 4000, and random 0.5 removes 10%, so
    // 3600. Nine failures cap at 60000, then 60000·(1 − 0.2·0.99999) = 48000.12, expected as
    // 48000.
    QTest::newRow("half the jitter") << 3 << 0.5 << 3600;
    QTest::newRow("nearly all the jitter, capped") << 9 << 0.99999 << 48000;
    // Random is clamped to [0, 1]: 7.0 acts as 1, giving 1000·0.8 = 800, and −1.0 acts as 0,
    // giving the full 1000.
    QTest::newRow("random out of range is clamped") << 1 << 7.0 << 800;
    QTest::newRow("negative random is clamped") << 1 << -1.0 << 1000;
}

void TestReconnectPolicy::backoff()
{
    QFETCH(int, failures);
    QFETCH(double, random);
    QFETCH(int, delayMs);
    QCOMPARE(ReconnectBackoff::delayMs(failures, random), delayMs);
}

// Sweeps 1 to 10 failures and random from 0 to 0.875 in steps of 0.125. Every delay must lie
// between 80% of the unjittered delay and that delay, and never above maxDelayMs.
void TestReconnectPolicy::jitterOnlyShortens()
{
    for (int failures = 1; failures <= 10; ++failures) {
        const int full = ReconnectBackoff::delayMs(failures, 0.0);
        for (double random = 0.0; random < 1.0; random += 0.125) {
            const int delay = ReconnectBackoff::delayMs(failures, random);
            // full * 8 / 10 is integer arithmetic, so the lower bound rounds down.
            QVERIFY(delay <= full && delay >= full * 8 / 10);
            QVERIFY(delay <= ReconnectBackoff::maxDelayMs);
        }
    }
}

// A latency of −1 marks a server that did not answer, and such a row is never chosen. next is the
// row after current in latency order, wrapping to the fastest after the slowest. −1 means no row.
void TestReconnectPolicy::ranking_data()
{
    QTest::addColumn<QList<int>>("latencies");
    QTest::addColumn<int>("fastest");
    QTest::addColumn<int>("current");
    QTest::addColumn<int>("next");
    QTest::newRow("the next slower one") << QList<int>{10, 20, 30} << 0 << 0 << 1;
    QTest::newRow("by latency, not by row") << QList<int>{10, 30, 20} << 0 << 0 << 2;
    QTest::newRow("after the slowest the fastest") << QList<int>{10, 20, 30} << 0 << 2 << 0;
    QTest::newRow("servers that did not answer are left out") << QList<int>{10, -1, 30} << 0 << 0 << 2;
    // Row 0 has no place in the order, so the fastest, row 2 at 15, comes next.
    QTest::newRow("a current one that did not answer: the fastest") << QList<int>{-1, 20, 15} << 2 << 0 << 2;
    QTest::newRow("equal latencies keep the table's order") << QList<int>{20, 20, 20} << 0 << 1 << 2;
    QTest::newRow("no other server") << QList<int>{10, -1, -1} << 0 << 0 << -1;
    QTest::newRow("none answered") << QList<int>{-1, -1} << -1 << 0 << -1;
    // Row 9 is outside a two-row table, so it is treated like an unranked row, and the fastest,
    // row 0, comes next.
    QTest::newRow("a row outside the table") << QList<int>{10, 20} << 0 << 9 << 0;
    QTest::newRow("empty table") << QList<int>{} << -1 << 0 << -1;
}

void TestReconnectPolicy::ranking()
{
    QFETCH(QList<int>, latencies);
    QFETCH(int, fastest);
    QFETCH(int, current);
    QFETCH(int, next);
    ServerTableModel table;
    QList<ServerTableModel::ServerInfo> servers;
    for (int row = 0; row < latencies.size(); ++row)
        servers << ServerTableModel::ServerInfo(QString::number(row), latencies.at(row), "10.0.0.1", 22, 1080, 5, "u", "p");
    table.addServers(servers);
    QCOMPARE(ServerRanking::fastest(table), fastest);
    QCOMPARE(ServerRanking::nextFastest(table, current), next);
}

QTEST_GUILESS_MAIN(TestReconnectPolicy)
#include "tst_reconnectpolicy.moc"
