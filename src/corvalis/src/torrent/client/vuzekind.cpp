#include "torrent/client/vuzekind.h"

#include "torrent/client/vuzehelper.h"
#include "torrent/client/vuzeconfig.h"

namespace Torrent::Client {

std::unique_ptr<ClientHelper> VuzeKind::createHelper(const ClientPlaces& places) const
{
    return std::make_unique<VuzeHelper>(places.appConfigDirPath);
}

std::unique_ptr<ClientConfig> VuzeKind::createConfig() const
{
    return std::make_unique<VuzeConfig>();
}

} // namespace Torrent::Client
