/*
 * Joins a statistics collector to a table model. The collector's dataUpdated signal drives
 * updateStatistics, which turns uptime into whole units and copies the downloaded amount and the
 * speed into the table. setStatisticsEnabled starts or stops the collector, and clearData resets
 * both the collector and the table.
 */
#include "mvpcore/statisticsmodel.h"

#include "core/statisticscollector.h"
#include "core/statisticstablemodel.h"
#include "mvpcore/hollowwaytrafficsource.h"

namespace MvpCore {

StatisticsModel::StatisticsModel(QObject* parent)
    : StatisticsModel(std::make_unique<Core::StatisticsCollector>(
                          std::make_unique<HollowwayTrafficSource>()),
                      parent)
{
}

StatisticsModel::StatisticsModel(std::unique_ptr<Core::StatisticsCollector> collector,
                                 QObject* parent)
    : QObject(parent)
    , m_tableModel(new Core::StatisticsTableModel(this))
    , m_collector(collector.release())
{
    // The collector was released from its unique_ptr in the initializer list, so giving it this
    // object as Qt parent makes this model the one that deletes it.
    m_collector->setParent(this);
    connect(m_collector, &Core::StatisticsCollector::dataUpdated, this,
            &StatisticsModel::updateStatistics);
}

StatisticsModel::~StatisticsModel() = default;

QAbstractTableModel* StatisticsModel::statisticsTableModel() const
{
    return m_tableModel;
}

void StatisticsModel::setStatisticsEnabled(bool enabled)
{
    m_statisticsEnabled = enabled;
    if (enabled)
        m_collector->start();
    else
        m_collector->stop();
}

void StatisticsModel::clearData()
{
    m_collector->reset();
    m_tableModel->clear();
}

void StatisticsModel::updateStatistics()
{
    Core::StatisticsTableModel::Statistics statistics;
    // Uptime grows in whole seconds; rounding only matters should that ever change.
    statistics.runningTime = qint64((m_collector->uptime() + 500) / 1000);
    statistics.downloaded = m_collector->downloadedData();
    statistics.speed = m_collector->downloadSpeed();
    m_tableModel->setStatistics(statistics);
}

} // namespace MvpCore
