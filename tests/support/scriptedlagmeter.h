#pragma once

#include "sys/lagmeter.h"

#include <QList>
#include <QPointer>
#include <QString>

namespace TestSupport {

// A latency meter that measures nothing: it remembers the address it was asked for, and the
// test reports its result with report(), as ping would.
class ScriptedLagMeter : public Sys::LagMeter
{
    Q_OBJECT

public:
    void ping(const QString& address) override { pinged << address; }
    void report(int msec) { emit lagReceived(msec); }

    QStringList pinged;
};

// Every meter a model made, in order; hand createMeter() to the model's probes.
class ScriptedLagMeters
{
public:
    Sys::LagMeter* createMeter()
    {
        auto* meter = new ScriptedLagMeter;
        meters << meter;
        return meter;
    }
    // The newest meter still alive that measures `row`; null when there is none.
    ScriptedLagMeter* latestFor(int row) const
    {
        for (auto it = meters.crbegin(); it != meters.crend(); ++it) {
            if (*it && (*it)->id() == row)
                return *it;
        }
        return nullptr;
    }
    // Reports `msec` for the row's newest meter; false when the row has none.
    bool report(int row, int msec) const
    {
        ScriptedLagMeter* meter = latestFor(row);
        if (!meter)
            return false;
        meter->report(msec);
        return true;
    }

    QList<QPointer<ScriptedLagMeter>> meters;
};

} // namespace TestSupport
