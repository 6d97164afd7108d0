#pragma once

#include "core/clock.h"

#include <QElapsedTimer>

namespace Core {

// The program's clock: the system's monotonic clock and Qt's timers.
class SystemClock : public Clock
{
    Q_OBJECT

public:
    explicit SystemClock(QObject* parent = nullptr);
    ~SystemClock() override;

    qint64 nowMs() const override;
    ClockTimer* createTimer(QObject* parent) override;

private:
    QElapsedTimer m_elapsed;
};

} // namespace Core
