#include "mvpcore/torrentclient/torrentsessionsettings.h"

#include <libtorrent/alert.hpp>
#include <libtorrent/address.hpp>
#include <libtorrent/fingerprint.hpp>

namespace MvpCore {

namespace {

// The SOCKS5 proxy with the account's credentials.
void applyProxy(const TorrentProxyEndpoint& proxy, lt::settings_pack& pack)
{
    // Without a proxy to go through (and while paused, see TorrentClient), the session is
    // pointed at port 0 of loopback, where nothing can listen, without credentials: what it
    // still tries on its own (the proxy's UDP association, say) ends on this machine.
    const TorrentProxyEndpoint target =
        proxy.isUsable() ? proxy : TorrentProxyEndpoint{QStringLiteral("127.0.0.1"), 0, QString(), QString()};
    pack.set_int(lt::settings_pack::proxy_type, lt::settings_pack::socks5_pw);
    pack.set_str(lt::settings_pack::proxy_hostname, target.host.toStdString());
    pack.set_int(lt::settings_pack::proxy_port, target.port);
    pack.set_str(lt::settings_pack::proxy_username, target.userName.toStdString());
    pack.set_str(lt::settings_pack::proxy_password, target.password.toStdString());
    // A proxy on this machine (the tunnel's local port) is the only place the engine talks
    // to: its sockets are bound to that loopback address, so that a direct connection could
    // not leave the machine even if a proxy setting were lost. A proxy elsewhere (the
    // server's own, without the tunnel) needs the machine's outgoing address.
    lt::error_code error;
    const lt::address address = lt::make_address(target.host.toStdString(), error);
    const bool local = !error && address.is_loopback();
    pack.set_str(lt::settings_pack::outgoing_interfaces, local ? address.to_string() : std::string());
}

} // namespace

lt::settings_pack TorrentSessionSettings::proxySettings(const TorrentProxyEndpoint& proxy)
{
    lt::settings_pack pack;
    applyProxy(proxy, pack);
    return pack;
}

lt::settings_pack TorrentSessionSettings::build(const TorrentProxyEndpoint& proxy)
{
    lt::settings_pack pack;
    // Peer ids start with "-QV0G00-": client "QV", version 0.16.0.0.
    pack.set_str(lt::settings_pack::peer_fingerprint, lt::generate_fingerprint("QV", 0, 16, 0, 0));

    pack.set_int(lt::settings_pack::out_enc_policy, lt::settings_pack::pe_enabled);
    pack.set_int(lt::settings_pack::in_enc_policy, lt::settings_pack::pe_enabled);
    pack.set_int(lt::settings_pack::allowed_enc_level, lt::settings_pack::pe_both);
    pack.set_bool(lt::settings_pack::prefer_rc4, true);

    // Every peer, web seed and tracker connection goes through the proxy, and the proxy
    // resolves their host names: a local lookup would tell the user's name server what is
    // being downloaded. With a proxy the session opens no listening socket of its own.
    pack.set_bool(lt::settings_pack::proxy_hostnames, true);
    pack.set_bool(lt::settings_pack::proxy_peer_connections, true);
    pack.set_bool(lt::settings_pack::proxy_tracker_connections, true);
    // Behind a proxy the library opens one UDP socket of its own on the port named here: a
    // port of the system's choice, so that two sessions on one machine never collide, and
    // loopback should a later version honour the address too.
    pack.set_str(lt::settings_pack::listen_interfaces, "127.0.0.1:0");
    applyProxy(proxy, pack);

    // Pausing the session (the kill switch) would otherwise tell every tracker goodbye, at a
    // moment when the way to it may be gone: no "stopped" announce is ever sent, neither on
    // a pause nor at the end.
    pack.set_int(lt::settings_pack::stop_tracker_timeout, 0);
    // The peers lost with a tunnel count as failed; waiting the library's minute for each
    // before trying them again would keep a download still long after the tunnel is back.
    pack.set_int(lt::settings_pack::min_reconnect_time, 2);

    // UDP cannot pass an SSH forward, and a SOCKS5 UDP association may send datagrams from
    // the user's own address: no uTP either way (UDP trackers are left out when torrents
    // are added).
    pack.set_bool(lt::settings_pack::enable_outgoing_utp, false);
    pack.set_bool(lt::settings_pack::enable_incoming_utp, false);
    pack.set_bool(lt::settings_pack::socks5_udp_send_local_ep, false);

    // Nothing that tells the local network, the router or the DHT about the download. The
    // library skips some of these behind a proxy today; they are off here so that no later
    // version or default turns them back on.
    pack.set_bool(lt::settings_pack::enable_dht, false);
    pack.set_str(lt::settings_pack::dht_bootstrap_nodes, std::string());
    pack.set_bool(lt::settings_pack::enable_lsd, false);
    pack.set_bool(lt::settings_pack::enable_upnp, false);
    pack.set_bool(lt::settings_pack::enable_natpmp, false);

    // Sized for a desktop client that has a few torrents going at a time: every thread
    // costs a stack and a share of the heap that the buffers of a download fragment. Two
    // threads for the disk (and the hashing of the pieces it writes) keep up with the
    // tunnel; a full check of a torrent's data has one thread of its own.
    pack.set_int(lt::settings_pack::aio_threads, 2);
    pack.set_int(lt::settings_pack::hashing_threads, 1);

    // Errors for the log, status for the state updates, the finished notice and the address
    // the swarm sees, tracker for the answers that tell which reports of that address came
    // from a tracker.
    pack.set_int(lt::settings_pack::alert_mask,
                 int(static_cast<std::uint32_t>(lt::alert_category::error | lt::alert_category::status
                                                | lt::alert_category::tracker)));
    return pack;
}

} // namespace MvpCore
