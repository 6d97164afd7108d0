#pragma once

#include <QString>
#include <QStringList>

#include <utility>

namespace Torrent::Client {

// Where the helpers of the external clients look.
struct ClientPlaces
{
    ClientPlaces() = default;
    // Implicit: a configuration folder alone is the common case.
    ClientPlaces(QString appConfigDir, QStringList folders = QStringList())
        : appConfigDirPath(std::move(appConfigDir))
        , programFolders(std::move(folders))
    {
    }

    // The application's configuration folder, which holds the copies of the clients'
    // settings files.
    QString appConfigDirPath;
    // The folders searched for a client's program; the PATH when empty.
    QStringList programFolders;
};

} // namespace Torrent::Client
