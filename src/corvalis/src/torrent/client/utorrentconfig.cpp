/*
 * Maps uTorrent's bencoded settings to the shared config fields and back. The parse methods read
 * values() into the listen port, proxy type, address, port and download path, and report a bad
 * type with error code 4. The write methods store those fields again, removing a key rather than
 * writing an unset value, and report an unknown proxy type with code 3. processConstParams and
 * processFirstRunParams add the fixed settings and the proxy account.
 */
#include "torrent/client/utorrentconfig.h"

namespace Torrent::Client {

namespace {

// The client's own default, which it keeps when the key is absent.
constexpr int DefaultProxyPort = 8080;

const QByteArray ProxyAuthKey("proxy.auth");
const QByteArray ProxyUserKey("proxy.username");
const QByteArray ProxyPasswordKey("proxy.password");
const QByteArray ProxyResolveKey("proxy.resolve");

} // namespace

const QByteArray UTorrentConfig::ListenPortKey("bind_port");
const QByteArray UTorrentConfig::ProxyTypeKey("proxy.type");
const QByteArray UTorrentConfig::ProxyAddressKey("proxy.proxy");
const QByteArray UTorrentConfig::ProxyPortKey("proxy.port");
const QByteArray UTorrentConfig::DownloadPathKey("dir_active_download");
const QByteArray UTorrentConfig::DownloadFlagKey("dir_active_download_flag");

// Applied on every save by processConstParams. The numbers are qlonglong so they stay bencoded
// integers, and two entries hold an invalid QVariant.
const QList<QPair<QByteArray, QVariant>> UTorrentConfig::SetupFields = {
    {"proxy.p2p", qlonglong(1)},
    {"proxy.resolve", qlonglong(1)},
    {"no_local_dns", qlonglong(1)},
    {"private_ip", qlonglong(1)},
    {"only_proxied_conns", qlonglong(1)},
    {"rand_port_on_start", QVariant()},
    {"bt.transp_disposition", qlonglong(21)},
    {"autostart", QVariant()},
    {"dht", qlonglong(1)},
    {"dht_per_torrent", qlonglong(0)},
    {"lsd", qlonglong(1)},
    {"pex", qlonglong(1)},
    {"use_udp_trackers", qlonglong(1)},
    {"encryption_mode", qlonglong(2)},
    {"net.max_halfopen", qlonglong(10)},
};

bool UTorrentConfig::processConstParams()
{
    applyFields(SetupFields);
    return true;
}

bool UTorrentConfig::processFirstRunParams(bool /*firstRun*/)
{
    // Runs on every write, so a changed account reaches the file too.
    if (hasCredentials()) {
        // With an account, all four proxy keys are set, and the account goes in as UTF-8 bytes.
        // Without one, all four keys are removed, so no old account stays in the file.
        values().insert(ProxyAuthKey, qlonglong(1));
        values().insert(ProxyUserKey, login().toUtf8());
        values().insert(ProxyPasswordKey, password().toUtf8());
        values().insert(ProxyResolveKey, qlonglong(1));
    } else {
        values().remove(ProxyAuthKey);
        values().remove(ProxyUserKey);
        values().remove(ProxyPasswordKey);
        values().remove(ProxyResolveKey);
    }
    return true;
}

bool UTorrentConfig::parseListenPort()
{
    const QVariant value = values().value(ListenPortKey);
    // A missing port is an error, not a default. m_listenPort becomes -1, and a later
    // writeListenPort then drops the key.
    if (!value.isValid()) {
        m_listenPort = -1;
        setError(4, QStringLiteral("\"Bind port\" value is null; try to restart uTorrent/BitTorrent"));
        return false;
    }
    if (!isInteger(value)) {
        m_listenPort = -1;
        setError(4, QStringLiteral("Failed converting \"bind port\" value from variant to int"));
        return false;
    }
    m_listenPort = int(value.toLongLong());
    return true;
}

bool UTorrentConfig::parseProxyType()
{
    const QVariant value = values().value(ProxyTypeKey);
    if (!value.isValid()) {
        // No proxy.type key means no proxy, which is not an error.
        m_proxyType = ProxyDisabled;
        return true;
    }
    if (!isInteger(value)) {
        m_proxyType = UndefinedProxy;
        setError(4, QStringLiteral("Failed converting \"proxy type\" value from variant to int"));
        return false;
    }
    const qlonglong stored = value.toLongLong();
    // Stored numbers map 1 to Socks4, 2 to Socks5, 3 to Https and 4 to Http. writeProxyType uses
    // the same table in reverse, so a stored 3 reads as Https and is written back as 3.
    switch (stored) {
    case 1: m_proxyType = Socks4; return true;
    case 2: m_proxyType = Socks5; return true;
    case 3: m_proxyType = Https; return true;
    case 4: m_proxyType = Http; return true;
    default: break;
    }
    m_proxyType = UndefinedProxy;
    setError(4, QStringLiteral("Proxy type number %1 is not supported").arg(stored));
    return false;
}

bool UTorrentConfig::parseProxyAddress()
{
    // A missing key gives an empty address; this step never fails.
    m_proxyAddress = values().value(ProxyAddressKey).toByteArray();
    return true;
}

bool UTorrentConfig::parseProxyPort()
{
    const QVariant value = values().value(ProxyPortKey);
    if (!value.isValid()) {
        // An absent key means the client's default 8080, matching writeProxyPort, which drops the
        // key for 8080. Port 8080 is therefore saved as no key and read back as 8080.
        m_proxyPort = DefaultProxyPort;
        return true;
    }
    if (!isInteger(value)) {
        m_proxyPort = -1;
        setError(4, QStringLiteral("Failed converting \"proxy port\" value from variant to int"));
        return false;
    }
    m_proxyPort = int(value.toLongLong());
    return true;
}

bool UTorrentConfig::parseDownloadPath()
{
    m_downloadPath.clear();
    const QVariant flag = values().value(DownloadFlagKey);
    if (!flag.isValid())
        return true;
    if (!isInteger(flag)) {
        setError(4, QStringLiteral("Failed converting \"download flag\" value from variant to int"));
        return false;
    }
    const QVariant path = values().value(DownloadPathKey);
    // The path counts only with flag 1 and a byte-string path. Flag 0, or a path of another type,
    // leaves m_downloadPath empty without error.
    if (flag.toLongLong() == 1 && path.typeId() == QMetaType::QByteArray)
        m_downloadPath = pathFromBytes(path.toByteArray());
    return true;
}

bool UTorrentConfig::writeListenPort()
{
    // A value of -1, as left by a failed parse, removes the key instead of being written.
    if (m_listenPort < 0)
        values().remove(ListenPortKey);
    else
        values().insert(ListenPortKey, qlonglong(m_listenPort));
    return true;
}

bool UTorrentConfig::writeProxyType()
{
    qlonglong stored = 0;
    switch (m_proxyType) {
    // Both undefined and disabled are saved as a missing key, which parseProxyType reads back as
    // ProxyDisabled.
    case UndefinedProxy:
    case ProxyDisabled:
        values().remove(ProxyTypeKey);
        return true;
    case Socks4: stored = 1; break;
    case Socks5: stored = 2; break;
    case Http: stored = 4; break;
    case Https: stored = 3; break;
    default:
        setError(3, QStringLiteral("Error setting proxy type: unknown type value %1").arg(m_proxyType));
        return false;
    }
    values().insert(ProxyTypeKey, stored);
    return true;
}

bool UTorrentConfig::writeProxyAddress()
{
    values().insert(ProxyAddressKey, m_proxyAddress);
    return true;
}

bool UTorrentConfig::writeProxyPort()
{
    // For example, 1080 is stored as an integer, while 8080 or -1 leave no key.
    if (m_proxyPort < 0 || m_proxyPort == DefaultProxyPort)
        values().remove(ProxyPortKey);
    else
        values().insert(ProxyPortKey, qlonglong(m_proxyPort));
    return true;
}

bool UTorrentConfig::writeDownloadPath()
{
    // A set path writes flag 1 with it, the only form parseDownloadPath accepts; an empty path
    // removes both keys.
    if (m_downloadPath.isEmpty()) {
        values().remove(DownloadFlagKey);
        values().remove(DownloadPathKey);
    } else {
        values().insert(DownloadFlagKey, qlonglong(1));
        values().insert(DownloadPathKey, bytesFromPath(m_downloadPath));
    }
    return true;
}

} // namespace Torrent::Client
