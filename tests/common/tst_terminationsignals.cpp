/*
 * Checks that once TerminationSignals is installed, raising SIGTERM, SIGINT or SIGHUP in the test
 * process does not end it. Instead it comes back once, with its number, as the received signal on
 * the event loop.
 */
#include "common/terminationsignals.h"

#include <QCoreApplication>
#include <QSignalSpy>
#include <QTest>

#include <csignal>

class TestTerminationSignals : public QObject
{
    Q_OBJECT

private slots:
    void signalReachesTheEventLoop_data();
    void signalReachesTheEventLoop();
};

void TestTerminationSignals::signalReachesTheEventLoop_data()
{
    QTest::addColumn<int>("number");
    QTest::newRow("SIGTERM, an ending session") << int(SIGTERM);
    QTest::newRow("SIGINT, Ctrl-C") << int(SIGINT);
    QTest::newRow("SIGHUP, a closed terminal") << int(SIGHUP);
}

void TestTerminationSignals::signalReachesTheEventLoop()
{
    QFETCH(int, number);
    Common::TerminationSignals termination;
    QVERIFY(termination.install());
    QSignalSpy received(&termination, &Common::TerminationSignals::received);
    // The process lives on: the handler only tells the event loop.
    QCOMPARE(::raise(number), 0);
    // The delivery is not immediate, so the wait runs the event loop for up to 5000 ms until the
    // signal is emitted.
    QVERIFY(received.wait(5000));
    QCOMPARE(received.size(), 1);
    QCOMPARE(received.first().first().toInt(), number);
}

QTEST_GUILESS_MAIN(TestTerminationSignals)

#include "tst_terminationsignals.moc"
