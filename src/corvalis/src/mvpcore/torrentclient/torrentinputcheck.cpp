/*
 * Checks a .torrent file or a magnet link before the client takes it, and records the kind of the
 * first failure with a translated message for the user. Each check clears the previous result
 * first. It then runs its tests in order and stops at the first that fails, through fail(), so
 * error() and errorString() describe only the latest call.
 */
#include "mvpcore/torrentclient/torrentinputcheck.h"

#include "mvpcore/torrentclient/magnethash.h"
#include "mvpcore/torrentclient/torrentmetadata.h"

#include <libtorrent/torrent_info.hpp>

#include <QFile>
#include <QFileInfo>

namespace MvpCore {

// Returns false, so that every failing test can end with a single return of fail().
bool TorrentInputCheck::fail(Error error, const QString& text)
{
    m_error = error;
    m_errorString = text;
    return false;
}

bool TorrentInputCheck::checkFile(const QString& path)
{
    m_error = NoError;
    m_errorString.clear();
    const QFileInfo info(path);
    const QString name = info.fileName();
    if (!info.exists())
        return fail(FileUnreadable, tr("The file \"%1\" does not exist.").arg(name));
    if (!info.isFile())
        return fail(FileUnreadable, tr("\"%1\" is not a file.").arg(name));
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return fail(FileUnreadable, tr("The file \"%1\" cannot be read: %2.").arg(name, file.errorString()));
    // Both size tests come before readAll, so a file above TorrentMetadata::maxFileBytes
    // (10,000,000 bytes) is never read into memory.
    if (file.size() == 0)
        return fail(FileEmpty, tr("The file \"%1\" is empty; it is not a torrent file.").arg(name));
    if (file.size() > TorrentMetadata::maxFileBytes)
        return fail(FileTooLarge, tr("The file \"%1\" is too large for a torrent file.").arg(name));
    QString reason;
    // Only whether parsing succeeds matters here: the parsed torrent is dropped, and the library's
    // reason goes into the message.
    if (!TorrentMetadata::parse(file.readAll(), &reason))
        return fail(NotATorrent, tr("The file \"%1\" is not a torrent file (%2).").arg(name, reason));
    return true;
}

bool TorrentInputCheck::checkMagnetUri(const QString& uri)
{
    m_error = NoError;
    m_errorString.clear();
    // Blanks around the link are ignored and the scheme may be in any case, so "  MAGNET:?xt=..."
    // passes this test.
    if (!uri.trimmed().startsWith(QLatin1String("magnet:?"), Qt::CaseInsensitive))
        return fail(NotAMagnetLink, tr("This is not a magnet link: a magnet link begins with \"magnet:?\"."));
    const QString hash = MagnetHash::fromUri(uri.trimmed());
    // A hash of zeros names no torrent; the engine would refuse it.
    if (hash.isEmpty() || hash == QString(hash.size(), QLatin1Char('0')))
        return fail(NoInfoHash, tr("The magnet link names no valid info-hash: its \"xt=urn:btih:\" part is "
                                   "missing or damaged."));
    return true;
}

} // namespace MvpCore
