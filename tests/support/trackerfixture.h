#pragma once

#include "support/serviceplace.h"
#include "support/serviceprocess.h"

#include <QStringList>
#include <QTemporaryDir>

namespace TestSupport {

// Debian's opentracker (HTTP only). It serves only the info-hashes of its whitelist, so
// every torrent a test seeds must be allowed first. Stopped on destruction.
class TrackerFixture
{
public:
    TrackerFixture() = default;
    ~TrackerFixture();
    TrackerFixture(const TrackerFixture&) = delete;
    TrackerFixture& operator=(const TrackerFixture&) = delete;

    // Starts on a free port of place.address. The announce address uses `hostName` when
    // given (a name only the proxy can resolve, for instance), else the address itself.
    bool start(const ServicePlace& place = ServicePlace(), const QString& hostName = QString());
    void stop();

    // Adds the info-hashes (40 hex digits) to the whitelist, has the tracker reload it and
    // waits (bounded) until it serves them, asking from the tracker's place.
    bool allow(const QStringList& infoHashes);

    QString announceUrl() const;
    quint16 port() const { return m_port; }
    QString errorString() const { return m_error; }

private:
    bool serves(const QString& infoHash);

    QTemporaryDir m_dir;
    ServiceProcess m_process;
    ServicePlace m_place;
    QString m_hostName;
    QStringList m_allowed;
    quint16 m_port = 0;
    QString m_error;
};

} // namespace TestSupport
