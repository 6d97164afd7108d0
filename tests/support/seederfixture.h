#pragma once

#include "support/serviceplace.h"

#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

namespace TestSupport {

class TrackerFixture;

// One torrent of generated content, made by the seeder.
struct TestTorrent
{
    QString name;
    QString infoHash;    // 40 lower-case hex digits
    QString torrentPath; // the .torrent file
    QString contentPath; // the file, or the folder of a torrent with several files
    QString trackerUrl;

    // "magnet:?xt=urn:btih:<hash>&dn=<name>&tr=<tracker>", plus `extraTrackers`.
    QString magnetUri(const QStringList& extraTrackers = QStringList()) const;
};

// A BitTorrent seeder on Debian's python3-libtorrent (tests/support/torrentpeer.py, run by
// /usr/bin/python3), listening on a free port of the place's address. It makes torrents of
// random content announcing to the tracker, has the tracker allow them and seeds them.
// Stopped on destruction.
class SeederFixture
{
public:
    explicit SeederFixture(TrackerFixture* tracker);
    ~SeederFixture();
    SeederFixture(const SeederFixture&) = delete;
    SeederFixture& operator=(const SeederFixture&) = delete;

    bool start(const ServicePlace& place = ServicePlace());
    void stop();
    // Before start(): the seeder offers DHT to its peers, as many peers of a swarm do.
    void setOffersDht(bool offers) { m_offersDht = offers; }
    // Trackers that torrents made from now on name after the test's own (in tiers of their
    // own): udp:// trackers that nobody serves, say.
    void setExtraTrackers(const QStringList& trackers) { m_extraTrackers = trackers; }

    // Writes `bytes` random bytes in `files` files (a single file named `name`, or a folder
    // `name` holding them) and a v1 torrent for them, which the tracker then allows. With
    // `seed`, returns once the tracker lists the seeder for it.
    bool addTorrent(const QString& name, qint64 bytes, int files, TestTorrent* torrent, bool seed = true,
                    int pieceKib = 64);
    bool seed(const TestTorrent& torrent);
    // Serves `torrent` at most `bytesPerSecond` fast (0: as fast as it can), so that a
    // download of it lasts as long as a test needs.
    bool limitUpload(const TestTorrent& torrent, qint64 bytesPerSecond);

    QString errorString() const { return m_error; }

private:
    // Sends one command and reads its one-line answer, at most timeoutMs.
    QString request(const QString& command, int timeoutMs);

    TrackerFixture* m_tracker;
    bool m_offersDht = false;
    QStringList m_extraTrackers;
    QTemporaryDir m_dir;
    QProcess m_process;
    QString m_error;
};

} // namespace TestSupport
