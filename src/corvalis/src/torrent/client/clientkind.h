#pragma once

#include "torrent/client/clientplaces.h"
#include "torrent/client/clienttype.h"

#include <QList>
#include <QString>

#include <memory>

namespace Torrent::Client {

class ClientConfig;
class ClientHelper;

// What one external client type is: its name, how the service and the settings files know
// it, what it can do, and the objects that find, start and configure it. The one place that
// knows a client type; a new type is a new subclass registered in all().
class ClientKind
{
public:
    virtual ~ClientKind() = default;

    virtual ClientType type() const = 0;
    // The client's own spelling, shown to the user: "qBittorrent".
    virtual QString name() const = 0;
    // The service's client_id for this client.
    virtual int serviceClientId() const = 0;
    // Whether the client is pointed at the local tunnel; one that is not (it cannot reach a
    // local proxy on its platform) goes to the server's own proxy at the Standard level.
    virtual bool usesTunnel() const { return true; }
    // Whether clients.conf may lack its section: a file written before the type existed.
    virtual bool mayBeMissingFromClientsConf() const { return false; }

    virtual std::unique_ptr<ClientHelper> createHelper(const ClientPlaces& places) const = 0;
    virtual std::unique_ptr<ClientConfig> createConfig() const = 0;

    // The name in lower case: the section of clients.conf, the folder of the copies.
    QString key() const { return name().toLower(); }
    // The object name of the client's choice button: "qBittorrentButton", "vuzeButton".
    QString buttonName() const;

    // The kind of `type`; null for UndefinedClient and unknown values.
    static const ClientKind* of(int type);
    // Every kind, in the order of ClientTypeArray.
    static QList<const ClientKind*> all();
};

} // namespace Torrent::Client
