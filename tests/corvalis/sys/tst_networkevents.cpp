// The moments worth a retry, from a private D-Bus daemon that stands in for the system bus
// and a session manager on it that announces sleep and waking.
#include "sys/networkevents.h"

#include "support/systembusfixture.h"
#include "support/waits.h"

#include <QSignalSpy>
#include <QTest>

#include <memory>

using TestSupport::SystemBusFixture;

class TestNetworkEvents : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void wakingIsAnnounced();
    void goingToSleepIsNot();
    void onlyTheSessionManagerIsHeard();

private:
    SystemBusFixture m_bus;
    std::unique_ptr<Sys::NetworkEvents> m_events;
};

void TestNetworkEvents::initTestCase()
{
    QVERIFY2(m_bus.start(), qPrintable(m_bus.errorString()));
    m_events = std::make_unique<Sys::NetworkEvents>();
    QVERIFY(m_events->watchesSleep());
}

void TestNetworkEvents::wakingIsAnnounced()
{
    QSignalSpy resumed(m_events.get(), &Sys::NetworkEvents::resumed);
    QVERIFY2(m_bus.announceSleep(false), qPrintable(m_bus.errorString()));
    QVERIFY(TestSupport::waitForCount(resumed, 1, 5000));
}

void TestNetworkEvents::goingToSleepIsNot()
{
    QSignalSpy resumed(m_events.get(), &Sys::NetworkEvents::resumed);
    QVERIFY2(m_bus.announceSleep(true), qPrintable(m_bus.errorString()));
    // The waking that follows arrives after it on the same connection: once it has, the
    // sleep had its chance to be announced.
    QVERIFY2(m_bus.announceSleep(false), qPrintable(m_bus.errorString()));
    QVERIFY(TestSupport::waitForCount(resumed, 1, 5000));
    QTest::qWait(200);
    QCOMPARE(resumed.count(), 1);
}

void TestNetworkEvents::onlyTheSessionManagerIsHeard()
{
    QSignalSpy resumed(m_events.get(), &Sys::NetworkEvents::resumed);
    QVERIFY2(m_bus.announceSleepAsStranger(false), qPrintable(m_bus.errorString()));
    QVERIFY2(m_bus.announceSleep(false), qPrintable(m_bus.errorString()));
    QVERIFY(TestSupport::waitForCount(resumed, 1, 5000));
    QTest::qWait(500);
    QCOMPARE(resumed.count(), 1);
}

QTEST_GUILESS_MAIN(TestNetworkEvents)
#include "tst_networkevents.moc"
