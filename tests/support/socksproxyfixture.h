#pragma once

#include "support/serviceplace.h"
#include "support/serviceprocess.h"

namespace TestSupport {

// microsocks as a SOCKS5 proxy that demands a user name and password, on a free port (or
// the given one) of the place's address. Stopped on destruction; start() may be called
// again after stop() and keeps the port.
class SocksProxyFixture
{
public:
    static constexpr char user[] = "corvalis-proxy";
    static constexpr char password[] = "Px-4711-secret";

    SocksProxyFixture() = default;
    SocksProxyFixture(const SocksProxyFixture&) = delete;
    SocksProxyFixture& operator=(const SocksProxyFixture&) = delete;

    bool start(const ServicePlace& place = ServicePlace(), quint16 port = 0);
    void stop();
    bool isRunning() const { return m_process.isRunning(); }

    QString address() const { return m_place.address; }
    quint16 port() const { return m_port; }
    QString errorString() const { return m_error; }

private:
    ServiceProcess m_process;
    ServicePlace m_place;
    quint16 m_port = 0;
    QString m_error;
};

} // namespace TestSupport
