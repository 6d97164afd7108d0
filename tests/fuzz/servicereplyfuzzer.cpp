// libFuzzer target for the readers of the service's replies: no input may crash them or touch
// memory outside the content, an unreadable reply yields no record, the key refresh reads
// exactly the texts the full login reading reads, and a server's published key and exit
// address are kept only in their checked form.

#include "core/publishedidentity.h"
#include "core/serviceapi.h"

#include <QHostAddress>

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    using Core::ServiceApi;
    // A copy that owns exactly the input, so any read past its end is caught.
    const QByteArray body(reinterpret_cast<const char*>(data), qsizetype(size));
    const QList<Core::UserSettings::Server> servers = ServiceApi::readServers(body);
    const ServiceApi::LoginReply login = ServiceApi::readLogin(body);
    const ServiceApi::KeyRefreshReply key = ServiceApi::readKeyRefresh(body);
    if (login.readable != key.readable || (!login.readable && !servers.isEmpty()))
        std::abort();
    if (login.readable == login.subscriptions.isEmpty())
        std::abort();
    if (login.subscription != key.subscription || login.sshLogin != key.sshLogin
        || login.sshPassword != key.sshPassword || login.authKey != key.authKey || login.value != key.value)
        std::abort();
    for (const Core::UserSettings::Server& server : servers) {
        const QString host = server.address.toString();
        if (host.startsWith(QLatin1Char('-')) || (server.port != -1 && (server.port < 1 || server.port > 65535)))
            std::abort();
        // A published identity is kept only in its checked form.
        QString problem;
        if (!server.hostKey.isEmpty()
            && (Core::PublishedIdentity::hostKey(server.hostKey, &problem) != server.hostKey || !problem.isEmpty()))
            std::abort();
        if (!server.exitAddress.isEmpty() && QHostAddress(server.exitAddress).toString() != server.exitAddress)
            std::abort();
    }
    return 0;
}
