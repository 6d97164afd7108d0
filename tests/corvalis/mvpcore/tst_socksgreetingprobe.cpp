// The SOCKS5 greeting that tells that a server's proxy answers: against microsocks, and
// against servers that answer what no SOCKS5 proxy would, or nothing at all.
#include "mvpcore/socksgreetingprobe.h"

#include "support/closingserver.h"
#include "support/manualclock.h"
#include "support/socksproxyfixture.h"
#include "support/waits.h"

#include <QSignalSpy>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>

using MvpCore::SocksGreetingProbe;

namespace {

// Answers every connection with `answer` once it has read the greeting.
class CannedAnswerServer : public QTcpServer
{
public:
    // On every readyRead, a connection's bytes are appended to received and the canned answer is
    // written back.
    explicit CannedAnswerServer(const QByteArray& answer)
        : m_answer(answer)
    {
        connect(this, &QTcpServer::newConnection, this, [this] {
            // Drains all pending connections, since one newConnection signal can cover several.
            while (QTcpSocket* socket = nextPendingConnection()) {
                connect(socket, &QTcpSocket::readyRead, socket, [this, socket] {
                    received += socket->readAll();
                    socket->write(m_answer);
                });
            }
        });
    }
    // Bytes from all connections collect here, so answers() can compare the exact greeting the
    // probe sent.
    QByteArray received;

private:
    QByteArray m_answer;
};

} // namespace

class TestSocksGreetingProbe : public QObject
{
    Q_OBJECT

private slots:
    void realProxyAnswers();
    void answers_data();
    void answers();
    void closedConnectionIsNoAnswer();
    void silentServerTimesOutByTheClock();
    void abortSaysNothing();
};

void TestSocksGreetingProbe::realProxyAnswers()
{
    // The ManualClock is never advanced, so only the 10 s real wait bounds this test, not the
    // probe's timeout.
    TestSupport::SocksProxyFixture proxy;
    QVERIFY2(proxy.start(), qPrintable(proxy.errorString()));
    TestSupport::ManualClock clock;
    SocksGreetingProbe probe(&clock);
    QSignalSpy finished(&probe, &SocksGreetingProbe::finished);
    probe.start(proxy.address(), proxy.port());
    QVERIFY(TestSupport::waitForCount(finished, 1, 10000));
    QCOMPARE(finished.first().at(0).toBool(), true);
    QVERIFY(!probe.isRunning());
}

void TestSocksGreetingProbe::answers_data()
{
    QTest::addColumn<QByteArray>("answer");
    QTest::addColumn<bool>("answered");
    QTest::addColumn<QString>("detail");
    // Argument 1 of finished is empty on success and names the reason on failure. Per the third
    // row, only a reply's first two bytes count.
    QTest::newRow("username and password") << QByteArray("\x05\x02", 2) << true << QString();
    QTest::newRow("no authentication needed") << QByteArray("\x05\x00", 2) << true << QString();
    QTest::newRow("more than the answer: its first two bytes count") << QByteArray("\x05\x02\x00\x00", 4) << true << QString();
    QTest::newRow("no acceptable method") << QByteArray("\x05\xff", 2) << false
                                          << QString("The server's proxy refuses the login method");
    QTest::newRow("SOCKS4 reply") << QByteArray("\x00\x5a", 2) << false
                                  << QString("The server's proxy does not speak SOCKS5");
    QTest::newRow("HTTP") << QByteArray("HTTP/1.1 400 Bad Request\r\n\r\n") << false
                          << QString("The server's proxy does not speak SOCKS5");
}

void TestSocksGreetingProbe::answers()
{
    QFETCH(QByteArray, answer);
    QFETCH(bool, answered);
    QFETCH(QString, detail);
    CannedAnswerServer server(answer);
    QVERIFY(server.listen(QHostAddress::LocalHost));
    TestSupport::ManualClock clock;
    SocksGreetingProbe probe(&clock);
    QSignalSpy finished(&probe, &SocksGreetingProbe::finished);
    probe.start(QStringLiteral("127.0.0.1"), server.serverPort());
    QVERIFY(TestSupport::waitForCount(finished, 1, 10000));
    QCOMPARE(finished.first().at(0).toBool(), answered);
    QCOMPARE(finished.first().at(1).toString(), detail);
    // The greeting: version 5, two methods, none and username and password.
    QCOMPARE(server.received, QByteArray("\x05\x02\x00\x02", 4));
    // Waits another 100 ms so that any second finished emission, from surplus bytes or the socket
    // closing, would be counted.
    QTest::qWait(100);
    QCOMPARE(finished.count(), 1);
}

// A closed connection makes the probe fail with a detail that must not be empty; its wording is
// not fixed.
void TestSocksGreetingProbe::closedConnectionIsNoAnswer()
{
    TestSupport::ClosingServer server;
    QVERIFY(server.start());
    TestSupport::ManualClock clock;
    SocksGreetingProbe probe(&clock);
    QSignalSpy finished(&probe, &SocksGreetingProbe::finished);
    probe.start(QStringLiteral("127.0.0.1"), server.port());
    QVERIFY(TestSupport::waitForCount(finished, 1, 10000));
    QCOMPARE(finished.first().at(0).toBool(), false);
    QVERIFY(!finished.first().at(1).toString().isEmpty());
}

void TestSocksGreetingProbe::silentServerTimesOutByTheClock()
{
    TestSupport::ClosingServer server(/*holding=*/true);
    QVERIFY(server.start());
    TestSupport::ManualClock clock;
    SocksGreetingProbe probe(&clock);
    QSignalSpy finished(&probe, &SocksGreetingProbe::finished);
    // The third argument sets a 5000 ms timeout. nextDueInMs below shows that the probe scheduled
    // it on the injected clock.
    probe.start(QStringLiteral("127.0.0.1"), server.port(), 5000);
    QVERIFY(TestSupport::waitUntil([&] { return server.connectionCount() == 1; }, 5000));
    // 200 ms of real time pass without finished, so the timeout does not run on wall time.
    QTest::qWait(200);
    QCOMPARE(finished.count(), 0);
    QCOMPARE(clock.nextDueInMs(), qint64(5000));
    // finished is counted right after advance returns, which shows that the timeout fires during
    // advance.
    clock.advance(5000);
    QCOMPARE(finished.count(), 1);
    QCOMPARE(finished.first().at(0).toBool(), false);
    QCOMPARE(finished.first().at(1).toString(), QString("The proxy did not answer in time"));
}

// abort ends the probe without emitting finished. Advancing by defaultTimeoutMs afterwards checks
// that the timeout was cancelled too, and qWait lets any queued emission arrive.
void TestSocksGreetingProbe::abortSaysNothing()
{
    TestSupport::ClosingServer server(/*holding=*/true);
    QVERIFY(server.start());
    TestSupport::ManualClock clock;
    SocksGreetingProbe probe(&clock);
    QSignalSpy finished(&probe, &SocksGreetingProbe::finished);
    probe.start(QStringLiteral("127.0.0.1"), server.port());
    QVERIFY(TestSupport::waitUntil([&] { return server.connectionCount() == 1; }, 5000));
    probe.abort();
    clock.advance(SocksGreetingProbe::defaultTimeoutMs);
    QTest::qWait(100);
    QCOMPARE(finished.count(), 0);
    QVERIFY(!probe.isRunning());
}

QTEST_GUILESS_MAIN(TestSocksGreetingProbe)
#include "tst_socksgreetingprobe.moc"
