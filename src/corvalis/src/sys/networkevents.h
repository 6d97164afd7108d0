#pragma once

#include <QObject>

namespace Sys {

// The moments when a lost connection is worth trying again at once: the platform reports
// that the network is back, or the machine has woken from sleep. Each source is used where
// the platform has it; without any, nothing is ever announced.
class NetworkEvents : public QObject
{
    Q_OBJECT

public:
    explicit NetworkEvents(QObject* parent = nullptr);
    ~NetworkEvents() override;

    bool watchesNetwork() const { return m_watchesNetwork; }
    bool watchesSleep() const { return m_watchesSleep; }

signals:
    void networkReturned();
    void resumed();

private slots:
    // The session manager's announcement before sleep (true) and after waking (false).
    void processPrepareForSleep(bool sleeping);

private:
    void watchNetwork();
    void watchSleep();

    bool m_watchesNetwork = false;
    bool m_watchesSleep = false;
    bool m_online = true;
};

} // namespace Sys
