#pragma once

#include "core/itrafficsource.h"

#include <QObject>

#include <memory>

namespace Core {

class Ticker;

// Samples once a second how long it has been running and how many bytes the tunnel has
// carried. Counts and uptime survive a stop; only reset() clears them.
class StatisticsCollector : public QObject
{
    Q_OBJECT

public:
    enum State { Running = 1, Stopped = 2 };

    static constexpr int SampleIntervalMs = 1000;

    // Takes both. Without a ticker the collector makes its own timer of SampleIntervalMs.
    explicit StatisticsCollector(std::unique_ptr<ITrafficSource> source, Ticker* ticker = nullptr,
                                 QObject* parent = nullptr);
    ~StatisticsCollector() override;

    void start();
    void stop();
    void reset();

    State state() const { return m_state; }
    quint64 downloadedData() const { return m_downloadedData; }
    double downloadSpeed() const { return m_downloadSpeed; }
    quint64 uploadedData() const { return m_uploadedData; }
    double uploadSpeed() const { return m_uploadSpeed; }
    quint64 uptime() const { return m_uptime; }

signals:
    void dataUpdated();

private slots:
    void sample();

private:
    std::unique_ptr<ITrafficSource> m_source;
    Ticker* m_ticker = nullptr;
    quint64 m_downloadedData = 0;
    double m_downloadSpeed = 0;
    State m_state = Stopped;
    quint64 m_uploadedData = 0;
    double m_uploadSpeed = 0;
    quint64 m_uptime = 0;
};

} // namespace Core
