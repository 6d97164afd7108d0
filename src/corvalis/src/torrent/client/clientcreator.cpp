/*
 * Turns a client type number into its helper or settings object by looking up its ClientKind; both
 * return null when no kind matches.
 */
#include "torrent/client/clientcreator.h"

#include "torrent/client/clientkind.h"

namespace Torrent::Client {

std::unique_ptr<ClientHelper> ClientCreator::createClientHelper(int type, const ClientPlaces& places)
{
    const ClientKind* kind = ClientKind::of(type);
    return kind ? kind->createHelper(places) : nullptr;
}

std::unique_ptr<ClientConfig> ClientCreator::createClientConfig(int type)
{
    const ClientKind* kind = ClientKind::of(type);
    return kind ? kind->createConfig() : nullptr;
}

} // namespace Torrent::Client
