#pragma once

#include <QObject>

namespace Core {

// A steady beat for sampling. The program uses TimerTicker; tests tick by hand, so a
// minute of samples takes no minute.
class Ticker : public QObject
{
    Q_OBJECT

public:
    ~Ticker() override;

    virtual void start() = 0;
    virtual void stop() = 0;
    virtual bool isActive() const = 0;

signals:
    void ticked();

protected:
    explicit Ticker(QObject* parent = nullptr);
};

} // namespace Core
