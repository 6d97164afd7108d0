/*
 * Launches microsocks with user name and password login on the place's address. A port once
 * chosen, given or found free, is kept, so start() after stop() listens at the same address.
 */
#include "support/socksproxyfixture.h"

namespace TestSupport {

bool SocksProxyFixture::start(const ServicePlace& place, quint16 port)
{
    m_place = place;
    // A port passed in wins; otherwise a free port is found only on the first start.
    if (port != 0)
        m_port = port;
    else if (m_port == 0)
        m_port = freeTcpPort();
    const QStringList arguments{QStringLiteral("-i"), place.address, QStringLiteral("-p"),
                                QString::number(m_port), QStringLiteral("-u"), QString::fromLatin1(user),
                                QStringLiteral("-P"), QString::fromLatin1(password)};
    if (!m_process.start(place, QStringLiteral("/usr/bin/microsocks"), arguments, m_port)) {
        m_error = m_process.errorString();
        return false;
    }
    return true;
}

void SocksProxyFixture::stop()
{
    m_process.stop();
}

} // namespace TestSupport
