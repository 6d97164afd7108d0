#pragma once

#include <QElapsedTimer>
#include <QObject>
#include <QString>
#include <QTimer>

class QEvent;

namespace Util {

// Watches the event loop of the application's thread for stalls: a heartbeat timer that
// comes late by more than the threshold means that the loop was held, and the warning
// names the longest event it delivered meanwhile (receiver, its parent and the event's
// type) or says that no event was running (a wait outside the loop). Debug builds run one
// for the whole program; it costs an application-wide event filter and a timer.
class StallDetector : public QObject
{
    Q_OBJECT

public:
#ifdef NDEBUG
    static constexpr bool inThisBuild = false;
#else
    static constexpr bool inThisBuild = true;
#endif

    explicit StallDetector(int thresholdMs = 100, QObject* parent = nullptr);
    ~StallDetector() override;

    // Watches from now on; the time until the loop first runs counts as well.
    void start();
    void stop();

signals:
    // Emitted with the warning: how late the heartbeat came, and what held the loop.
    void stalled(int milliseconds, const QString& running);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    struct Delivery
    {
        qint64 startNs = -1; // -1: none
        const char* receiverClass = nullptr;
        const char* parentClass = nullptr;
        QString receiverName;
        int type = 0;
    };

    void beat();
    // The delivery that ran until now ends (the next one begins, or the loop goes idle).
    void endDelivery(qint64 nowNs);
    static QString describe(const Delivery& delivery);

    const int m_thresholdMs;
    QTimer m_heartbeat;
    QElapsedTimer m_clock;
    qint64 m_lastBeatNs = 0;
    Delivery m_current;
    Delivery m_longest;
    qint64 m_longestNs = 0;
    QMetaObject::Connection m_aboutToBlock;
};

} // namespace Util
