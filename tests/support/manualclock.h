#pragma once

#include "core/clock.h"
#include "core/clocktimer.h"

#include <QList>
#include <QPointer>

namespace TestSupport {

// A clock the test drives: time stands still until advance(), which fires the timers that
// fall due on the way, in the order they fall due, each at its own moment.
class ManualClock : public Core::Clock
{
    Q_OBJECT

public:
    explicit ManualClock(QObject* parent = nullptr);
    ~ManualClock() override;

    qint64 nowMs() const override { return m_now; }
    Core::ClockTimer* createTimer(QObject* parent) override;

    void advance(qint64 ms);
    // Moves on to the earliest running timer and fires it; false when none runs.
    bool fireNext();
    // Milliseconds until the earliest running timer fires; -1 when none runs.
    qint64 nextDueInMs() const;
    // The running timers' intervals, as they were started.
    QList<int> runningIntervals() const;

private:
    class Timer;
    Timer* earliest() const;

    qint64 m_now = 1000000;
    QList<QPointer<Timer>> m_timers;
};

} // namespace TestSupport
