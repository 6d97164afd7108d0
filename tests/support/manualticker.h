#pragma once

#include "core/ticker.h"

namespace TestSupport {

// A ticker the test drives: tick() beats at once, and only while started, as a timer would.
class ManualTicker : public Core::Ticker
{
public:
    explicit ManualTicker(QObject* parent = nullptr);
    ~ManualTicker() override;

    void start() override;
    void stop() override;
    bool isActive() const override { return m_active; }

    void tick(int count = 1);

    int startCount() const { return m_starts; }
    int stopCount() const { return m_stops; }

private:
    bool m_active = false;
    int m_starts = 0;
    int m_stops = 0;
};

} // namespace TestSupport
