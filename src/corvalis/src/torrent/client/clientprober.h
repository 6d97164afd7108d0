#pragma once

#include "torrent/client/clientplaces.h"
#include "torrent/client/clienttype.h"

#include <QList>
#include <QPair>
#include <QString>

#include <utility>

namespace Torrent::Client {

// The external clients whose program (an application bundle, or a program on the search path
// or running) and settings file both exist.
class ClientProber
{
public:
    // A client type with the path of its program.
    using InstalledClient = QPair<ClientType, QString>;

    explicit ClientProber(ClientPlaces places) : m_places(std::move(places)) {}

    QList<InstalledClient> installedClients() const;

private:
    ClientPlaces m_places;
};

} // namespace Torrent::Client
