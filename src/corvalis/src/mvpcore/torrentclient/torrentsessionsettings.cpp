#include "mvpcore/torrentclient/torrentsessionsettings.h"

#include <libtorrent/alert.hpp>
#include <libtorrent/fingerprint.hpp>

namespace MvpCore {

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
    pack.set_int(lt::settings_pack::proxy_type, lt::settings_pack::socks5_pw);
    pack.set_str(lt::settings_pack::proxy_hostname, proxy.host.toStdString());
    pack.set_int(lt::settings_pack::proxy_port, proxy.port);
    pack.set_str(lt::settings_pack::proxy_username, proxy.userName.toStdString());
    pack.set_str(lt::settings_pack::proxy_password, proxy.password.toStdString());
    pack.set_bool(lt::settings_pack::proxy_hostnames, true);
    pack.set_bool(lt::settings_pack::proxy_peer_connections, true);
    pack.set_bool(lt::settings_pack::proxy_tracker_connections, true);
    // Behind a proxy the library opens one UDP socket of its own on the port named here: a
    // port of the system's choice, so that two sessions on one machine never collide, and
    // loopback should a later version honour the address too.
    pack.set_str(lt::settings_pack::listen_interfaces, "127.0.0.1:0");

    // UDP cannot pass an SSH forward, and a SOCKS5 UDP association may send datagrams from
    // the user's own address: no uTP either way (UDP trackers are dropped when torrents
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

    // Errors for the log, status for the state updates and the finished notice.
    pack.set_int(lt::settings_pack::alert_mask,
                 int(static_cast<std::uint32_t>(lt::alert_category::error | lt::alert_category::status)));
    return pack;
}

} // namespace MvpCore
