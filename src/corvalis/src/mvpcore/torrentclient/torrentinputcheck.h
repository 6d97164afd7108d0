#pragma once

#include <QCoreApplication>
#include <QString>

namespace MvpCore {

// Whether what the user hands to the built-in client (a .torrent file, a magnet link) can be
// added, and when not, why, in words for the user. The one place for these answers: the
// client's page, the command line and what is dropped on the window give the same ones.
class TorrentInputCheck
{
    Q_DECLARE_TR_FUNCTIONS(TorrentInputCheck)

public:
    enum Error {
        NoError = 0,
        FileUnreadable,
        FileEmpty,
        FileTooLarge,
        NotATorrent,
        NotAMagnetLink,
        NoInfoHash,
    };

    // Reads the file and parses it as a torrent.
    bool checkFile(const QString& path);
    // A link "magnet:?..." whose "xt=urn:btih:" names a usable info-hash.
    bool checkMagnetUri(const QString& uri);

    Error error() const { return m_error; }
    // The reason, ready to show; empty after a success.
    QString errorString() const { return m_errorString; }

private:
    bool fail(Error error, const QString& text);

    Error m_error = NoError;
    QString m_errorString;
};

} // namespace MvpCore
