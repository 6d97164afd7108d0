#include "core/statisticscollector.h"

#include "core/timerticker.h"

namespace Core {

namespace {

// Bytes per second between two readings of a counter. A counter below its previous reading
// was reset behind the collector's back: that interval carried nothing we can measure, and
// the unsigned difference would report some 1.8e19 bytes per second.
double speedBetween(quint64 previous, quint64 current)
{
    if (current < previous)
        return 0;
    return double(current - previous) * 1000.0 / StatisticsCollector::SampleIntervalMs;
}

} // namespace

StatisticsCollector::StatisticsCollector(std::unique_ptr<ITrafficSource> source, Ticker* ticker,
                                         QObject* parent)
    : QObject(parent)
    , m_source(std::move(source))
    , m_ticker(ticker ? ticker : new TimerTicker(SampleIntervalMs))
{
    m_ticker->setParent(this);
    connect(m_ticker, &Ticker::ticked, this, &StatisticsCollector::sample);
}

StatisticsCollector::~StatisticsCollector() = default;

void StatisticsCollector::start()
{
    if (m_state == Running)
        return;
    m_state = Running;
    m_source->enableCounting();
    m_ticker->start();
}

void StatisticsCollector::stop()
{
    if (m_state == Stopped)
        return;
    m_source->disableCounting();
    m_ticker->stop();
    m_state = Stopped;
}

void StatisticsCollector::reset()
{
    m_source->resetCounters();
    m_downloadedData = 0;
    m_uploadedData = 0;
    m_downloadSpeed = 0;
    m_uploadSpeed = 0;
    m_uptime = 0;
}

void StatisticsCollector::sample()
{
    m_uptime += SampleIntervalMs;
    const ITrafficSource::Counts counts = m_source->counts();
    m_downloadSpeed = speedBetween(m_downloadedData, counts.incoming);
    m_downloadedData = counts.incoming;
    m_uploadSpeed = speedBetween(m_uploadedData, counts.outgoing);
    m_uploadedData = counts.outgoing;
    emit dataUpdated();
}

} // namespace Core
