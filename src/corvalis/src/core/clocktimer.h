#pragma once

#include <QObject>

namespace Core {

// A one-shot timer of a Clock: timeout() once, intervalMs() after the last start().
class ClockTimer : public QObject
{
    Q_OBJECT

public:
    ~ClockTimer() override;

    // Starts over when already running.
    virtual void start(int intervalMs) = 0;
    virtual void stop() = 0;
    virtual bool isActive() const = 0;
    // The interval of the last start().
    virtual int intervalMs() const = 0;

signals:
    void timeout();

protected:
    explicit ClockTimer(QObject* parent = nullptr);
};

} // namespace Core
