// Naming the program that holds a local port: the socket tables read as the system writes
// them and as no system would, and real listeners of this test on both loopbacks.
#include "sys/portholder.h"

#include <QCoreApplication>
#include <QTcpServer>
#include <QTest>

using Sys::PortHolder;

// Registers QList<quint64> as a metatype so it can serve as a QTest data column and be fetched
// with QFETCH.
Q_DECLARE_METATYPE(QList<quint64>)

namespace {

// The parser is expected to skip the first line whatever it holds, as the "no header" row shows.
const QByteArray header =
    "  sl  local_address rem_address   st tx_queue rx_queue tr tm->when retrnsmt   uid  timeout inode\n";

// One row of /proc/net/tcp or tcp6: slot, local and remote address, state, inode.
QByteArray row(const QByteArray& local, const QByteArray& state, const QByteArray& inode)
{
    // A full-width row. Each field is separated by spaces, and the fields after the inode make it
    // long enough to differ from the "short row" case.
    return "   0: " + local + " 00000000:0000 " + state + " 00000000:00000000 00:00000000 00000000     0        0 "
        + inode + " 1 0000000000000000 100 0 0 10 0\n";
}

} // namespace

class TestPortHolder : public QObject
{
    Q_OBJECT

private slots:
    void listeningInodes_data();
    void listeningInodes();
    void namesThisProcessAsTheHolder();
    void listenerOnTheIpv6LoopbackOnlyHoldsNothing();
    void freePortHasNoHolder();
    void description();
};

void TestPortHolder::listeningInodes_data()
{
    QTest::addColumn<QByteArray>("table");
    QTest::addColumn<bool>("ipv6");
    QTest::addColumn<QList<quint64>>("inodes");

    // 26268 is 0x669C; 127.0.0.1 is written 0100007F on this platform.
    QTest::newRow("loopback listener") << header + row("0100007F:669C", "0A", "4242") << false << QList<quint64>{4242};
    // A listener on every IPv4 address also holds the port on the loopback.
    QTest::newRow("every address") << header + row("00000000:669C", "0A", "7") << false << QList<quint64>{7};
    QTest::newRow("lower-case hex") << header + row("0100007f:669c", "0a", "7") << false << QList<quint64>{7};
    // A listener bound to another single address does not hold the loopback port.
    QTest::newRow("another address of the machine")
        << header + row("0201A8C0:669C", "0A", "7") << false << QList<quint64>();
    QTest::newRow("another port") << header + row("0100007F:669D", "0A", "7") << false << QList<quint64>();
    // Only the listening state, 0A, counts.
    QTest::newRow("a connection, not a listener")
        << header + row("0100007F:669C", "01", "7") << false << QList<quint64>();
    QTest::newRow("two listeners, one of them ours")
        << header + row("0100007F:0016", "0A", "1") + row("00000000:669C", "0A", "2") << false
        << QList<quint64>{2};
    // A socket bound to the IPv6 loopback alone leaves the IPv4 loopback port free.
    QTest::newRow("IPv6 loopback only") << header + row("00000000000000000000000001000000:669C", "0A", "9")
                                        << true << QList<quint64>();
    // The all-zero IPv6 address also takes IPv4 connections, so it holds the port.
    QTest::newRow("IPv6 every address, IPv4 too")
        << header + row("00000000000000000000000000000000:669C", "0A", "9") << true << QList<quint64>{9};
    QTest::newRow("IPv4-mapped loopback")
        << header + row("0000000000000000FFFF00000100007F:669C", "0A", "9") << true << QList<quint64>{9};
    // An 8-digit IPv4 address is not accepted from the IPv6 table.
    QTest::newRow("IPv4 address in the IPv6 table")
        << header + row("0100007F:669C", "0A", "9") << true << QList<quint64>();
    QTest::newRow("no header: the first line is never a row") << row("0100007F:669C", "0A", "5") << false
                                                              << QList<quint64>();
    QTest::newRow("empty") << QByteArray() << false << QList<quint64>();
    QTest::newRow("not a table") << QByteArray("<html>\n\x01\x02\xff\n::::\n") << false << QList<quint64>();
    QTest::newRow("short row") << header + "   0: 0100007F:669C 00000000:0000 0A\n" << false << QList<quint64>();
    QTest::newRow("address without port") << header + row("0100007F", "0A", "5") << false << QList<quint64>();
    QTest::newRow("port that is no number") << header + row("0100007F:66ZZ", "0A", "5") << false << QList<quint64>();
    QTest::newRow("inode that is no number") << header + row("0100007F:669C", "0A", "12ab") << false << QList<quint64>();
    QTest::newRow("inode 0") << header + row("0100007F:669C", "0A", "0") << false << QList<quint64>();
    QTest::newRow("huge inode") << header + row("0100007F:669C", "0A", "999999999999999999999999") << false
                                << QList<quint64>();
    // A 1 MiB line of junk is skipped, and reading goes on to find the row after it.
    QTest::newRow("long line") << header + QByteArray(1 << 20, 'x') + '\n' + row("0100007F:669C", "0A", "3") << false
                               << QList<quint64>{3};
}

void TestPortHolder::listeningInodes()
{
    QFETCH(QByteArray, table);
    QFETCH(bool, ipv6);
    QFETCH(QList<quint64>, inodes);
    // Every row above uses port 26268.
    QCOMPARE(PortHolder::listeningInodes(table, ipv6, 26268), inodes);
}

void TestPortHolder::namesThisProcessAsTheHolder()
{
    QTcpServer server;
    // With no port given, the system picks a free one on the IPv4 loopback.
    QVERIFY(server.listen(QHostAddress::LocalHost));
    const PortHolder::Holder holder = PortHolder::find(server.serverPort());
    QVERIFY(holder.found());
    QCOMPARE(holder.pid, QCoreApplication::applicationPid());
    // The name expected is the test executable's own.
    QCOMPARE(holder.name, QStringLiteral("tst_portholder"));
    QCOMPARE(holder.description(),
             QStringLiteral("tst_portholder (process ID %1)").arg(QCoreApplication::applicationPid()));
}

void TestPortHolder::listenerOnTheIpv6LoopbackOnlyHoldsNothing()
{
    QTcpServer server;
    if (!server.listen(QHostAddress::LocalHostIPv6))
        QSKIP("No IPv6 loopback here");
    // Agrees with the "IPv6 loopback only" row: the IPv4 loopback port has no holder.
    QVERIFY(!PortHolder::find(server.serverPort()).found());
}

void TestPortHolder::freePortHasNoHolder()
{
    quint16 port = 0;
    {
        QTcpServer server;
        QVERIFY(server.listen(QHostAddress::LocalHost));
        // The server closes when the block ends, so the port is free when find() looks.
        port = server.serverPort();
    }
    QVERIFY(!PortHolder::find(port).found());
}

void TestPortHolder::description()
{
    PortHolder::Holder holder;
    // With no process ID the holder falls back to this text, and with one it names the process as
    // unknown.
    QCOMPARE(holder.description(), QStringLiteral("a program that cannot be named"));
    holder.pid = 42;
    QCOMPARE(holder.description(), QStringLiteral("unknown (process ID 42)"));
}

QTEST_GUILESS_MAIN(TestPortHolder)
#include "tst_portholder.moc"
