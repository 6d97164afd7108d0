// The account page's presenter and the statistics model, through a test view, with the
// collector driven by hand; and once with the program's own timer and the tunnel library.
#include "mvpcore/statisticspresenter.h"

#include "core/applicationsettings.h"
#include "core/statisticscollector.h"
#include "mvpcore/hollowwayadapter.h"
#include "mvpcore/hollowwaytrafficsource.h"
#include "mvpcore/statisticsmodel.h"

#include "support/manualticker.h"
#include "support/scriptedtrafficsource.h"
#include "support/tempappsettings.h"
#include "support/teststatisticsview.h"
#include "support/waits.h"

#include <QAbstractTableModel>
#include <QSignalSpy>
#include <QTest>

#include <memory>

using Core::ApplicationSettings;
using MvpCore::StatisticsPresenter;
using TestSupport::ManualTicker;
using TestSupport::ScriptedTrafficSource;
using TestSupport::TestStatisticsView;

namespace {

// Reads the second column of a table row as text; the tests expect row 0 to show the running time,
// row 1 a byte total and row 2 a rate.
QString cell(const QAbstractTableModel* model, int row)
{
    return model->index(row, 1).data().toString();
}

} // namespace

class TestStatisticsPresenter : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void constructionHandsTheTableToTheView();
    void collectorFollowsTheStoredSwitch_data();
    void collectorFollowsTheStoredSwitch();
    void runningTimeAfter61Ticks();
    void clearStatisticsClearsTable();
    void oneApplyStoresStatisticsDisabled();
    void programTimerAndTunnelCounters();

private:
    void storeStatisticsEnabled(bool enabled);
    std::unique_ptr<StatisticsPresenter> makePresenter();

    std::unique_ptr<TestSupport::TempAppSettings> m_settings;
    std::unique_ptr<TestStatisticsView> m_view;
    // Set by makePresenter to the source and ticker given to that presenter's collector, so they
    // only mean something while that presenter exists.
    ScriptedTrafficSource* m_source = nullptr;
    ManualTicker* m_ticker = nullptr;
};

void TestStatisticsPresenter::init()
{
    // Settings must be in place before any test touches the settings singleton; the check stops
    // the test if the temporary location could not be made.
    m_settings = std::make_unique<TestSupport::TempAppSettings>();
    QVERIFY(m_settings->isValid());
    m_view = std::make_unique<TestStatisticsView>();
}

void TestStatisticsPresenter::cleanup()
{
    // The view goes before the settings, the reverse of the order init made them.
    m_view.reset();
    m_settings.reset();
}

void TestStatisticsPresenter::storeStatisticsEnabled(bool enabled)
{
    // Writes the switch through the singleton and to disk; it must run before makePresenter, since
    // the collector takes the stored value when it is built.
    ApplicationSettings* settings = ApplicationSettings::instance();
    settings->setStatisticsParams({enabled});
    QVERIFY(settings->write());
}

std::unique_ptr<StatisticsPresenter> TestStatisticsPresenter::makePresenter()
{
    auto source = std::make_unique<ScriptedTrafficSource>();
    // The raw pointer is kept before ownership moves into the collector, so the tests can still
    // script the traffic.
    m_source = source.get();
    m_ticker = new ManualTicker;
    return std::make_unique<StatisticsPresenter>(
        m_view.get(), std::make_unique<Core::StatisticsCollector>(std::move(source), m_ticker));
}

void TestStatisticsPresenter::constructionHandsTheTableToTheView()
{
    auto presenter = makePresenter();
    // Construction alone calls the view exactly twice, in this order.
    QCOMPARE(m_view->calls,
             QStringList({"setStatisticsTableModel", "updateSubscriptions"}));
    QCOMPARE(m_view->tableModel, presenter->model()->statisticsTableModel());
    QCOMPARE(presenter->view(), m_view.get());

    // updateView adds only one more call, so the count goes from two to three.
    presenter->updateView();
    QCOMPARE(m_view->calls.last(), QStringLiteral("updateSubscriptions"));
    QCOMPARE(m_view->calls.count(), 3);
}

void TestStatisticsPresenter::collectorFollowsTheStoredSwitch_data()
{
    QTest::addColumn<bool>("enabled");
    QTest::newRow("on") << true;
    QTest::newRow("off") << false;
}

void TestStatisticsPresenter::collectorFollowsTheStoredSwitch()
{
    QFETCH(bool, enabled);
    storeStatisticsEnabled(enabled);
    auto presenter = makePresenter();
    // The model and the ticker both follow the stored switch: with it off, the ticker never
    // starts.
    QCOMPARE(presenter->model()->isStatisticsEnabled(), enabled);
    QCOMPARE(m_ticker->isActive(), enabled);
}

void TestStatisticsPresenter::runningTimeAfter61Ticks()
{
    storeStatisticsEnabled(true);
    auto presenter = makePresenter();
    // Sixty ticks and then one more make 61 seconds, shown as 1 min 1 sec. The 1536 bytes arrive
    // just before the last tick, so the total is 1536 / 1024 = 1.5 KiB. The rate is also 1.5
    // KiB/s, so it is taken over that last one-second tick and not over all 61 seconds.
    m_ticker->tick(60);
    m_source->carry(1536, 64);
    m_ticker->tick();
    QCOMPARE(cell(m_view->tableModel, 0), QStringLiteral("1 min 1 sec"));
    QCOMPARE(cell(m_view->tableModel, 1), QStringLiteral("1.5 KiB"));
    QCOMPARE(cell(m_view->tableModel, 2), QStringLiteral("1.5 KiB/s"));
}

void TestStatisticsPresenter::clearStatisticsClearsTable()
{
    storeStatisticsEnabled(true);
    auto presenter = makePresenter();
    m_source->carry(4096, 0);
    // 4096 bytes across five ticks shows 4096 / 1024 = 4 KiB as the total.
    m_ticker->tick(5);
    QCOMPARE(cell(m_view->tableModel, 1), QStringLiteral("4 KiB"));

    // The view's clear request resets the source once and zeroes the table at once, without
    // waiting for a tick; the ticker keeps running, so the next tick counts from zero again.
    emit m_view->carrier.clearStatisticsTriggered();
    QCOMPARE(m_source->resetCount(), 1);
    QCOMPARE(cell(m_view->tableModel, 0), QStringLiteral("0 sec"));
    QCOMPARE(cell(m_view->tableModel, 1), QStringLiteral("0 B"));
    m_ticker->tick();
    QCOMPARE(cell(m_view->tableModel, 0), QStringLiteral("1 sec"));
}

void TestStatisticsPresenter::oneApplyStoresStatisticsDisabled()
{
    // The account page has no switch and answers false, so applying the pages once turns
    // the statistics off for good.
    storeStatisticsEnabled(true);
    auto presenter = makePresenter();
    m_ticker->tick(2);
    // Applying runs updateModel and then serializeModel; afterwards statistics are off in the
    // model, in the ticker, in the source and on disk.
    presenter->updateModel();
    presenter->serializeModel();

    QVERIFY(!presenter->model()->isStatisticsEnabled());
    QVERIFY(!m_ticker->isActive());
    QVERIFY(!m_source->isCounting());
    // A separate settings object reads the file itself, so the check is of what was written and
    // not of the singleton in memory.
    ApplicationSettings stored;
    QVERIFY(stored.read(m_settings->appConfPath()));
    QVERIFY(!stored.statisticsParams().statisticsEnabled);

    // With the ticker stopped, later ticks change nothing: the table keeps the 2 sec it showed
    // when the pages were applied.
    m_ticker->tick(3);
    QCOMPARE(cell(m_view->tableModel, 0), QStringLiteral("2 sec"));
}

void TestStatisticsPresenter::programTimerAndTunnelCounters()
{
    // The production wiring: a one-second timer over the tunnel library's counters, which
    // count nothing (the SSH client carries the traffic in its own process).
    storeStatisticsEnabled(true);
    // Built without a collector, the presenter makes its own one-second timer over the tunnel
    // library's counters.
    StatisticsPresenter presenter(m_view.get());
    // The spy is made right after the presenter so the first tick's change is not missed; up to
    // five seconds are allowed for it.
    QSignalSpy changes(m_view->tableModel, &QAbstractItemModel::dataChanged);
    QVERIFY(TestSupport::waitForCount(changes, 1, 5000));
    QCOMPARE(cell(m_view->tableModel, 0), QStringLiteral("1 sec"));
    QCOMPARE(cell(m_view->tableModel, 1), QStringLiteral("0 B"));

    // The counters are exercised directly: after a reset and with counting off, both stay at zero;
    // counting is switched back on, and the library's adapter instance is freed last.
    MvpCore::HollowwayTrafficSource source;
    source.resetCounters();
    source.disableCounting();
    QCOMPARE(source.counts().incoming, quint64(0));
    QCOMPARE(source.counts().outgoing, quint64(0));
    source.enableCounting();
    HollowwayAdapter::freeInstance();
}

QTEST_GUILESS_MAIN(TestStatisticsPresenter)
#include "tst_statisticspresenter.moc"
