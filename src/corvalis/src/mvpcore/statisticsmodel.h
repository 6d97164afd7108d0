#pragma once

#include <QObject>

#include <memory>

class QAbstractTableModel;

namespace Core {
class StatisticsCollector;
class StatisticsTableModel;
} // namespace Core

namespace MvpCore {

// The traffic statistics: a collector that samples the tunnel's counters and the table that
// shows its figures. The collector runs exactly while statistics are enabled.
class StatisticsModel : public QObject
{
    Q_OBJECT

public:
    // Samples the tunnel library's counters once a second.
    explicit StatisticsModel(QObject* parent = nullptr);
    // Takes the collector, e.g. one with its own source and ticker.
    explicit StatisticsModel(std::unique_ptr<Core::StatisticsCollector> collector,
                             QObject* parent = nullptr);
    ~StatisticsModel() override;

    QAbstractTableModel* statisticsTableModel() const;
    bool isStatisticsEnabled() const { return m_statisticsEnabled; }
    // Starts or stops the collector.
    void setStatisticsEnabled(bool enabled);

public slots:
    void clearData();
    void updateStatistics();

private:
    Core::StatisticsTableModel* m_tableModel = nullptr;
    Core::StatisticsCollector* m_collector = nullptr;
    bool m_statisticsEnabled = true;
};

} // namespace MvpCore
