#pragma once

#include <QObject>
#include <QString>

class QTcpSocket;

namespace Core {
class Clock;
class ClockTimer;
} // namespace Core

namespace MvpCore {

// Asks a SOCKS5 proxy the first question of every connection through it (version 5, offering
// username and password, or none) and waits, within a bound, for a well-formed answer that
// chooses one of the two. The same greeting tells the tunnel that its server's proxy
// answers; without the tunnel it tells that the server's own proxy does.
class SocksGreetingProbe : public QObject
{
    Q_OBJECT

public:
    static constexpr int defaultTimeoutMs = 10000;

    // `clock` bounds the wait; it must outlive the probe.
    explicit SocksGreetingProbe(Core::Clock* clock, QObject* parent = nullptr);
    ~SocksGreetingProbe() override;

    // Starts over when a probe is running; finished() follows once.
    void start(const QString& host, quint16 port, int timeoutMs = defaultTimeoutMs);
    // Ends a running probe without finished().
    void abort();
    bool isRunning() const { return m_running; }

signals:
    // `answered`: the proxy answered as above; otherwise `detail` says what happened.
    void finished(bool answered, const QString& detail);

private:
    void readAnswer();
    void finish(bool answered, const QString& detail);

    QTcpSocket* m_socket = nullptr;
    Core::ClockTimer* m_deadline = nullptr;
    bool m_running = false;
};

} // namespace MvpCore
