#pragma once

#include "sys/lagmeterbase.h"

#include <QObject>
#include <QProcess>

namespace Sys {

// Measures with the system's ping program (four probes): the first reply's time, rounded
// to whole milliseconds, or -1 when ping ends without a reply it could read.
class LagMeter : public QObject, public LagMeterBase
{
    Q_OBJECT

public:
    explicit LagMeter(QObject* parent = nullptr);
    ~LagMeter() override;

    // Starts a measurement; one still running is abandoned without a result.
    void ping(const QString& address) override;

    // The round-trip time of the first reply line in one chunk of ping's output.
    static bool parseLag(const QString& output, int* msec);

signals:
    void lagReceived(int msec) override;

private:
    void readOutput();
    void processFinished();
    void abandonProcess();

    QProcess* m_process = nullptr;
    bool m_received = false;
};

} // namespace Sys
