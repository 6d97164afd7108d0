#pragma once

#include <QString>

namespace Sys {

// Measures the round-trip time to one address. id() ties a meter to whatever it measures
// for (the server table's row); lagReceived() reports the result once per ping().
class LagMeterBase
{
public:
    LagMeterBase() = default;
    virtual ~LagMeterBase() = default;
    LagMeterBase(const LagMeterBase&) = delete;
    LagMeterBase& operator=(const LagMeterBase&) = delete;

    virtual void ping(const QString& address) = 0;
    // The notification: milliseconds, or -1 without an answer. A signal in implementations.
    virtual void lagReceived(int msec) = 0;

    void setId(int id) { m_id = id; }
    int id() const { return m_id; }
    QString address() const { return m_address; }

protected:
    QString m_address;
    int m_id = -1;
};

} // namespace Sys
