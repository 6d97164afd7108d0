#pragma once

#include <libtorrent/span.hpp>
#include <libtorrent/time.hpp>

#include <QtGlobal>

#include <cstdint>

namespace MvpCore {

// The session's four transfer figures, payload and protocol together, from the session's
// statistics counters: totals since the session started and rates over the last interval
// between two readings.
class TransferFigures
{
public:
    TransferFigures();

    // One reading of the counters of a session statistics notice, taken at `time`.
    void update(lt::span<const std::int64_t> counters, lt::time_point time);

    int downloadRate() const { return m_downloadRate; }
    int uploadRate() const { return m_uploadRate; }
    qint64 totalDownload() const { return m_totalDownload; }
    qint64 totalUpload() const { return m_totalUpload; }

private:
    int m_receivedIndex = -1;
    int m_sentIndex = -1;
    bool m_hasReading = false;
    lt::time_point m_lastTime;
    int m_downloadRate = 0;
    int m_uploadRate = 0;
    qint64 m_totalDownload = 0;
    qint64 m_totalUpload = 0;
};

} // namespace MvpCore
