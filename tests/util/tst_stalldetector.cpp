// The stall detector: a loop held by one event is reported with that event's receiver, a
// wait before the loop runs is reported as such, and a loop that keeps turning is not.
#include "util/stalldetector.h"

#include "support/waits.h"

#include <QCoreApplication>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTest>
#include <QThread>

namespace {

// Holds the event loop for as long as it is told: a slot that blocks, as a stall does.
class Blocker : public QObject
{
    Q_OBJECT

public:
    using QObject::QObject;

    void holdLater(int milliseconds)
    {
        QMetaObject::invokeMethod(this, [milliseconds] { QThread::msleep(ulong(milliseconds)); },
                                  Qt::QueuedConnection);
    }
};

} // namespace

class TestStallDetector : public QObject
{
    Q_OBJECT

private slots:
    void heldLoopNamesTheEvent();
    void waitOutsideTheLoop();
    void turningLoopIsQuiet();
};

void TestStallDetector::heldLoopNamesTheEvent()
{
    Util::StallDetector detector(100);
    QSignalSpy spy(&detector, &Util::StallDetector::stalled);
    Blocker blocker;
    blocker.setObjectName(QStringLiteral("slowThing"));
    detector.start();
    QTest::qWait(150);
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("^Event loop stalled for \\d+ ms; "
                                                                         "the longest event: MetaCall to Blocker \"slowThing\"")));
    blocker.holdLater(400);
    QVERIFY(TestSupport::waitForCount(spy, 1, 5000));
    QVERIFY2(spy.first().at(0).toInt() >= 250, qPrintable(spy.first().at(0).toString()));
    QVERIFY2(spy.first().at(1).toString().startsWith(QStringLiteral("MetaCall to Blocker \"slowThing\" for ")),
             qPrintable(spy.first().at(1).toString()));
}

void TestStallDetector::waitOutsideTheLoop()
{
    Util::StallDetector detector(100);
    QSignalSpy spy(&detector, &Util::StallDetector::stalled);
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("^Event loop stalled for \\d+ ms; "
                                                                         "the longest event: no single event")));
    detector.start();
    QThread::msleep(400); // as a start-up that does its work before the loop runs
    QVERIFY(TestSupport::waitForCount(spy, 1, 5000));
    QVERIFY(spy.first().at(1).toString().startsWith(QStringLiteral("no single event")));
}

void TestStallDetector::turningLoopIsQuiet()
{
    Util::StallDetector detector(300);
    QSignalSpy spy(&detector, &Util::StallDetector::stalled);
    Blocker blocker;
    detector.start();
    // Short events, the loop turning between them: nothing waits long.
    for (int i = 0; i < 10; ++i) {
        blocker.holdLater(10);
        QTest::qWait(40);
    }
    QCOMPARE(spy.count(), 0);
    detector.stop();
    QThread::msleep(400);
    QTest::qWait(100);
    QCOMPARE(spy.count(), 0); // stopped: not watching any more
}

QTEST_GUILESS_MAIN(TestStallDetector)
#include "tst_stalldetector.moc"
