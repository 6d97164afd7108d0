// The statistics collector, driven by hand-made ticks over scripted traffic counters.
#include "core/statisticscollector.h"
#include "core/timerticker.h"

#include "support/manualticker.h"
#include "support/scriptedtrafficsource.h"
#include "support/waits.h"

#include <QSignalSpy>
#include <QTest>

#include <memory>

using Core::StatisticsCollector;
using TestSupport::ManualTicker;
using TestSupport::ScriptedTrafficSource;

namespace {

// A collector with its source and ticker still in reach of the test.
struct Rig
{
    // The collector owns the source; its raw pointer is taken before the move, since ownedSource
    // is null afterwards, and stays usable while the collector lives.
    Rig()
    {
        auto ownedSource = std::make_unique<ScriptedTrafficSource>();
        source = ownedSource.get();
        ticker = new ManualTicker;
        collector = std::make_unique<StatisticsCollector>(std::move(ownedSource), ticker);
    }

    ScriptedTrafficSource* source = nullptr;
    ManualTicker* ticker = nullptr;
    std::unique_ptr<StatisticsCollector> collector;
};

} // namespace

class TestStatisticsCollector : public QObject
{
    Q_OBJECT

private slots:
    void startsStopped();
    void startTwiceStartsOnce();
    void stopWhileStoppedDoesNothing();
    void samplesEverySecond();
    void figuresSurviveAStop();
    void resetClearsFiguresAndCounters();
    void counterResetElsewhereGivesNoSpeed();
    void timerTickerBeatsWhileStarted();
};

void TestStatisticsCollector::startsStopped()
{
    Rig rig;
    QCOMPARE(rig.collector->state(), StatisticsCollector::Stopped);
    QVERIFY(!rig.ticker->isActive());
    QCOMPARE(rig.collector->uptime(), quint64(0));
}

void TestStatisticsCollector::startTwiceStartsOnce()
{
    Rig rig;
    rig.collector->start();
    rig.collector->start();
    QCOMPARE(rig.collector->state(), StatisticsCollector::Running);
    // A second start while running neither restarts the ticker nor re-enables counting.
    QCOMPARE(rig.ticker->startCount(), 1);
    QCOMPARE(rig.source->enableCount(), 1);
}

void TestStatisticsCollector::stopWhileStoppedDoesNothing()
{
    Rig rig;
    // Stop on a collector that was never started touches neither ticker nor source.
    rig.collector->stop();
    QCOMPARE(rig.ticker->stopCount(), 0);
    QCOMPARE(rig.source->disableCount(), 0);

    rig.collector->start();
    rig.collector->stop();
    // The second stop is ignored, just like the one before start.
    rig.collector->stop();
    QCOMPARE(rig.collector->state(), StatisticsCollector::Stopped);
    QCOMPARE(rig.ticker->stopCount(), 1);
    QCOMPARE(rig.source->disableCount(), 1);
    QVERIFY(!rig.source->isCounting());
}

void TestStatisticsCollector::samplesEverySecond()
{
    Rig rig;
    QSignalSpy updates(rig.collector.get(), &StatisticsCollector::dataUpdated);
    rig.collector->start();

    // Bytes carried before a tick are what that tick samples.
    rig.source->carry(1536, 512);
    rig.ticker->tick();
    QCOMPARE(updates.count(), 1);
    // Each tick adds 1000 to uptime, and speed is the byte difference over that one second: 1536
    // new bytes give 1536.0.
    QCOMPARE(rig.collector->uptime(), quint64(1000));
    QCOMPARE(rig.collector->downloadedData(), quint64(1536));
    QCOMPARE(rig.collector->downloadSpeed(), 1536.0);
    QCOMPARE(rig.collector->uploadedData(), quint64(512));
    QCOMPARE(rig.collector->uploadSpeed(), 512.0);

    rig.source->carry(100, 0);
    rig.ticker->tick();
    QCOMPARE(rig.collector->uptime(), quint64(2000));
    // Totals accumulate (1536 + 100 = 1636) while speed is only the latest second's 100; no new
    // upload bytes give 0.0.
    QCOMPARE(rig.collector->downloadedData(), quint64(1636));
    QCOMPARE(rig.collector->downloadSpeed(), 100.0);
    QCOMPARE(rig.collector->uploadedData(), quint64(512));
    QCOMPARE(rig.collector->uploadSpeed(), 0.0);
}

void TestStatisticsCollector::figuresSurviveAStop()
{
    Rig rig;
    rig.collector->start();
    rig.source->carry(4096, 0);
    // Three ticks give 3000 of uptime; the 4096 bytes came before the first of them, so the total
    // stays 4096.
    rig.ticker->tick(3);
    rig.collector->stop();
    rig.source->carry(1000, 1000); // not counted: counting is off
    rig.ticker->tick(5);           // a stopped timer does not beat
    QCOMPARE(rig.collector->uptime(), quint64(3000));
    QCOMPARE(rig.collector->downloadedData(), quint64(4096));

    // Restarting continues from the kept figures: uptime goes from 3000 to 4000 and the bytes
    // carried while stopped never appear.
    rig.collector->start();
    rig.ticker->tick();
    QCOMPARE(rig.collector->uptime(), quint64(4000));
    QCOMPARE(rig.collector->downloadedData(), quint64(4096));
}

void TestStatisticsCollector::resetClearsFiguresAndCounters()
{
    Rig rig;
    rig.collector->start();
    rig.source->carry(700, 300);
    rig.ticker->tick(2);
    // Reset zeroes the source's counters as well as the figures, yet the collector keeps running
    // and counting.
    rig.collector->reset();
    QCOMPARE(rig.source->resetCount(), 1);
    QCOMPARE(rig.source->counts().incoming, quint64(0));
    QVERIFY(rig.source->isCounting());
    QCOMPARE(rig.collector->state(), StatisticsCollector::Running);
    QCOMPARE(rig.collector->uptime(), quint64(0));
    QCOMPARE(rig.collector->downloadedData(), quint64(0));
    QCOMPARE(rig.collector->downloadSpeed(), 0.0);
    QCOMPARE(rig.collector->uploadedData(), quint64(0));
    QCOMPARE(rig.collector->uploadSpeed(), 0.0);

    rig.source->carry(10, 0);
    rig.ticker->tick();
    // The new baseline is zero, so the next 10 bytes read as 10 B/s.
    QCOMPARE(rig.collector->downloadSpeed(), 10.0);
}

void TestStatisticsCollector::counterResetElsewhereGivesNoSpeed()
{
    // The unsigned difference of a counter that went back would read as some 1.8e19 B/s.
    Rig rig;
    rig.collector->start();
    // setCounts replaces the counters outright, so the second call moves them backwards, from 5000
    // to 100 and 200.
    rig.source->setCounts(5000, 5000);
    rig.ticker->tick();
    rig.source->setCounts(100, 200);
    rig.ticker->tick();
    // A backward step gives a speed of 0 rather than the wrapped difference, while the total
    // follows the counter down to 100.
    QCOMPARE(rig.collector->downloadSpeed(), 0.0);
    QCOMPARE(rig.collector->uploadSpeed(), 0.0);
    QCOMPARE(rig.collector->downloadedData(), quint64(100));

    rig.source->carry(50, 0);
    rig.ticker->tick();
    // The 100 became the new baseline, so the next 50 bytes read as 50 B/s.
    QCOMPARE(rig.collector->downloadSpeed(), 50.0);
}

void TestStatisticsCollector::timerTickerBeatsWhileStarted()
{
    // A real timer, unlike ManualTicker; at least two ticks must arrive within 5000 ms.
    Core::TimerTicker ticker(5);
    QSignalSpy ticks(&ticker, &Core::Ticker::ticked);
    QVERIFY(!ticker.isActive());
    ticker.start();
    QVERIFY(ticker.isActive());
    QVERIFY(TestSupport::waitForCount(ticks, 2, 5000));
    ticker.stop();
    QVERIFY(!ticker.isActive());
    // No tick may arrive in the 30 ms after stop.
    const int seen = ticks.count();
    QTest::qWait(30);
    QCOMPARE(ticks.count(), seen);
}

QTEST_GUILESS_MAIN(TestStatisticsCollector)
#include "tst_statisticscollector.moc"
