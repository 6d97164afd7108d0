#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

namespace TestSupport {

// A single-file v1 torrent made here, for tests that need .torrent files but no seeder.
struct TorrentFile
{
    QByteArray bytes;
    QString infoHash; // 40 lower-case hex digits

    // The name goes into the metadata byte for byte, so a test can give a hostile one.
    // `moreTrackers` follow the announce URL, each in a tier of its own.
    static TorrentFile make(const QByteArray& name, const QByteArray& content,
                            const QString& announceUrl = QString(), const QByteArray& comment = QByteArray(),
                            const QStringList& moreTrackers = QStringList());
};

} // namespace TestSupport
