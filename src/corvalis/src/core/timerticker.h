#pragma once

#include "core/ticker.h"

#include <QTimer>

namespace Core {

// Ticks every `intervalMs` milliseconds while started.
class TimerTicker : public Ticker
{
    Q_OBJECT

public:
    explicit TimerTicker(int intervalMs, QObject* parent = nullptr);
    ~TimerTicker() override;

    void start() override;
    void stop() override;
    bool isActive() const override;

private:
    QTimer m_timer;
};

} // namespace Core
