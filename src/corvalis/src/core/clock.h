#pragma once

#include <QObject>

namespace Core {

class ClockTimer;

// Time as the program's policies see it: a monotonic "now" and one-shot timers. The program
// uses SystemClock; tests drive a clock by hand, so that a minute of backoff takes no minute.
class Clock : public QObject
{
    Q_OBJECT

public:
    ~Clock() override;

    // Milliseconds on a steady scale; only differences mean anything.
    virtual qint64 nowMs() const = 0;
    // A stopped one-shot timer of this clock, owned by `parent`.
    virtual ClockTimer* createTimer(QObject* parent) = 0;

protected:
    explicit Clock(QObject* parent = nullptr);
};

} // namespace Core
